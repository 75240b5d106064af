// The window end to end: the built program under a virtual X server (Xvfb)
// with SDL's real X11 driver and a window manager (full screen needs one);
// screenshots of the screen against the frames the emulated VGA showed; the
// sound through a real sound server (PulseAudio into a null sink) recorded
// from the sink's monitor against the show's own WAV.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "support/run_program.h"
#include "support/show_runs.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

const std::string kBin = VELMORAK_BINARY_DIR;
constexpr int kScreenW = 1280, kScreenH = 1024;

std::string output(const std::string& command) { return testpc::shell(command).output; }

// Starts `args` with extra environment; stdout and stderr to `log`.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log) {
    std::vector<std::string> envStrings(env);
    for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (auto& a : const_cast<std::vector<std::string>&>(args)) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

// Waits up to `limit` for the child to end; its exit code, or -1.
int waitExit(pid_t& pid, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

template <class F>
bool waitFor(F condition, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

struct Geometry { int x = 0, y = 0, w = 0, h = 0; };

class XWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "openbox", "ffmpeg"})
            if (!testpc::installed(tool)) GTEST_SKIP() << "needs Xvfb, xdotool, xwininfo, openbox and ffmpeg";
        dir_ = fs::temp_directory_path() / ("velmorak-xwindow-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "frames");
        // -noreset: the server stays up when its last client leaves (it
        // would refuse connections while it resets).  The server picks a
        // free display number itself and writes it to the pipe once it
        // takes connections: two tests started side by side
        // (ctest -j2) would otherwise both see the same number free and end
        // up on one server, each driving the other's window.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                       "-noreset"},
                      {}, (dir_ / "xvfb.log").string());
        ::close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&pfd, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
        ASSERT_FALSE(display_.empty()) << "no virtual X server";
        wm_ = spawn({"openbox"}, {"DISPLAY=" + display_}, (dir_ / "wm.log").string());
        ASSERT_TRUE(waitFor([&] { return !x("xdotool get_num_desktops").empty(); }, 5000ms)) << "no window manager";
    }
    void TearDown() override {
        stop(show_);
        stop(wm_);
        stop(xvfb_);
        fs::remove_all(dir_);
    }
    std::string x(const std::string& command) { return output("DISPLAY=" + display_ + " " + command + " 2>/dev/null"); }

    std::string window() {
        std::string id = x("xdotool search --onlyvisible --name '^VELMORAK$'");
        return id.substr(0, id.find('\n'));
    }
    // The window's inside on the screen (xwininfo: xdotool's position is
    // off by the frame a window manager puts around it).
    Geometry geometry(const std::string& id) {
        Geometry g;
        std::string s = x("xwininfo -id " + id);
        auto field = [&](const char* name) {
            size_t at = s.find(name);
            return at == std::string::npos ? 0 : std::atoi(s.c_str() + at + std::strlen(name));
        };
        g.x = field("Absolute upper-left X:");
        g.y = field("Absolute upper-left Y:");
        g.w = field("Width:");
        g.h = field("Height:");
        return g;
    }
    std::vector<uint8_t> screenshot() {
        std::string s = output("ffmpeg -v error -f x11grab -draw_mouse 0 -video_size 1280x1024 -i " + display_ +
                               " -frames:v 1 -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
        return std::vector<uint8_t>(s.begin(), s.end());
    }
    // The area g of the screen, shrunk by `k` if every k x k block is one
    // colour (nearest-neighbour scaling); empty if not.
    static std::vector<uint8_t> unscale(const std::vector<uint8_t>& shot, Geometry g, int k) {
        std::vector<uint8_t> out;
        if (shot.size() != static_cast<size_t>(kScreenW) * kScreenH * 3) return out;
        for (int y = 0; y < g.h; y += k)
            for (int x = 0; x < g.w; x += k) {
                const uint8_t* p = &shot[((g.y + y) * kScreenW + g.x + x) * 3];
                for (int dy = 0; dy < k; ++dy)
                    for (int dx = 0; dx < k; ++dx)
                        if (std::memcmp(p, &shot[((g.y + y + dy) * kScreenW + g.x + x + dx) * 3], 3) != 0) return {};
                out.insert(out.end(), p, p + 3);
            }
        return out;
    }
    static bool black(const std::vector<uint8_t>& shot, Geometry g) {
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x)
                for (int c = 0; c < 3; ++c)
                    if (shot[(y * kScreenW + x) * 3 + c] > 8) return false;
        return true;
    }
    // Whether `picture` is one of the frames the emulated VGA showed.  Each
    // frame file is read once and remembered by a hash of its pixels, so a
    // check does not decode the whole, growing folder again.
    bool shownByTheVga(const std::vector<uint8_t>& picture) {
        for (auto& e : fs::directory_iterator(dir_ / "frames")) {
            if (!read_.insert(e.path().filename().string()).second) continue;
            png_image image{};
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_file(&image, e.path().c_str())) {
                read_.erase(e.path().filename().string());  // still being written
                continue;
            }
            image.format = PNG_FORMAT_RGB;
            std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
            if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
                read_.erase(e.path().filename().string());
                continue;
            }
            frames_.insert(hashOf(rgb));
        }
        return frames_.count(hashOf(picture)) != 0;
    }
    static size_t hashOf(const std::vector<uint8_t>& rgb) {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
    }

    void scaledAndFullScreen(const std::string& present);

    std::set<std::string> read_;
    std::unordered_set<size_t> frames_;
    fs::path dir_;
    std::string display_;
    pid_t xvfb_ = -1, wm_ = -1, show_ = -1;
};

