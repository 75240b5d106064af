/*
 * Scenes keep a zeroed planar frame and a palette; present shows one Mode X page and copies the
 * frame into the other.
 */
#include "video/effect.h"

#include <cstring>

#include "pc/pc.h"
#include "video/modex.h"

Effect::Effect() { std::memset(frame.planes, 0, sizeof frame.planes); }

Effect::~Effect() = default;

const char* Effect::name() { return "effect"; }

void Effect::present(int32_t pageToggle) {
    palette.bytes[0] = palette.bytes[1] = palette.bytes[2] = 0;
    const uint8_t showPageNumber = pageToggle != 0 ? 1 : 0;
    const uint32_t drawOffset = pageToggle != 0 ? kPage0Start : kPage1Start;
    showPage(showPageNumber);
    if (paletteDirty) {
        paletteDirty = false;
        uploadPalette(palette);
    }
    for (int p = 0; p < 4; ++p) {
        // Map Mask value 0x100 << p enables plane p only, e.g. p = 2 writes 0x0402.
        pc::outpw(0x3C4, static_cast<uint16_t>((0x100 << p) | 0x02));
        pc::vgaWrite(drawOffset, frame.planes[p], PlanarFrame::kPlaneSize);
    }
}
