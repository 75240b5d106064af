// Capture speed: the built program capturing the show in virtual time, the
// ffmpeg encoding included, in displayed frames per second of wall time.
//
//   bench_capture_bench                       the whole show (ends one end-scroller pass after the song)
//   bench_capture_bench --benchmark_filter=30 the first 30 s only
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell with popen, collecting its standard output and error,
// and times each run with a steady clock; the capture file goes to a per-process temporary
// directory that is removed after the loop.
void captureShow(benchmark::State& state, const std::string& extra, int scale) {
    fs::path dir = fs::temp_directory_path() / ("velmorak-capture-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path file = dir / "show.mkv";
    for (auto _ : state) {
        // Paths are wrapped in single quotes, and 2>&1 sends error messages into the same pipe so
        // that a failure's text reaches SkipWithError.
        std::string command = std::string("cd '") + VELMORAK_BINARY_DIR + "' && ./velmorak --capture '" +
                              file.string() + "' --capture-scale " + std::to_string(scale) + " " + extra + " 2>&1";
        auto t0 = std::chrono::steady_clock::now();
        FILE* p = popen(command.c_str(), "r");
        std::string out;
        std::array<char, 4096> buf;
        size_t n;
        while (p && (n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
        int status = p ? pclose(p) : -1;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Needed because both benchmarks use UseManualTime; the wall time includes the program's
        // start and exit.
        state.SetIterationTime(wall);
        // "capture written to ... (M:SS.S, N frames of WxH)"
        size_t at = out.find(" frames of ");
        size_t open = out.rfind(", ", at);
        if (status != 0 || at == std::string::npos || open == std::string::npos) {
            // Only the last 300 characters of the output go into the message.
            state.SkipWithError(("capture failed: " + out.substr(out.size() > 300 ? out.size() - 300 : 0)).c_str());
            break;
        }
        // For output ending "(1:02.5, 3750 frames of 960x600)", open points at ", " and the text
        // up to " frames of " is 3750; the parenthesis before it gives minutes 1 and seconds 2.5,
        // so times_real_time is 62.5 / wall.
        double frames = std::stod(out.substr(open + 2, at - open - 2));
        size_t paren = out.rfind('(', open);
        int minutes = 0;
        double seconds = 0;
        if (paren != std::string::npos) std::sscanf(out.c_str() + paren + 1, "%d:%lf", &minutes, &seconds);
        state.counters["frames"] = frames;
        state.counters["frames_per_second"] = frames / wall;
        state.counters["times_real_time"] = (minutes * 60 + seconds) / wall;
        state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    }
    fs::remove_all(dir);
}

void BM_CaptureWholeShow(benchmark::State& state) { captureShow(state, "", 3); }
// The argument is the capture scale, 1 or 3.
void BM_CaptureFirst30s(benchmark::State& state) { captureShow(state, "--seconds 30", static_cast<int>(state.range(0))); }

BENCHMARK(BM_CaptureWholeShow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CaptureFirst30s)->Arg(1)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