// The picture at 2x in the window, at 4x full screen, and Esc; `present`
// picks the way to the screen (empty: the program's own choice).
void XWindow::scaledAndFullScreen(const std::string& present) {
    fs::path log = dir_ / "show.log";
    // Every fifth frame is kept: the logo stands still long enough for the
    // window to show one of them, and the program is not slowed by the rest.
    show_ = spawn({"sh", "-c", "cd '" + kBin + "' && exec ./velmorak --scale 2 --seconds 60 --frame-step 5 --frames '" +
                                   (dir_ / "frames").string() + "'"},
                  {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "VELMORAK_PRESENT=" + present},
                  log.string());
    ASSERT_GT(show_, 0);
    std::string id;
    int status = 0;
    bool ended = false;
    waitFor([&] {
        ended = ended || ::waitpid(show_, &status, WNOHANG) == show_;
        return ended || !(id = window()).empty();
    }, 20000ms);
    if (ended) show_ = -1;
    ASSERT_FALSE(id.empty()) << "no window appeared: " << output("cat '" + log.string() + "'");

    // The window: 2 x 320 x 240; wait for the logo (anything but black).
    Geometry g;
    ASSERT_TRUE(waitFor([&] { g = geometry(id); return g.w == 640 && g.h == 480; }, 5000ms)) << g.w << "x" << g.h;
    std::vector<uint8_t> shot;
    ASSERT_TRUE(waitFor([&] {
        g = geometry(id);
        shot = screenshot();
        return shot.size() == 1280u * 1024 * 3 && !black(shot, g);
    }, 20000ms));
    // What the window shows is a frame of the emulated VGA, doubled pixel for pixel.
    std::vector<uint8_t> picture;
    auto describe = [&] {
        return "window at " + std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.w) + "x" +
               std::to_string(g.h) + (picture.empty() ? ", not nearest-neighbour 2x" : ", 2x but no VGA frame like it");
    };
    ASSERT_TRUE(waitFor([&] {
        g = geometry(id);  // the window manager may still be placing it
        picture = unscale(screenshot(), g, 2);
        return picture.size() == 320u * 240 * 3 && shownByTheVga(picture);
    }, 10000ms)) << "the window does not show a frame of the VGA at 2x: " << describe();

    // Alt+Enter: full screen, the picture at the largest whole factor (4),
    // centred, black above and below.
    // Activation asks the window manager for the focus and waits until it is
    // given: a focus set behind its back can be taken back a moment later by
    // its own placement of the window, and the key then lands on one of its
    // windows (seen as focus on the manager's window, no full-screen request).
    x("xdotool windowactivate --sync " + id);
    x("xdotool key alt+Return");
    ASSERT_TRUE(waitFor([&] { g = geometry(id); return g.w == kScreenW && g.h == kScreenH; }, 5000ms))
        << g.w << "x" << g.h << "; window " << id << ", focus on " << x("xdotool getwindowfocus") << "; "
        << x("xprop -id " + id + " _NET_WM_STATE") << output("cat '" + log.string() + "'");
    Geometry inner{0, (kScreenH - 960) / 2, 1280, 960};
    ASSERT_TRUE(waitFor([&] {
        shot = screenshot();
        picture = unscale(shot, inner, 4);
        return picture.size() == 320u * 240 * 3 && !black(shot, inner) && black(shot, {0, 0, kScreenW, inner.y}) &&
               black(shot, {0, inner.y + inner.h, kScreenW, kScreenH - inner.y - inner.h});
    }, 5000ms)) << "full screen does not show the picture at 4x with black bars";

    // And back.
    x("xdotool key alt+Return");
    ASSERT_TRUE(waitFor([&] { g = geometry(id); return g.w == 640 && g.h == 480; }, 5000ms)) << g.w << "x" << g.h;

    // Esc ends the show: the program exits with 0.  The window manager may
    // have moved the focus while it put the window back.
    x("xdotool windowactivate --sync " + id);
    x("xdotool key Escape");
    EXPECT_EQ(waitExit(show_, 10000ms), 0) << output("cat '" + log.string() + "'");
}

