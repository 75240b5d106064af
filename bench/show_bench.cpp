// The whole show as the built program, headless in virtual time, with the
// archive the build made.  Targets: from the start to 30 s into the end
// scroller at least 100 times faster than real time; start-up from exec to the
// first displayed frame under 150 ms; peak memory under 64 MB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double wallSeconds = 0;
    long maxRssKb = 0;
    bool ok = false;
};

Run runShow(std::vector<std::string> args) {
    const std::string dir = VELMORAK_BINARY_DIR;
    args.insert(args.begin(), dir + "/velmorak");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (chdir(dir.c_str()) != 0) return {};
    Run r;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.maxRssKb = usage.ru_maxrss;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return r;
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
