// One run of a built program shared by every test that needs it, across the
// test processes ctest starts: the run goes into a folder of the build
// directory named after the command line and the build (the program's and
// its inputs' modification times and sizes), and later callers read that
// folder instead of running again.  A run is made in a temporary folder and
// renamed when complete, under a lock, so a second process waits for the
// first one's run and never sees half of it.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace testpc {

struct SharedRun {
    std::filesystem::path dir;  // what the run wrote; "{dir}" in its arguments
    ProgramRun result;          // of the run that made the folder
    std::string out, err;       // its standard output and error
    std::string file(const std::string& name) const { return (dir / name).string(); }
};

// A whole file's bytes (empty when it cannot be read).
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

namespace detail {

inline uint64_t fnv1a(uint64_t h, const std::string& s) {
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return (h ^ 0xff) * 0x100000001b3ull;  // a separator, so "ab","c" differs from "a","bc"
}

// Closes the lock file (and so releases the lock) however the caller leaves.
struct LockFile {
    int fd = -1;
    explicit LockFile(const std::filesystem::path& path) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~LockFile() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace detail

// Runs `program` with `args` in `workDir` once for this command line and
// build; `inputs` are the files besides the program whose change makes a new
// run (the archive).  Runs are kept under `workDir`/test-runs, the latest
// one per `name`.  An empty `dir` in the answer: the cache could not be made.
inline SharedRun sharedRun(const std::string& name, const std::string& program, const std::vector<std::string>& args,
                           const std::string& workDir, const std::vector<std::string>& inputs = {}) {
    namespace fs = std::filesystem;
    uint64_t h = 0xcbf29ce484222325ull;
    h = detail::fnv1a(h, program);
    for (const std::string& a : args) h = detail::fnv1a(h, a);
    std::vector<std::string> files{program};
    files.insert(files.end(), inputs.begin(), inputs.end());
    for (const std::string& f : files) {
        std::error_code ec;
        const auto when = fs::last_write_time(f, ec).time_since_epoch().count();
        const auto size = fs::file_size(f, ec);
        h = detail::fnv1a(h, f + "@" + std::to_string(when) + ":" + std::to_string(ec ? 0 : size));
    }
    char key[17];
    std::snprintf(key, sizeof key, "%016" PRIx64, h);

    SharedRun run;
    const fs::path root = fs::path(workDir) / "test-runs";
    std::error_code ec;
    fs::create_directories(root, ec);
    detail::LockFile lock(root / (name + ".lock"));
    if (lock.fd < 0) return run;
    const fs::path done = root / (name + "-" + key);
    if (!fs::exists(done / "result.txt")) {
        // Earlier builds' runs of this name, and a run cut short, go first.
        std::vector<fs::path> stale;
        for (const auto& e : fs::directory_iterator(root, ec)) {
            const std::string f = e.path().filename().string();
            if (f.size() >= name.size() + 17 && f.rfind(name + "-", 0) == 0 &&
                f.find_first_not_of("0123456789abcdef", name.size() + 1) >= name.size() + 17)
                stale.push_back(e.path());
        }
        for (const fs::path& p : stale) fs::remove_all(p, ec);
        const fs::path temp = root / (name + "-" + key + ".partial");
        fs::create_directories(temp, ec);
        std::vector<std::string> expanded;
        for (std::string a : args) {
            for (size_t at; (at = a.find("{dir}")) != std::string::npos;) a.replace(at, 5, temp.string());
            expanded.push_back(a);
        }
        const ProgramRun r =
            runProgram(program, expanded, workDir, (temp / "stdout.txt").string(), (temp / "stderr.txt").string());
        std::ofstream(temp / "result.txt") << r.exitCode << ' ' << r.wallSeconds << ' ' << r.maxRssKb << '\n';
        fs::rename(temp, done, ec);
        if (ec) return run;
    }
    std::ifstream(done / "result.txt") >> run.result.exitCode >> run.result.wallSeconds >> run.result.maxRssKb;
    run.out = slurp(done / "stdout.txt");
    run.err = slurp(done / "stderr.txt");
    run.dir = done;
    return run;
}

}  // namespace testpc
