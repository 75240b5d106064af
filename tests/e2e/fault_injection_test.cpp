// Faults injected into the whole program: the built archive cut, emptied of
// an entry, or with an entry replaced by noise or by a shorter copy; the DPMI
// host refusing each memory block in turn; DOS memory running out at each
// request.  Every case runs the show's start in a child process, on its own
// time limit, and must end with the message and exit code of that fault (or
// run on, showing whatever the damaged bytes say) without a sanitizer report.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "assets/resource_pack.h"
#include "driver/show.h"
#include "formats/archive_writer.h"
#include "host/frontends/outputs.h"
#include "host/machine/machine.h"
#include "host/options.h"
#include "host/pc_assembly.h"

namespace {

namespace fs = std::filesystem;
const fs::path kArchive = fs::path(VELMORAK_BINARY_DIR) / "velmorak.dat";

// Long enough for a loaded machine under the sanitizers; a case that takes
// longer has hung.
constexpr int kCaseSeconds = 60;

using Bytes = std::vector<uint8_t>;

struct Outcome {
    int code = -1;        // exit code; -1 when ended by a signal or timed out
    int signal = 0;
    bool timedOut = false;
    std::string output;   // standard output and error, in order
};

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FaultInjection : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kArchive)) GTEST_SKIP() << "no built archive at " << kArchive;
        dir_ = fs::temp_directory_path() / ("velmorak-faults-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        archive_ = Bytes(fs::file_size(kArchive));
        std::ifstream(kArchive, std::ios::binary).read(reinterpret_cast<char*>(archive_.data()),
                                                        static_cast<std::streamsize>(archive_.size()));
        FILE* f = std::fopen(kArchive.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::string why;
        ASSERT_TRUE(ResourcePack::readDirectory(f, static_cast<int64_t>(archive_.size()), entries_, why)) << why;
        std::fclose(f);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    Bytes entryBytes(const PackEntry& e) const {
        return Bytes(archive_.begin() + e.offset, archive_.begin() + e.offset + e.size);
    }

    // The archive again, with entry `k` replaced (or left out when `keep` is false).
    Bytes rebuilt(size_t k, bool keep, const Bytes& replacement) const {
        formats::ArchiveWriter w;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (i == k && !keep) continue;
            EXPECT_TRUE(w.add(entries_[i].name, i == k ? replacement : entryBytes(entries_[i])));
        }
        return w.bytes();
    }

    // Runs the show's start in a child with `archive` as velmorak.dat: the
    // machine as the program assembles it, `card` as the show's argument,
    // Esc after `seconds`, and `filter` in front of the DPMI host.
    Outcome run(const Bytes& archive, host::Machine::DpmiFilter filter = {}, const char* card = "1",
                double seconds = 0.2) {
        {
            std::ofstream out(dir_ / "velmorak.dat", std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
        }
        const fs::path log = dir_ / "output.txt";
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0 || ::chdir(dir_.c_str()) != 0) ::_exit(120);
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            host::HostOptions options;
            options.headless = true;
            options.seconds = seconds;
            host::Machine machine(host::machineConfig(options));
            machine.makeCurrent();
            host::CompositeFrontEnd outputs;
            machine.setFrontEnd(&outputs);
            host::assemblePc(machine, options);
            host::scheduleKeys(machine, options);
            if (filter) machine.setDpmiFilter(std::move(filter));
            char name[] = "velmorak";
            std::string choice = card;
            char* argv[] = {name, choice.data(), nullptr};
            const int code = showMain(2, argv);
            std::exit(machine.finish(code));
        }
        Outcome o;
        if (pid < 0) return o;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCaseSeconds);
        int status = 0;
        for (;;) {
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                o.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!o.timedOut) {
            if (WIFEXITED(status)) o.code = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
        }
        o.output = readAll(log);
        return o;
    }

    fs::path dir_;
    Bytes archive_;
    std::vector<PackEntry> entries_;
};

