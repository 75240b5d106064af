/*
 * Installs the DMA controller pair and whichever sound cards the options enable, and formats their
 * DOS environment variables and sets them.
 */
#include "host/cards.h"

#include <cstdio>
#include <cstdlib>

namespace host {

InstalledCards installCards(Machine& machine, const CardOptions& options) {
    InstalledCards cards;
    // The DMA controller comes first because both cards are installed against it.
    cards.dma = &Dma8237::install(machine);
    if (options.gus) cards.gf1 = &Gf1::install(machine, *cards.dma, options.gf1);
    if (options.soundBlaster) cards.soundBlaster = &SoundBlaster::install(machine, *cards.dma, options.blaster);
    return cards;
}

std::string ultrasndValue(const CardOptions& o) {
    char buf[64];
    // The DMA channel and the IRQ each appear twice: base 0x240, DMA 3 and IRQ 7 give
    // "240,3,3,7,7".
    std::snprintf(buf, sizeof buf, "%x,%d,%d,%d,%d", unsigned{o.gf1.base}, o.gf1.dmaChannel, o.gf1.dmaChannel,
                  o.gusIrq, o.gusIrq);
    return buf;
}

std::string blasterValue(const CardOptions& o) {
    const char* type = o.blaster.dspMajor >= 4 ? " H5 T6" : o.blaster.dspMajor == 3 ? " T4" : " T3";
    char buf[64];
    std::snprintf(buf, sizeof buf, "A%x I%d D%d%s", unsigned{o.blaster.base}, o.blasterIrq, o.blaster.dmaChannel,
                  type);
    return buf;
}

void setCardEnvironment(const CardOptions& options) {
    // setenv with overwrite 0 keeps what the user set.
    if (options.gus) ::setenv("ULTRASND", ultrasndValue(options).c_str(), 0);
    if (options.soundBlaster) ::setenv("BLASTER", blasterValue(options).c_str(), 0);
}

bool parseDspVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
    unsigned a = 0, b = 0;
    int used = 0;
    // %n must reach the end of the text, so "4.05x" and "4." fail. "4.05" gives 4 and 5, and a
    // part above 255 fails instead of wrapping.
    if (std::sscanf(text.c_str(), "%u.%u%n", &a, &b, &used) != 2 || used != static_cast<int>(text.size()))
        return false;
    if (a > 255 || b > 255) return false;
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
    return true;
}

}  // namespace host
