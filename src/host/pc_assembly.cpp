#include "host/pc_assembly.h"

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

InstalledCards assemblePc(Machine& machine, const HostOptions& options) {
    Vga::install(machine);
    // The 8237 pair and the cards the options leave in, each where the user's
    // ULTRASND or BLASTER puts it.
    CardOptions cards = options.cards;
    std::vector<std::string> warnings;
    applyCardSettings(cards, std::getenv("ULTRASND"), std::getenv("BLASTER"), warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "velmorak: %s\n", w.c_str());
    InstalledCards installed = installCards(machine, cards);
    // Like a configured DOS machine, the environment names the cards that
    // are installed; a value the user set is left alone.
    if (cards.gus) ::setenv("ULTRASND", ultrasndVariable(cards.gf1).c_str(), 0);
    if (cards.soundBlaster) ::setenv("BLASTER", blasterVariable(cards.blaster).c_str(), 0);
    return installed;
}

void scheduleKeys(Machine& machine, const HostOptions& options) {
    if (options.seconds >= 0)
        machine.scheduleKey(static_cast<Time>(std::llround(options.seconds * 1e9)), 27);
    for (const ScriptedKey& k : options.keys) machine.scheduleKey(k.time, k.ascii, k.scan);
}

}  // namespace host