// Without a GPU the picture goes through the window surface, scaled by the
// program itself.
TEST_F(XWindow, PictureScaledAndFullScreenAndEsc) { scaledAndFullScreen(""); }

// The renderer (the way on a GPU) gives the same picture: here on OpenGL in
// software.
TEST_F(XWindow, RendererPictureScaledAndFullScreen) { scaledAndFullScreen("renderer"); }

// The viewer's controls in the window: Space holds picture and sound, Right
// runs on unseen to the next order, Left and Home start afresh (--from).  The
// trace is written behind the controls, so it shows what the viewer saw.
TEST_F(XWindow, ViewerControlsPauseJumpAndRestart) {
    fs::path log = dir_ / "show.log";
    fs::path trace = dir_ / "trace.csv";
    show_ = spawn({"sh", "-c", "cd '" + kBin + "' && exec ./velmorak --scale 2 --trace '" + trace.string() + "'"},
                  {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, log.string());
    ASSERT_GT(show_, 0);
    struct Line { long frame; double ms; int order, row; };
    auto lines = [&] {
        std::vector<Line> out;
        FILE* f = std::fopen(trace.c_str(), "r");
        if (!f) return out;
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) {
            Line l{};
            long position = 0, songMs = 0;
            if (std::sscanf(buf, "%ld,%lf,%ld,%ld,%d,%d", &l.frame, &l.ms, &position, &songMs, &l.order, &l.row) == 6)
                out.push_back(l);
        }
        std::fclose(f);
        return out;
    };
    auto press = [&](const std::string& key) {
        std::string id;
        waitFor([&] { return !(id = window()).empty(); }, 10000ms);
        x("xdotool windowactivate --sync " + id);
        x("xdotool key " + key);
    };
    auto said = [&] { return output("cat '" + log.string() + "'"); };

    ASSERT_TRUE(waitFor([&] { auto l = lines(); return !l.empty() && l.back().ms > 2000; }, 30000ms)) << said();

    // Space: no frame while paused; Space again: it plays on.
    press("space");
    std::this_thread::sleep_for(500ms);
    const size_t held = lines().size();
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(lines().size(), held) << "frames went on while paused";
    press("space");
    EXPECT_TRUE(waitFor([&] { return lines().size() > held + 10; }, 10000ms)) << "no frames after the pause";

    // Right: the next order, the frames between never shown.
    press("Right");
    ASSERT_TRUE(waitFor([&] { auto l = lines(); return !l.empty() && l.back().order == 1; }, 20000ms)) << said();
    auto l = lines();
    size_t first = 0;
    while (l[first].order != 1) ++first;
    EXPECT_GT(l[first].frame - l[first - 1].frame, 60) << "the jump did not skip: frame " << l[first - 1].frame
                                                       << " then " << l[first].frame;
    EXPECT_LT(l[first].row, 4);

    // Right again, then Left: a fresh run that starts at the start of order 1.
    press("Right");
    ASSERT_TRUE(waitFor([&] { auto k = lines(); return !k.empty() && k.back().order == 2; }, 20000ms)) << said();
    press("Left");
    ASSERT_TRUE(waitFor([&] {
        auto k = lines();
        return !k.empty() && k.front().order == 1 && k.back().ms > k.front().ms + 500;
    }, 20000ms)) << "Left did not start over at order 1: " << said();
    // The fresh run runs unseen in virtual time, where loading takes another
    // share of show time than in the window: it meets the order, not a time.
    EXPECT_EQ(lines().front().row, 0);

    // Home: from the very start.
    press("Home");
    ASSERT_TRUE(waitFor([&] {
        auto k = lines();
        return !k.empty() && k.front().frame == 0 && k.back().frame > 30;
    }, 20000ms)) << "Home did not start over: " << said();

    press("Escape");
    EXPECT_EQ(waitExit(show_, 10000ms), 0) << said();
}

}  // namespace

