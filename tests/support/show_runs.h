// The show's long runs as the built program, headless in virtual time: 300 s
// on each card with the trace and the sound, and on the GF1 every 30th frame.
// Made once per build and shared by every test that looks at them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/shared_run.h"

namespace testpc {

constexpr int kShowRunSeconds = 300;
constexpr int kShowRunFrameStep = 30;

// Files in the run's folder: trace.csv, sound.wav, and on the GF1 frames/.
inline const SharedRun& showRun(bool gus) {
    static std::map<bool, SharedRun> runs;
    auto found = runs.find(gus);
    if (found != runs.end()) return found->second;
    const std::string bin = VELMORAK_BINARY_DIR;
    std::vector<std::string> args = {"--headless", "--seconds", std::to_string(kShowRunSeconds), "--trace",
                                     "{dir}/trace.csv", "--wav", "{dir}/sound.wav"};
    if (gus) args.insert(args.end(), {"--frames", "{dir}/frames", "--frame-step", std::to_string(kShowRunFrameStep)});
    else args.push_back("--no-gus");
    return runs[gus] = sharedRun(gus ? "show-gf1" : "show-sb", bin + "/velmorak", args, bin, {bin + "/velmorak.dat"});
}

}  // namespace testpc
