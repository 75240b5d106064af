#include "host/devices/cards.h"

#include <cstdio>

namespace host {

InstalledCards installCards(Machine& machine, const CardOptions& options) {
    InstalledCards cards;
    cards.dma = &Dma8237::install(machine);
    if (options.gus) cards.gf1 = &Gf1::install(machine, *cards.dma, options.gf1);
    if (options.soundBlaster) cards.soundBlaster = &SoundBlaster::install(machine, *cards.dma, options.blaster);
    return cards;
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