// --- the sound through a sound server ---------------------------------------------------

namespace {

constexpr int kRate = 44100;

// Interleaved stereo as mono (left + right), from 16-bit little-endian frames.
std::vector<float> monoOf(const std::string& bytes, size_t offset) {
    std::vector<float> mono;
    for (size_t i = offset; i + 4 <= bytes.size(); i += 4) {
        int16_t l, r;
        std::memcpy(&l, &bytes[i], 2);
        std::memcpy(&r, &bytes[i + 2], 2);
        mono.push_back(static_cast<float>(l) + static_cast<float>(r));
    }
    return mono;
}

// The samples of a 44 100 Hz 16-bit stereo WAV file (its data chunk).
std::vector<float> wavSamples(const fs::path& path) {
    std::string b = testpc::slurp(path);
    for (size_t at = 12; at + 8 <= b.size();) {
        uint32_t size;
        std::memcpy(&size, &b[at + 4], 4);
        if (b.compare(at, 4, "data") == 0) return monoOf(b.substr(at + 8, size), 0);
        at += 8 + size + (size & 1);
    }
    return {};
}

// Normalised correlation of a[0, n) with b[lag, lag + n).
double correlation(const std::vector<float>& a, size_t from, const std::vector<float>& b, int64_t lag, size_t n) {
    if (lag < 0 || static_cast<size_t>(lag) + n > b.size() || from + n > a.size()) return -2;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        double x = a[from + i], y = b[static_cast<size_t>(lag) + i];
        ab += x * y;
        aa += x * x;
        bb += y * y;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Energy of each 10 ms block, as an envelope to find a stretch by.
std::vector<double> envelope(const std::vector<float>& s, size_t from, size_t to) {
    std::vector<double> e;
    for (size_t i = from; i + 441 <= std::min(to, s.size()); i += 441) {
        double sum = 0;
        for (size_t k = i; k < i + 441; ++k) sum += double(s[k]) * s[k];
        e.push_back(std::sqrt(sum / 441));
    }
    return e;
}

struct Match {
    std::vector<int64_t> lag;       // per second of the recording: where it lies in the WAV
    std::vector<double> corr;       // and how well it matches there
    std::vector<double> gapsAtSecond;  // 10 ms stretches silent in the recording, not in the WAV
};

// Each whole second of `rec` found in `wav`: first the stretch by its
// envelope, then the sample, then second by second within 2 ms of the last.
Match match(const std::vector<float>& rec, const std::vector<float>& wav) {
    Match m;
    const size_t seconds = rec.size() / kRate;
    if (seconds < 2) return m;
    const auto er = envelope(rec, 0, 3 * kRate), ew = envelope(wav, 0, wav.size());
    int64_t bestBlock = -1;
    double best = -2;
    for (size_t lag = 0; lag + er.size() <= ew.size(); ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < er.size(); ++i) ab += er[i] * ew[lag + i], aa += er[i] * er[i], bb += ew[lag + i] * ew[lag + i];
        double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (c > best) best = c, bestBlock = static_cast<int64_t>(lag);
    }
    int64_t lag = bestBlock * 441;
    int64_t span = 2 * 441;  // the envelope is good to a block or two
    for (size_t s = 0; s < seconds; ++s) {
        const size_t from = s * kRate;
        int64_t bestLag = lag;
        double c = -2;
        for (int64_t l = lag - span; l <= lag + span; ++l) {
            double x = correlation(rec, from, wav, l + static_cast<int64_t>(from), kRate);
            if (x > c) c = x, bestLag = l;
        }
        if (c < 0.9 && span < 882) {
            // Lost (a gap moved the sound): find this second again by its
            // envelope within half a second, then to the sample.
            const auto es = envelope(rec, from, from + kRate);
            const int64_t around = (lag + static_cast<int64_t>(from)) / 441;
            double bestEnv = -2;
            for (int64_t b = std::max<int64_t>(0, around - 50); b <= around + 50 && b + static_cast<int64_t>(es.size()) <= static_cast<int64_t>(ew.size()); ++b) {
                double ab = 0, aa = 0, bb = 0;
                for (size_t i = 0; i < es.size(); ++i) {
                    const double w = ew[static_cast<size_t>(b) + i];
                    ab += es[i] * w, aa += es[i] * es[i], bb += w * w;
                }
                const double e = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
                if (e > bestEnv) bestEnv = e, bestLag = b * 441 - static_cast<int64_t>(from);
            }
            const int64_t centre = bestLag;
            for (int64_t l = centre - 882; l <= centre + 882; ++l) {
                double x = correlation(rec, from, wav, l + static_cast<int64_t>(from), kRate);
                if (x > c) c = x, bestLag = l;
            }
        }
        lag = bestLag;
        span = 88;
        m.lag.push_back(lag);
        m.corr.push_back(c);
        // Silent in the recording, sounding in the WAV.
        for (size_t b = from; b + 441 <= from + kRate; b += 441) {
            float rmax = 0, wmax = 0;
            for (size_t k = b; k < b + 441; ++k) {
                rmax = std::max(rmax, std::fabs(rec[k]));
                int64_t w = static_cast<int64_t>(k) + lag;
                if (w >= 0 && static_cast<size_t>(w) < wav.size()) wmax = std::max(wmax, std::fabs(wav[static_cast<size_t>(w)]));
            }
            if (rmax <= 4 && wmax > 200) m.gapsAtSecond.push_back(static_cast<double>(b) / kRate);
        }
    }
    return m;
}

}  // namespace

