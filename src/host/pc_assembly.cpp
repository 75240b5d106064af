#include "host/pc_assembly.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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

void assemblePc(Machine& machine, const HostOptions& options) {
    Vga::install(machine);
    // The 8237 pair and the cards the options leave in.
    const CardOptions& cards = options.cards;
    installCards(machine, cards);
    // Like a configured DOS machine, the environment names the cards that
    // are installed; a value the user set is left alone.
    if (cards.gus) ::setenv("ULTRASND", ultrasndVariable(cards.gf1).c_str(), 0);
    if (cards.soundBlaster) ::setenv("BLASTER", blasterVariable(cards.blaster).c_str(), 0);
}

bool addFileOutputs(const HostOptions& options, CompositeFrontEnd& into, std::string& error) {
    if (!options.framesDir.empty()) {
        auto png = std::make_unique<PngFrameWriter>();
        if (!png->open(options.framesDir, options.frameStep, error)) return false;
        into.add(std::move(png));
    }
    if (!options.traceFile.empty()) {
        auto trace = std::make_unique<TraceWriter>();
        if (!trace->open(options.traceFile, error)) return false;
        into.add(std::move(trace));
    }
    if (!options.wavFile.empty()) {
        auto wav = std::make_unique<WavWriter>();
        if (!wav->open(options.wavFile, error)) return false;
        into.add(std::move(wav));
    }
    return true;
}

void scheduleKeys(Machine& machine, const HostOptions& options) {
    if (options.seconds >= 0)
        machine.scheduleKey(static_cast<Time>(std::llround(options.seconds * 1e9)), 27);
    for (const ScriptedKey& k : options.keys) machine.scheduleKey(k.time, k.ascii, k.scan);
}

}  // namespace host