// No crash, no hang, no sanitizer report: the common ground of every case.
::testing::AssertionResult endedCleanly(const Outcome& o) {
    if (o.timedOut) return ::testing::AssertionFailure() << "no end within " << kCaseSeconds << " s";
    if (o.signal) return ::testing::AssertionFailure() << "killed by signal " << o.signal << "\n" << o.output;
    if (o.output.find("Sanitizer") != std::string::npos || o.output.find("runtime error") != std::string::npos)
        return ::testing::AssertionFailure() << "sanitizer report:\n" << o.output;
    return ::testing::AssertionSuccess();
}

bool mentions(const Outcome& o, const std::string& text) { return o.output.find(text) != std::string::npos; }

TEST_F(FaultInjection, TheUndamagedArchiveRuns) {
    const Outcome o = run(archive_);
    ASSERT_TRUE(endedCleanly(o));
    EXPECT_EQ(o.code, 0) << o.output;
}

// Cut inside the directory and at every entry's first byte: refused at open
// with the reason, exit 255.
TEST_F(FaultInjection, ArchiveCutAnywhereIsRefusedAtOpen) {
    const std::string count = std::to_string(entries_.size());
    struct Cut { size_t at; std::string message; };
    std::vector<Cut> cuts = {{0, "velmorak.dat is empty"},
                             {1, "velmorak.dat is shorter than its directory of " + count + " entries"},
                             {1 + 16 * 3 + 7, "velmorak.dat is shorter than its directory of " + count + " entries"},
                             {16 * entries_.size(), "velmorak.dat is shorter than its directory of " + count + " entries"}};
    for (size_t k = 0; k < entries_.size(); ++k) {
        // The first entry with bytes from k on is the one found short.
        size_t j = k;
        while (j < entries_.size() && entries_[j].size == 0) ++j;
        if (j == entries_.size()) continue;
        cuts.push_back({static_cast<size_t>(entries_[k].offset),
                        std::string("velmorak.dat is damaged: entry '") + entries_[j].name + "' runs past the end of the file"});
    }
    for (const Cut& c : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(c.at));
        const Outcome o = run(Bytes(archive_.begin(), archive_.begin() + static_cast<long>(c.at)));
        ASSERT_TRUE(endedCleanly(o));
        EXPECT_EQ(o.code, 255) << o.output;
        EXPECT_TRUE(mentions(o, c.message + "\n")) << o.output;
    }
}

// Each entry left out: the show ends with exit 255 when it asks for it,
// naming it when it asked through open (a size or offset lookup ends silently).
TEST_F(FaultInjection, EachEntryRemovedEndsWhenItIsAskedFor) {
    for (size_t k = 0; k < entries_.size(); ++k) {
        SCOPED_TRACE(entries_[k].name);
        const Outcome o = run(rebuilt(k, false, {}));
        ASSERT_TRUE(endedCleanly(o));
        EXPECT_EQ(o.code, 255) << o.output;
        if (mentions(o, "Can't find")) {
            EXPECT_TRUE(mentions(o, std::string("Can't find ") + entries_[k].name + "\n")) << o.output;
        }
    }
}

// Each entry replaced by noise of its own size, and by its first half: the
// loaders either refuse it with one line and exit 255 or take the bytes as
// they are and the show runs on.
TEST_F(FaultInjection, EachEntryDamagedIsRefusedOrShown) {
    std::mt19937 random(18);
    for (size_t k = 0; k < entries_.size(); ++k) {
        Bytes noise(static_cast<size_t>(entries_[k].size));
        for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
        Bytes half = entryBytes(entries_[k]);
        half.resize(half.size() / 2);
        for (const auto& [what, bytes] : {std::pair{"noise", noise}, std::pair{"half", half}}) {
            SCOPED_TRACE(std::string(entries_[k].name) + " " + what);
            const Outcome o = run(rebuilt(k, true, bytes));
            ASSERT_TRUE(endedCleanly(o));
            EXPECT_TRUE(o.code == 0 || o.code == 255) << o.code << "\n" << o.output;
        }
    }
}

