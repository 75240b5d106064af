#include "host/devices/cards.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace host {

InstalledCards installCards(Machine& machine, const CardOptions& options) {
    InstalledCards cards;
    cards.dma = &Dma8237::install(machine);
    if (options.gus) cards.gf1 = &Gf1::install(machine, *cards.dma, options.gf1);
    if (options.soundBlaster) cards.soundBlaster = &SoundBlaster::install(machine, *cards.dma, options.blaster);
    return cards;
}

namespace {

// Fields at fixed offsets, -1 when the value is too short or the field does
// not parse there (the show's own reading).
int hexAt(const char* value, size_t offset, const char* format) {
    if (std::strlen(value) < offset) return -1;
    unsigned int n = 0;
    return std::sscanf(value + offset, format, &n) == 1 ? static_cast<int>(n) : -1;
}

int decimalAt(const char* value, size_t offset, const char* format) {
    if (std::strlen(value) < offset) return -1;
    int n = -1;
    return std::sscanf(value + offset, format, &n) == 1 ? n : -1;
}

bool oneOf(int v, std::initializer_list<int> set) {
    for (int s : set)
        if (s == v) return true;
    return false;
}

std::string hex(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%x", static_cast<unsigned>(v));
    return b;
}

// Port ranges: the GF1 answers at base..base+0xF and base+0x100..+0x10F, the
// Sound Blaster at base..base+0xF.
bool portsOverlap(int gf1Base, int sbBase) { return gf1Base == sbBase; }

}  // namespace

void applyCardSettings(CardOptions& options, const char* ultrasnd, const char* blaster,
                       std::vector<std::string>& warnings) {
    if (ultrasnd && options.gus) {
        const int port = hexAt(ultrasnd, 0, "%x");
        const int dma = decimalAt(ultrasnd, 4, "%d");
        const int irq = decimalAt(ultrasnd, 8, "%d");
        if (port != -1 && dma != -1 && irq != -1) {
            // The board's jumpers: ports 210..260, DMA 1, 3, 5, 6, 7, IRQ 2, 3,
            // 5, 7, 11, 12, 15.  The show's uploads name an 8-bit channel, so
            // the 16-bit ones carry them no better than on the board.
            const char* why = nullptr;
            if (port < 0x210 || port > 0x260 || (port & 0xF) != 0) why = "port";
            else if (!oneOf(dma, {1, 3})) why = "DMA channel";
            else if (!oneOf(irq, {2, 3, 5, 7, 11, 12, 15})) why = "IRQ";
            if (why) {
                warnings.push_back(std::string("ULTRASND=") + ultrasnd + ": the emulated Ultrasound cannot use that " +
                                   why + "; it stays at port " + hex(options.gf1.base) + ", DMA " +
                                   std::to_string(options.gf1.dmaChannel));
            } else {
                options.gf1.base = static_cast<uint16_t>(port);
                options.gf1.dmaChannel = dma;
            }
        }
    }
    // A GF1 moved onto the Sound Blaster's port pushes the Sound Blaster to
    // the next free one, as a user would jumper it.
    if (options.gus && options.soundBlaster && portsOverlap(options.gf1.base, options.blaster.base))
        options.blaster.base = static_cast<uint16_t>(options.gf1.base == 0x220 ? 0x240 : 0x220);
    if (blaster && options.soundBlaster) {
        const int port = hexAt(blaster, 0, "A%x");
        const int irq = decimalAt(blaster, 5, "I%d");
        const int dma = decimalAt(blaster, 8, "D%d");
        if (port != -1 && irq != -1 && dma != -1) {
            // Ports 220..280, the 8-bit DMA channels 0, 1, 3, IRQ 2, 5, 7, 10.
            const char* why = nullptr;
            if (port < 0x220 || port > 0x280 || (port & 0x1F) != 0) why = "port";
            else if (!oneOf(dma, {0, 1, 3})) why = "DMA channel";
            else if (!oneOf(irq, {2, 5, 7, 10})) why = "IRQ";
            else if (options.gus && portsOverlap(options.gf1.base, port)) why = "port (the Ultrasound is there)";
            if (why) {
                warnings.push_back(std::string("BLASTER=") + blaster + ": the emulated Sound Blaster cannot use that " +
                                   why + "; it stays at port " + hex(options.blaster.base) + ", DMA " +
                                   std::to_string(options.blaster.dmaChannel));
            } else {
                options.blaster.base = static_cast<uint16_t>(port);
                options.blaster.dmaChannel = dma;
            }
        }
    }
}

std::string ultrasndVariable(const Gf1Config& gf1) {
    char text[32];
    std::snprintf(text, sizeof text, "%x,%d,%d,7,7", unsigned{gf1.base}, gf1.dmaChannel, gf1.dmaChannel);
    return text;
}

std::string blasterVariable(const SoundBlasterConfig& blaster) {
    const int type = blaster.dspMajor >= 4 ? 6 : blaster.dspMajor == 3 ? 4 : blaster.dspMajor == 2 ? 3 : 1;
    char text[32];
    std::snprintf(text, sizeof text, "A%x I5 D%d%s T%d", unsigned{blaster.base}, blaster.dmaChannel,
                  type == 6 ? " H5" : "", type);
    return text;
}

}  // namespace host
