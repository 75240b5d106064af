// The sound hardware of the emulated PC: the 8237 pair (always), a GF1 and
// a Sound Blaster (each unless left out).  The one place that says which
// cards there are, where they sit and what the environment calls them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/devices/dma8237.h"
#include "host/devices/gf1.h"
#include "host/machine/machine.h"
#include "host/devices/sound_blaster.h"

namespace host {

struct CardOptions {
    bool gus = true;
    bool soundBlaster = true;
    Gf1Config gf1;               // base 0x240, DMA 3
    SoundBlasterConfig blaster;  // base 0x220, DMA 1, DSP 4.05
};

struct InstalledCards {
    Dma8237* dma = nullptr;
    Gf1* gf1 = nullptr;                // null when left out
    SoundBlaster* soundBlaster = nullptr;
};

InstalledCards installCards(Machine& machine, const CardOptions& options);

// The cards where the user's ULTRASND and BLASTER put them, read as the show
// reads them (fields at fixed offsets).  A value the show cannot parse is left
// to the show's own message; a parsed value the model cannot honour leaves
// that card where it is and adds one line to `warnings`.  Null: unset.
void applyCardSettings(CardOptions& options, const char* ultrasnd, const char* blaster,
                       std::vector<std::string>& warnings);
// ULTRASND as a configured DOS machine sets it for the GF1: base (hex),
// playback and record DMA, GF1 and MIDI IRQ, e.g. "240,3,3,7,7".
std::string ultrasndVariable(const Gf1Config& gf1);
// BLASTER for the Sound Blaster, e.g. "A220 I5 D1 H5 T6": the card type T
// follows the DSP version (6 a Sound Blaster 16 with its 16-bit channel H,
// 4 a Pro 2, 3 a 2.0, 1 an original).
std::string blasterVariable(const SoundBlasterConfig& blaster);

}  // namespace host
