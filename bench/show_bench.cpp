// The whole show as the built program, headless in virtual time, with the
// archive the build made.  Targets: from the start to 30 s into the end
// scroller at least 100 times faster than real time; start-up from exec to the
// first displayed frame under 150 ms; peak memory under 64 MB.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

struct Run {
    double wallSeconds = 0;
    long maxRssKb = 0;
    bool ok = false;
};

Run runShow(const std::vector<std::string>& args) {
    const std::string dir = VELMORAK_BINARY_DIR;
    testpc::ProgramRun r = testpc::runProgram(dir + "/velmorak", args, dir);
    return Run{r.wallSeconds, r.maxRssKb, r.exitCode == 0};
}

// The end scroller starts after the main song (about 213.1 s of song time and
// the 0.7 s of start-up on the GF1); 30 s into it is about 244 s of show.
constexpr double kShowSeconds = 244.0;

void BM_WholeShowVirtualTime(benchmark::State& state) {
    Run last;
    for (auto _ : state) {
        last = runShow({"--headless", "--seconds", std::to_string(kShowSeconds), state.range(0) ? "1" : "2"});
        if (!last.ok) state.SkipWithError("velmorak failed");
        state.SetIterationTime(last.wallSeconds);
    }
    state.counters["times_real_time"] = kShowSeconds / last.wallSeconds;
    state.counters["peak_MB"] = last.maxRssKb / 1024.0;
}
BENCHMARK(BM_WholeShowVirtualTime)->Arg(1)->Arg(0)->ArgNames({"gf1"})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From exec to the first displayed frame: the first frame comes 0.673 s of
// emulated time after start on the GF1 (its memory test and clear), so a run
// that presses Esc then measures start-up, loading and the first frame, plus
// the shutdown.
void BM_StartupToFirstFrame(benchmark::State& state) {
    Run last;
    for (auto _ : state) {
        last = runShow({"--headless", "--seconds", "0.69"});
        if (!last.ok) state.SkipWithError("velmorak failed");
        state.SetIterationTime(last.wallSeconds);
    }
    state.counters["peak_MB"] = last.maxRssKb / 1024.0;
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
