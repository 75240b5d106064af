#include "host/pc_assembly.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/devices/cards.h"
#include "host/devices/vga.h"

namespace host {

MachineConfig machineConfig(const HostOptions& options) {
    MachineConfig config;
    // Until the window lands every run uses virtual time.
    config.realTime = false;
    config.extendedMemoryMB = options.memoryMB;
    config.dosFirstFreeSegment = options.dosBase;
    return config;
}

namespace {

// Like a configured DOS machine, the environment names the cards that are
// installed; a value the user set is left alone.
void setCardEnvironment(const HostOptions& options, const CardOptions& cards) {
    if (!options.noGus) {
        char ultrasnd[32];
        std::snprintf(ultrasnd, sizeof ultrasnd, "%x,%d,%d,7,7", unsigned{cards.gf1.base}, cards.gf1.dmaChannel,
                      cards.gf1.dmaChannel);
        ::setenv("ULTRASND", ultrasnd, 0);
    }
    if (!options.noSb) {
        // The card type follows the DSP version: 6 a Sound Blaster 16 (with
        // its 16-bit channel), 4 a Pro 2, 3 a 2.0, 1 an original.
        const int type = options.sbDspMajor >= 4 ? 6 : options.sbDspMajor == 3 ? 4
                       : options.sbDspMajor == 2 ? 3 : 1;
        char blaster[32];
        std::snprintf(blaster, sizeof blaster, "A%x I5 D%d", unsigned{cards.blaster.base}, cards.blaster.dmaChannel);
        std::string value = blaster;
        if (type == 6) value += " H5";
        value += " T" + std::to_string(type);
        ::setenv("BLASTER", value.c_str(), 0);
    }
}

}  // namespace

InstalledCards assemblePc(Machine& machine, const HostOptions& options) {
    Vga::install(machine);

    // The 8237 pair, the GF1 (0x240, DMA 3) unless --no-gus, the Sound
    // Blaster (0x220, DMA 1, DSP version from --sb-dsp) unless --no-sb, each
    // where the user's ULTRASND or BLASTER puts it: the cards the environment
    // below names.
    CardOptions cards;
    cards.gus = !options.noGus;
    cards.soundBlaster = !options.noSb;
    cards.blaster.dspMajor = static_cast<uint8_t>(std::clamp(options.sbDspMajor, 0, 255));
    cards.blaster.dspMinor = static_cast<uint8_t>(std::clamp(options.sbDspMinor, 0, 255));
    std::vector<std::string> warnings;
    applyCardSettings(cards, std::getenv("ULTRASND"), std::getenv("BLASTER"), warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "velmorak: %s\n", w.c_str());
    InstalledCards installed = installCards(machine, cards);

    setCardEnvironment(options, cards);
    return installed;
}

void scheduleKeys(Machine& machine, const HostOptions& options) {
    if (options.seconds >= 0)
        machine.scheduleKey(static_cast<Time>(std::llround(options.seconds * 1e9)), 27);
    for (const ScriptedKey& k : options.keys) machine.scheduleKey(k.time, k.ascii, k.scan);
}

}  // namespace host