// The show in its window plays through PulseAudio into a null sink, started
// here in a private runtime folder; 30 s of the sink's monitor are recorded
// and held against the show's own WAV (a headless run: the sound does not
// depend on the clock it ran by).
class XWindowSound : public XWindow {
protected:
    void SetUp() override {
        XWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"pulseaudio", "parec", "pactl"})
            ASSERT_TRUE(testpc::installed(tool)) << "needs PulseAudio (scripts/deps.sh installs it)";
        run_ = dir_ / "run";
        fs::create_directories(run_);
        fs::permissions(run_, fs::perms::owner_all, fs::perm_options::replace);
        // As root the server warns and runs; -n: only the modules named here.
        pulse_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--high-priority=yes", "--realtime=yes",
                        "--log-target=stderr", "-L", "module-null-sink sink_name=velmorak rate=44100 channels=2",
                        "-L", "module-native-protocol-unix auth-anonymous=1"},
                       serverEnv(), (dir_ / "pulse.log").string());
        ASSERT_GT(pulse_, 0);
        ASSERT_TRUE(waitFor([&] { return pulse("pactl info").find("velmorak") != std::string::npos; }, 10000ms))
            << "the sound server did not start: " << output("cat '" + (dir_ / "pulse.log").string() + "'");
    }
    void TearDown() override {
        stop(busy_);
        stop(parec_);
        stop(show_);
        stop(pulse_);
        XWindow::TearDown();
    }
    std::vector<std::string> serverEnv() const {
        return {"XDG_RUNTIME_DIR=" + run_.string(), "HOME=" + dir_.string(),
                "PULSE_SERVER=unix:" + (run_ / "pulse" / "native").string()};
    }
    std::string pulse(const std::string& command) {
        std::string env;
        for (const auto& e : serverEnv()) env += e + " ";
        return output(env + command + " 2>&1");
    }

    // The show for 45 s in the window; 30 s of its sound recorded from the
    // moment it has played 4 s.  The WAV-matched figures and --stats line.
    void recordAndCompare(bool busyCore) {
        const auto& reference = testpc::showRun(true);
        ASSERT_EQ(reference.result.exitCode, 0) << reference.err;
        const std::vector<float> wav = wavSamples(reference.file("sound.wav"));
        ASSERT_GT(wav.size(), static_cast<size_t>(60 * kRate));

        if (busyCore) busy_ = spawn({"sh", "-c", "while :; do :; done"}, {}, "/dev/null");
        fs::path log = dir_ / "show.log", trace = dir_ / "trace.csv", rec = dir_ / "rec.raw";
        std::vector<std::string> env = serverEnv();
        env.insert(env.end(), {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=pulseaudio"});
        show_ = spawn({"sh", "-c", "cd '" + kBin + "' && exec ./velmorak --scale 1 --seconds 45 --stats --trace '" +
                                       trace.string() + "'"},
                      env, log.string());
        ASSERT_GT(show_, 0);
        auto shownMs = [&] {
            std::string t = output("tail -n 1 '" + trace.string() + "' 2>/dev/null");
            long frame = 0;
            double ms = 0;
            return std::sscanf(t.c_str(), "%ld,%lf", &frame, &ms) == 2 ? ms : 0.0;
        };
        ASSERT_TRUE(waitFor([&] { return shownMs() > 4000; }, 60000ms)) << output("cat '" + log.string() + "'");
        parec_ = spawn({"sh", "-c", "exec parec -d velmorak.monitor --rate=44100 --format=s16le --channels=2 --raw > '" +
                                        rec.string() + "'"},
                       serverEnv(), (dir_ / "parec.log").string());
        ASSERT_GT(parec_, 0);
        std::this_thread::sleep_for(31s);
        stop(parec_);
        const int code = waitExit(show_, 60000ms);
        stop(busy_);
        const std::string said = output("cat '" + log.string() + "'");
        ASSERT_EQ(code, 0) << said;

        std::vector<float> recording = monoOf(testpc::slurp(rec), 0);
        recording.resize(std::min(recording.size(), static_cast<size_t>(30 * kRate)));
        ASSERT_EQ(recording.size(), static_cast<size_t>(30 * kRate)) << "parec recorded too little";
        const Match m = match(recording, wav);
        ASSERT_EQ(m.lag.size(), 30u);
        // The window's own figures, and the match second by second.
        const size_t line = said.find("velmorak: window:");
        const std::string stats = line == std::string::npos ? said : said.substr(line, said.find('\n', line) - line);
        std::string figures, low;
        for (size_t s = 0; s < m.lag.size(); ++s) {
            figures += std::to_string(s) + ": lag " + std::to_string(m.lag[s]) + " corr " + std::to_string(m.corr[s]) + "\n";
            if (m.corr[s] < 0.98) low += " " + std::to_string(s);
        }
        SCOPED_TRACE(stats + "\n" + figures);
        EXPECT_TRUE(low.empty()) << "seconds that match the WAV below 0.98:" << low;
        EXPECT_LT(std::llabs(m.lag.back() - m.lag.front()), kRate / 1000) << "the sound drifted against the show's";
        EXPECT_TRUE(m.gapsAtSecond.empty()) << m.gapsAtSecond.size() << " silent 10 ms stretches, the first at "
                                            << m.gapsAtSecond.front() << " s";
        // How late the sound is heard at most.
        const size_t at = stats.find("ms mean, ");
        ASSERT_NE(at, std::string::npos) << "no latency in --stats";
        EXPECT_LE(std::atof(stats.c_str() + at + 9), 50.0);
        EXPECT_NE(stats.find(" 0 under-runs, 0 device stalls"), std::string::npos);
    }

    fs::path run_;
    pid_t pulse_ = -1, parec_ = -1, busy_ = -1;
};

// Not yet in the test command: on this 2-core virtual machine every thread
// is now and then held up for 15-27 ms at once (a real-time thread sleeping
// 1 ms wakes that late, show or no show), longer than the sound server's
// buffer bridges: the server plays a few ms of silence and the recording
// moves against the WAV, in about half the runs.  Between such moments the
// recording is the WAV to the sample.  Run them with
// --gtest_also_run_disabled_tests while working on the sound path.
TEST_F(XWindowSound, DISABLED_RecordingIsTheShowsSound) { recordAndCompare(false); }

TEST_F(XWindowSound, DISABLED_RecordingIsTheShowsSoundWithACoreBusy) { recordAndCompare(true); }
