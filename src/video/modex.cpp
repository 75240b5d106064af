#include "video/modex.h"

#include "pc/pc.h"
#include "video/effect.h"

void setVideoMode(uint8_t mode) { pc::setVideoMode(mode); }

void initModeX() {
    setVideoMode(0x13);
    pc::outpw(0x3C4, 0x0604);  // Memory Mode: chain-4 off, odd/even off
    pc::outpw(0x3D4, 0xE317);  // Mode Control: byte addressing
    pc::outpw(0x3D4, 0x0014);  // Underline Location: doubleword addressing off
    pc::outp(0x3C2, 0xE3);     // Misc Output: 25 MHz clock, 480-line polarities
    pc::outpw(0x3D4, 0x2C11);  // Vertical Retrace End, CRTC 0-7 unprotected
    pc::outpw(0x3D4, 0x0D06);  // Vertical Total
    pc::outpw(0x3D4, 0x3E07);  // Overflow
    pc::outpw(0x3D4, 0xEA10);  // Vertical Retrace Start
    pc::outpw(0x3D4, 0xAC11);  // Vertical Retrace End, protected again
    pc::outpw(0x3D4, 0xDF12);  // Vertical Display End
    pc::outpw(0x3D4, 0xE715);  // Start Vertical Blanking
    pc::outpw(0x3D4, 0x0616);  // End Vertical Blanking
    for (int p = 0; p < 4; ++p) {
        pc::outpw(0x3C4, static_cast<uint16_t>((0x100 << p) | 0x02));  // Map Mask
        pc::vgaFill(0x0000, 0, PlanarFrame::kPlaneSize);
        pc::vgaFill(0x4B00, 0, PlanarFrame::kPlaneSize);
    }
}

void showPage(uint8_t page) {
    const uint16_t s = page != 0 ? kPage1Start : kPage0Start;
    while (pc::inp(0x3DA) & 0x08) {
    }
    pc::outpw(0x3D4, static_cast<uint16_t>((s & 0xFF00) | 0x0C));
    pc::outpw(0x3D4, static_cast<uint16_t>(((s & 0x00FF) << 8) | 0x0D));
    while (!(pc::inp(0x3DA) & 0x08)) {
    }
}

void uploadPalette(const Palette& palette) {
    pc::outp(0x3C6, 0xFF);
    pc::outp(0x3C8, 0);
    for (int i = 0; i < 768; ++i) pc::outp(0x3C9, palette.bytes[i]);
}

void setDacColor(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    pc::outp(0x3C6, 0xFF);
    pc::outp(0x3C8, index);
    pc::outp(0x3C9, red);
    pc::outp(0x3C9, green);
    pc::outp(0x3C9, blue);
}
