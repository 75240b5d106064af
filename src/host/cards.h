// The sound hardware of the emulated PC: the 8237 pair (always), a GF1 and
// a Sound Blaster (each unless left out), and the environment a configured
// DOS machine would have for them.
#pragma once

#include <cstdint>
#include <string>

#include "host/dma8237.h"
#include "host/gf1.h"
#include "host/machine.h"
#include "host/sound_blaster.h"

namespace host {

struct CardOptions {
    bool gus = true;
    bool soundBlaster = true;
    Gf1Config gf1;               // base 0x240, DMA 3
    SoundBlasterConfig blaster;  // base 0x220, DMA 1, DSP 4.05
    int gusIrq = 7;              // named in ULTRASND only: no interrupt is raised
    int blasterIrq = 5;          // named in BLASTER only
};

struct InstalledCards {
    Dma8237* dma = nullptr;
    Gf1* gf1 = nullptr;                // null when left out
    SoundBlaster* soundBlaster = nullptr;
};

InstalledCards installCards(Machine& machine, const CardOptions& options);

// The values a DOS machine with these cards carries, e.g. "240,3,3,7,7" and
// "A220 I5 D1 H5 T6" (H and T6 for a DSP 4 card, T4 for a DSP 3, T3 older).
std::string ultrasndValue(const CardOptions& options);
std::string blasterValue(const CardOptions& options);

// Sets ULTRASND and BLASTER for the installed cards where the user has not
// set them; a value the user set is left alone, and a card left out gets none.
void setCardEnvironment(const CardOptions& options);

// "4.05" -> 4, 5; "2.1" -> 2, 1 (minor read as decimal as DSPs report it).
// False on anything else.
bool parseDspVersion(const std::string& text, uint8_t& major, uint8_t& minor);

}  // namespace host
