#include "host/devices/cards.h"

namespace host {

InstalledCards installCards(Machine& machine, const CardOptions& options) {
    InstalledCards cards;
    cards.dma = &Dma8237::install(machine);
    if (options.gus) cards.gf1 = &Gf1::install(machine, *cards.dma, options.gf1);
    if (options.soundBlaster) cards.soundBlaster = &SoundBlaster::install(machine, *cards.dma, options.blaster);
    return cards;
}

}  // namespace host