// Reads the log of DPMI calls a filter wrote: one "function size" line each.
std::vector<std::pair<int, uint32_t>> readCalls(const fs::path& p) {
    std::vector<std::pair<int, uint32_t>> calls;
    std::ifstream in(p);
    int function = 0;
    uint32_t size = 0;
    while (in >> std::hex >> function >> std::dec >> size) calls.emplace_back(function, size);
    return calls;
}

// A filter that answers nothing and notes every allocation in `log`.
host::Machine::DpmiFilter recorder(const fs::path& log) {
    return [log](pc::DpmiRegs& r) {
        if (r.ax == 0x0501 || r.ax == 0x0100) {
            std::ofstream out(log, std::ios::app);
            const uint32_t size = r.ax == 0x0501 ? (static_cast<uint32_t>(r.bx) << 16 | r.cx) : r.bx * 16u;
            out << std::hex << r.ax << std::dec << " " << size << "\n";
        }
        return false;
    };
}

// Every block request refused in turn, on each card: "Can't allocate N
// bytes", exit 1.  A request refused once is asked again and goes through.
TEST_F(FaultInjection, EachBlockRefusedEndsWithItsSize) {
    for (const char* card : {"1", "2"}) {
        const fs::path log = dir_ / ("calls-" + std::string(card));
        const Outcome normal = run(archive_, recorder(log), card);
        ASSERT_TRUE(endedCleanly(normal));
        ASSERT_EQ(normal.code, 0) << normal.output;
        std::vector<uint32_t> blocks;
        for (auto [function, size] : readCalls(log))
            if (function == 0x0501) blocks.push_back(size);
        ASSERT_GT(blocks.size(), 5u);
        for (size_t n = 0; n < blocks.size(); ++n) {
            SCOPED_TRACE("card " + std::string(card) + ", block " + std::to_string(n));
            for (int refusals : {1, 2}) {
                if (refusals == 1 && n != 0 && n + 1 != blocks.size()) continue;  // two of these say enough
                int seen = 0;
                // Calls n .. n + refusals - 1 are refused: the block's first
                // try, and with 2 its second as well.
                auto refuse = [&seen, n, refusals](pc::DpmiRegs& r) {
                    if (r.ax != 0x0501) return false;
                    const int index = seen++;
                    if (index < static_cast<int>(n) || index >= static_cast<int>(n) + refusals) return false;
                    r.carry = true;
                    return true;
                };
                const Outcome o = run(archive_, refuse, card);
                ASSERT_TRUE(endedCleanly(o));
                if (refusals == 1) {
                    EXPECT_EQ(o.code, 0) << o.output;
                } else {
                    EXPECT_EQ(o.code, 1) << o.output;
                    EXPECT_TRUE(mentions(o, "Can't allocate " + std::to_string(blocks[n]) + " bytes\n")) << o.output;
                }
            }
        }
    }
}

// DOS memory gone from the Nth request on, on each card: "Error allocating
// memory", exit 255.
TEST_F(FaultInjection, DosMemoryExhaustedAtEachRequest) {
    for (const char* card : {"1", "2"}) {
        const fs::path log = dir_ / ("dos-" + std::string(card));
        const Outcome normal = run(archive_, recorder(log), card);
        ASSERT_TRUE(endedCleanly(normal));
        ASSERT_EQ(normal.code, 0) << normal.output;
        size_t requests = 0;
        for (auto [function, size] : readCalls(log)) requests += function == 0x0100;
        ASSERT_GT(requests, 0u);
        for (size_t n = 0; n < requests; ++n) {
            SCOPED_TRACE("card " + std::string(card) + ", request " + std::to_string(n));
            int seen = 0;
            auto exhausted = [&seen, n](pc::DpmiRegs& r) {
                if (r.ax != 0x0100 || seen++ < static_cast<int>(n)) return false;
                r.carry = true;
                r.ax = 8;  // insufficient memory
                return true;
            };
            const Outcome o = run(archive_, exhausted, card);
            ASSERT_TRUE(endedCleanly(o));
            EXPECT_EQ(o.code, 255) << o.output;
            EXPECT_TRUE(mentions(o, "Error allocating memory\n")) << o.output;
        }
    }
}

}  // namespace
