// The window front end: picture geometry, keys, the audio ring, and the
// window itself on SDL's off-screen video driver (no display needed).
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/frontends/window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// SDL's renderer keeps allocations inside the libraries it loads for the
// off-screen driver and drops them when it unloads them: not ours to find.
struct SdlAllocationsIgnored {
    SdlAllocationsIgnored() { __lsan_disable(); }
    ~SdlAllocationsIgnored() { __lsan_enable(); }
};
#else
struct SdlAllocationsIgnored {
    SdlAllocationsIgnored() {}  // user-provided: a scoped object, not an unused one
};
#endif

namespace {

TEST(WindowGeometry, WholeFactorCentredWithBlackBars) {
    struct Case { int outW, outH; host::Viewport want; };
    const Case cases[] = {
        {320, 240, {0, 0, 320, 240, 1}},
        {640, 480, {0, 0, 640, 480, 2}},
        {639, 479, {159, 119, 320, 240, 1}},     // one pixel short of 2x
        {1920, 1080, {320, 60, 1280, 960, 4}},   // full HD: bars on all sides
        {3840, 2160, {480, 0, 2880, 2160, 9}},
        {1000, 1000, {20, 140, 960, 720, 3}},    // square window
        {2000, 500, {680, 10, 640, 480, 2}},     // very wide window
        {200, 300, {0, 75, 200, 150, 0}},        // smaller than 1x: aspect kept
        {300, 100, {83, 0, 133, 100, 0}},
        {0, 0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        host::Viewport v = host::fitViewport(c.outW, c.outH);
        EXPECT_EQ(v.x, c.want.x) << c.outW << "x" << c.outH;
        EXPECT_EQ(v.y, c.want.y) << c.outW << "x" << c.outH;
        EXPECT_EQ(v.w, c.want.w) << c.outW << "x" << c.outH;
        EXPECT_EQ(v.h, c.want.h) << c.outW << "x" << c.outH;
        EXPECT_EQ(v.scale, c.want.scale) << c.outW << "x" << c.outH;
    }
}

TEST(WindowGeometry, AnySizeKeepsFourToThreeInside) {
    for (int w = 320; w <= 2600; w += 37)
        for (int h = 240; h <= 1700; h += 23) {
            host::Viewport v = host::fitViewport(w, h);
            ASSERT_GE(v.scale, 1);
            EXPECT_EQ(v.w, 320 * v.scale);
            EXPECT_EQ(v.h, 240 * v.scale);
            EXPECT_TRUE(v.x >= 0 && v.y >= 0 && v.x + v.w <= w && v.y + v.h <= h) << w << "x" << h;
            // the next factor would not fit
            EXPECT_TRUE(320 * (v.scale + 1) > w || 240 * (v.scale + 1) > h) << w << "x" << h;
            EXPECT_LE(std::abs((w - v.w) - 2 * v.x), 1);
            EXPECT_LE(std::abs((h - v.h) - 2 * v.y), 1);
        }
}

TEST(WindowGeometry, DefaultScaleLeavesRoomOnTheDesktop) {
    struct Case { int w, h, scale; };
    const Case cases[] = {{1920, 1080, 3}, {1280, 720, 2}, {3840, 2160, 7}, {800, 600, 2}, {640, 480, 1}, {0, 0, 2}};
    for (const auto& c : cases) EXPECT_EQ(host::defaultScale(c.w, c.h), c.scale) << c.w << "x" << c.h;
}

TEST(WindowKeys, KeysWithoutTextBecomeDosCodes) {
    struct Case { SDL_Keycode sym; uint16_t mod; int ascii, scan; };
    const Case cases[] = {
        {SDLK_ESCAPE, 0, 27, 0},      {SDLK_RETURN, 0, 13, 0},     {SDLK_KP_ENTER, 0, 13, 0},
        {SDLK_BACKSPACE, 0, 8, 0},    {SDLK_TAB, 0, 9, 0},         {SDLK_TAB, KMOD_LSHIFT, 0, 0x0F},
        {SDLK_UP, 0, 0, 0x48},        {SDLK_DOWN, 0, 0, 0x50},     {SDLK_LEFT, 0, 0, 0x4B},
        {SDLK_RIGHT, 0, 0, 0x4D},     {SDLK_HOME, 0, 0, 0x47},     {SDLK_END, 0, 0, 0x4F},
        {SDLK_PAGEUP, 0, 0, 0x49},    {SDLK_PAGEDOWN, 0, 0, 0x51}, {SDLK_INSERT, 0, 0, 0x52},
        {SDLK_DELETE, 0, 0, 0x53},
        {SDLK_F1, 0, 0, 0x3B},        {SDLK_F5, 0, 0, 0x3F},       {SDLK_F10, 0, 0, 0x44},
        {SDLK_F11, 0, 0, 0x85},       {SDLK_F12, 0, 0, 0x86},      {SDLK_F1, KMOD_RSHIFT, 0, 0x54},
        {SDLK_F2, KMOD_LCTRL, 0, 0x5F}, {SDLK_F3, KMOD_LALT, 0, 0x6A}, {SDLK_F12, KMOD_LSHIFT, 0, 0x88},
        {SDLK_a, KMOD_LCTRL, 1, 0},   {SDLK_z, KMOD_RCTRL, 26, 0}, {SDLK_x, KMOD_LALT, 0, 0x2D},
        {SDLK_q, KMOD_LALT, 0, 0x10}, {SDLK_m, KMOD_LALT, 0, 0x32},
    };
    for (const auto& c : cases) {
        auto k = host::dosKeyFor(c.sym, c.mod);
        ASSERT_TRUE(k.has_value()) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
        EXPECT_EQ(*k, (host::DosKey{c.ascii, c.scan})) << SDL_GetKeyName(c.sym) << " mod " << c.mod;
    }
    // Printable keys are left to text input (layout-aware), so they never
    // arrive twice.
    for (SDL_Keycode sym : {SDLK_a, SDLK_SPACE, SDLK_1, SDLK_MINUS})
        EXPECT_FALSE(host::dosKeyFor(sym, 0).has_value()) << SDL_GetKeyName(sym);
    EXPECT_FALSE(host::dosKeyFor(SDLK_a, KMOD_LSHIFT).has_value());
}

TEST(WindowKeys, TextInputGivesPrintableAsciiOnly) {
    struct Case { const char* text; int ascii; };  // 0: nothing reaches the PC
    const Case cases[] = {{"a", 'a'}, {"Z", 'Z'}, {" ", ' '}, {"~", '~'}, {"1", '1'},
                          {"\xC3\xA9", 0}, {"", 0}, {"\x7F", 0}, {"ab", 0}};
    for (const auto& c : cases) {
        auto k = host::dosKeyForText(c.text);
        if (c.ascii == 0) {
            EXPECT_FALSE(k.has_value()) << c.text;
        } else {
            ASSERT_TRUE(k.has_value()) << c.text;
            EXPECT_EQ(*k, (host::DosKey{c.ascii, 0}));
        }
    }
}

TEST(WindowKeys, HostKeysAreTakenByTheHost) {
    using A = host::HostAction;
    struct Case { SDL_Keycode sym; uint16_t mod; A action; };
    const Case cases[] = {
        {SDLK_F1, 0, A::ToggleOverlay},         {SDLK_F12, 0, A::Screenshot},
        {SDLK_RETURN, KMOD_LALT, A::ToggleFullscreen}, {SDLK_RETURN, KMOD_RALT, A::ToggleFullscreen},
        {SDLK_KP_ENTER, KMOD_LALT, A::ToggleFullscreen},
        {SDLK_RETURN, 0, A::None},              {SDLK_ESCAPE, 0, A::None},
        {SDLK_F1, KMOD_LSHIFT, A::None},        {SDLK_F12, KMOD_LCTRL, A::None},  {SDLK_F2, 0, A::None},
        {SDLK_SPACE, 0, A::Pause},              {SDLK_RIGHT, 0, A::NextOrder},
        {SDLK_LEFT, 0, A::PreviousOrder},       {SDLK_HOME, 0, A::Restart},
        {SDLK_SPACE, KMOD_LCTRL, A::None},      {SDLK_RIGHT, KMOD_LALT, A::None}, {SDLK_UP, 0, A::None},
    };
    for (const auto& c : cases) EXPECT_EQ(host::hostActionFor(c.sym, c.mod), c.action) << SDL_GetKeyName(c.sym);
}

// --- the audio ring --------------------------------------------------------------------

std::vector<int16_t> ramp(int64_t first, size_t frames) {
    std::vector<int16_t> v(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        v[2 * i] = static_cast<int16_t>((first + static_cast<int64_t>(i)) & 0x7FFF);
        v[2 * i + 1] = static_cast<int16_t>(-v[2 * i]);
    }
    return v;
}

// Whether a pulled block is the source exactly, from frame `first` on.
bool isSource(const std::vector<int16_t>& out, int64_t first, size_t frames) {
    const std::vector<int16_t> want = ramp(first, frames);
    return std::equal(want.begin(), want.end(), out.begin());
}

// Silence until the fill reaches the target, then the source in order and
// to the bit, the block's first frame named by the index the pull returns.
TEST(AudioRing, StartsAtTargetAndPlaysInOrder) {
    host::AudioRing ring(4096, 1000);
    std::vector<int16_t> out(256 * 2);
    ring.push(ramp(0, 900).data(), 900);
    EXPECT_EQ(ring.pull(out.data(), 256), -1);  // not primed yet: silence
    for (int16_t s : out) EXPECT_EQ(s, 0);
    ring.push(ramp(900, 1100).data(), 1100);
    for (int block = 0; block < 12; ++block) {  // on around the ring's end
        SCOPED_TRACE(block);
        ASSERT_EQ(ring.pull(out.data(), 256), block * 256);
        EXPECT_TRUE(isSource(out, block * 256, 256));
        ring.push(ramp(2000 + block * 256, 256).data(), 256);
    }
}

// Running dry is an under-run once the music has begun (never before it); it
// goes silent and waits for the target again, then plays on from the frame
// after the last one heard.
TEST(AudioRing, UnderrunGoesSilentAndWaitsForTargetAgain) {
    host::AudioRing ring(4096, 512);
    std::vector<int16_t> out(256 * 2);
    std::vector<int16_t> silence(600 * 2, 0);
    ring.push(silence.data(), 600, false);
    for (int i = 0; i < 4; ++i) ring.pull(out.data(), 256);
    EXPECT_EQ(ring.stats().underruns, 0u) << "the silence before the music ran dry";

    ring.push(ramp(600, 600).data(), 600);
    EXPECT_EQ(ring.pull(out.data(), 256), 600);
    ring.pull(out.data(), 256);
    EXPECT_EQ(ring.pull(out.data(), 256), 1112);  // 88 frames left: they play, then silence
    EXPECT_EQ(ring.stats().underruns, 1u);
    EXPECT_TRUE(isSource(out, 1112, 88));
    EXPECT_EQ(out[2 * 88], 0);
    EXPECT_EQ(out[2 * 255], 0);
    EXPECT_FALSE(ring.stats().playing);
    ring.push(ramp(1200, 300).data(), 300);
    EXPECT_EQ(ring.pull(out.data(), 256), -1);  // below target: still waiting
    ring.push(ramp(1500, 300).data(), 300);
    EXPECT_EQ(ring.pull(out.data(), 256), 1200);  // on from where it ran dry
    EXPECT_TRUE(isSource(out, 1200, 256));
}

// The host held up the machine and the device's thread together, and the
// device's thread came back first: a pull short of its block waits for the
// machine's next push instead of going silent.  (The wait is made long here
// so the test does not depend on how fast the host schedules the pusher.)
TEST(AudioRing, AMachineAMomentLateIsWaitedForNotAnUnderrun) {
    host::AudioRing ring(4096, 512, std::chrono::seconds(10));
    std::vector<int16_t> out(256 * 2);
    ring.push(ramp(0, 600).data(), 600);
    ASSERT_EQ(ring.pull(out.data(), 256), 0);
    ASSERT_EQ(ring.pull(out.data(), 256), 256);  // 88 frames left
    std::thread machine([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ring.push(ramp(600, 600).data(), 600);
    });
    EXPECT_EQ(ring.pull(out.data(), 256), 512);
    machine.join();
    EXPECT_TRUE(isSource(out, 512, 256));
    EXPECT_EQ(ring.stats().underruns, 0u);
    EXPECT_TRUE(ring.stats().playing);
}

// A sound device that stopped pulling for a while (a held-up thread, a
// stalled server) played silence meanwhile: what stands in the ring beyond
// the set point plus the backlog allowance is skipped, and only that.  A
// burst from the machine catching up after its own stall is no backlog.
TEST(AudioRing, BacklogAfterADeviceStallIsSkippedCatchUpIsNot) {
    host::AudioRing ring(16384, 1024);
    std::vector<int16_t> out(256 * 2);
    int64_t pushed = 0;
    auto push = [&](size_t frames) {
        ring.push(ramp(pushed, frames).data(), frames);
        pushed += static_cast<int64_t>(frames);
    };
    push(1024);
    // Three seconds in step: 256 in, 256 out; the set point is learnt.
    for (int i = 0; i < 517; ++i) {
        ring.pull(out.data(), 256);
        push(256);
    }
    const double setPoint = ring.stats().setPoint;
    ASSERT_EQ(setPoint, 768) << "the fill a pull leaves";
    // The machine stalls for 17 ms, then makes up for it at once.
    for (int i = 0; i < 3; ++i) ring.pull(out.data(), 256);
    push(3 * 256);
    ring.pull(out.data(), 256);
    push(256);
    EXPECT_EQ(ring.stats().stalls, 0u);
    EXPECT_EQ(ring.stats().skipped, 0u);
    // The device stalls for 100 ms while the machine goes on.
    push(4410);
    const int64_t first = ring.pull(out.data(), 256);
    auto s = ring.stats();
    EXPECT_EQ(s.stalls, 1u);
    EXPECT_EQ(s.skipped, 4410u + 256u);  // and the block pushed after the last pull
    EXPECT_EQ(s.dropped, 0u);
    EXPECT_EQ(s.underruns, 0u);
    // What plays is in time again: the newest frames less the set point.
    EXPECT_EQ(static_cast<double>(pushed - first), setPoint);
    EXPECT_TRUE(isSource(out, first, 256));
}

// The device pulls 256 frames by its own crystal, `ppm` off the host's
// clock; the producer (the machine) makes its sound every 4 ms of the host's
// clock, a little late at times, by an emulated clock that runs as much
// faster as the ring asks.  Over five minutes the producer follows the
// crystal, the fill and the latency stay put, and every frame plays once,
// in order, as made.
TEST(AudioRing, TheProducerFollowsTheDeviceClockEveryFramePlaysOnce) {
    const int kTarget = 1024, kBlock = 256;
    for (double ppm : {-300.0, -100.0, 0.0, 100.0, 300.0}) {
        SCOPED_TRACE(ppm);
        host::AudioRing ring(16384, kTarget);
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> jitter(0.0, 0.004);
        const double pushPeriod = 0.004;
        const double pullPeriod = kBlock / 44100.0 / (1.0 + ppm * 1e-6);
        double nextPush = 0, nextPull = 0;
        double emulated = 0, lastPushAt = 0;  // the producer's clock, and the host's when it last moved it
        int64_t pushed = 0, lastFirst = -1, pulls = 0;
        double pushedAt5 = -1, latencyMax = 0, latencySum = 0;
        int64_t latencyCount = 0;
        bool exact = true;
        std::vector<int16_t> out(kBlock * 2);
        double t = 0;
        while (t < 300.0) {
            const double pushAt = nextPush + jitter(rng);  // delivered late by up to 4 ms
            if (pushAt <= nextPull) {
                t = pushAt;
                emulated += (t - lastPushAt) * (1.0 + ring.clockPpm() * 1e-6);
                lastPushAt = t;
                const auto end = static_cast<int64_t>(std::floor(emulated * 44100.0));
                ring.push(ramp(pushed, static_cast<size_t>(end - pushed)).data(), static_cast<size_t>(end - pushed));
                pushed = end;
                nextPush += pushPeriod;
                if (t >= 5.0 && pushedAt5 < 0) pushedAt5 = static_cast<double>(pushed) - 44100.0 * (emulated - 5.0);
            } else {
                t = nextPull;
                const int64_t first = ring.pull(out.data(), kBlock);
                nextPull += pullPeriod;
                if (first < 0) continue;
                if (++pulls > 1 && first != lastFirst + kBlock) exact = false;
                if (!isSource(out, first, kBlock)) exact = false;
                lastFirst = first;
                if (t > 5.0) {
                    // frame `first` was made when the producer's clock said
                    // first/44100 s; it is heard one block after the pull
                    const double madeAt = lastPushAt - (emulated - static_cast<double>(first) / 44100.0);
                    const double latency = t + pullPeriod - madeAt;
                    latencyMax = std::max(latencyMax, latency);
                    latencySum += latency;
                    ++latencyCount;
                }
            }
        }
        EXPECT_TRUE(exact) << "a frame left out, played twice or changed";
        auto s = ring.stats();
        EXPECT_EQ(s.underruns, 0u);
        EXPECT_EQ(s.dropped, 0u);
        EXPECT_EQ(s.stalls, 0u);
        EXPECT_EQ(s.skipped, 0u);
        // The fill is left alone within the dead band.
        EXPECT_NEAR(s.smoothedFill, s.setPoint, host::AudioRing::kDeadBand + 40);
        EXPECT_LT(latencySum / static_cast<double>(latencyCount), 0.040);
        EXPECT_LT(latencyMax, 0.045);
        // The producer made as many frames per second of the host's clock as
        // the crystal plays, over the whole run after its start.  The fill
        // may wander within the dead band meanwhile: 40 ppm over five
        // minutes is about 12 ms.
        const double rate = (static_cast<double>(pushed) - pushedAt5) / (44100.0 * (lastPushAt - 5.0));
        EXPECT_NEAR((rate - 1.0) * 1e6, ppm, 40);
        EXPECT_GE(s.clockMinPpm, -host::AudioRing::kMaxPpm);
        EXPECT_LE(s.clockMaxPpm, host::AudioRing::kMaxPpm);
    }
}

// --- the window on SDL's off-screen driver ---------------------------------------------------

class OffscreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        dir_ = std::filesystem::temp_directory_path() / ("velmorak-window-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        machine_ = std::make_unique<host::Machine>();
        host::WindowOptions o;
        o.scale = 2;
        o.screenshotDir = dir_.string();
        window_ = std::make_unique<host::WindowFrontEnd>(*machine_, o);
        std::string error;
        bool opened;
        {
            SdlAllocationsIgnored ignored;
            opened = window_->open(error);
        }
        if (!opened) GTEST_SKIP() << "no off-screen SDL video: " << error;
        picture_.resize(320 * 240 * 3);
        for (size_t i = 0; i < picture_.size(); ++i) picture_[i] = static_cast<uint8_t>(i * 7 + i / 960);
    }
    void TearDown() override {
        window_.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
        std::filesystem::remove_all(dir_);
    }
    void frame() {
        host::VideoFrame f;
        f.number = n_++;
        f.rgb = picture_.data();
        f.hasStep = true;
        f.step.order = 5;
        f.step.effect = "tunnel";
        window_->onFrame(f);
    }
    void key(SDL_Keycode sym, uint16_t mod = 0) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    std::vector<int> keysReceived() {
        std::vector<int> codes;
        while (machine_->kbhit()) codes.push_back(machine_->getch());
        return codes;
    }

    std::filesystem::path dir_;
    std::unique_ptr<host::Machine> machine_;
    std::unique_ptr<host::WindowFrontEnd> window_;
    std::vector<uint8_t> picture_;
    uint64_t n_ = 0;
};

TEST_F(OffscreenWindow, KeysReachThePcExceptTheHostsOwn) {
    frame();
    keysReceived();
    key(SDLK_F1);                      // overlay: host
    key(SDLK_RETURN, KMOD_LALT);       // full screen: host
    key(SDLK_ESCAPE);
    key(SDLK_UP);
    key(SDLK_F2);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "x");
    SDL_PushEvent(&text);
    SDL_Event quit{};
    quit.type = SDL_QUIT;              // the close button
    SDL_PushEvent(&quit);
    window_->poll();
    EXPECT_EQ(keysReceived(), (std::vector<int>{27, 0, 0x48, 0, 0x3C, 'x', 27}));
    EXPECT_TRUE(window_->fullscreen());
    key(SDLK_RETURN, KMOD_RALT);
    window_->poll();
    EXPECT_FALSE(window_->fullscreen());
    EXPECT_TRUE(keysReceived().empty());
}

TEST_F(OffscreenWindow, ScreenshotIsTheEmulatedPictureWithoutOverlay) {
    const std::vector<uint8_t> before = picture_;
    window_->toggleOverlay();
    frame();
    EXPECT_EQ(picture_, before);  // the overlay never touches the frame
    key(SDLK_F12);
    window_->poll();
    std::filesystem::path shot = dir_ / "velmorak-0001.png";
    ASSERT_TRUE(std::filesystem::exists(shot));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 240u);
    EXPECT_EQ(read, picture_);

    // The next one takes the next free name.
    std::string error;
    EXPECT_EQ(window_->saveScreenshot(error), (dir_ / "velmorak-0002.png").string());
}

// The silence before the music (start-up, loading, a card's faint click when
// it is set up) arrives as one burst at the first frame; cutting it to the
// ring's target is not a drop.  Sound that does not fit the ring is.
TEST_F(OffscreenWindow, SilenceBeforeTheMusicIsNoDropButLostSoundIs) {
    std::vector<int16_t> silence(44100 * 5 * 2, 0);
    silence[2 * 44100] = 3;  // far below hearing
    std::vector<int16_t> first = ramp(1, 1000);
    first.insert(first.begin(), 2 * 300, 0);  // the chunk where the music starts
    window_->onAudio(silence.data(), 44100 * 5);
    window_->onAudio(first.data(), 1300);
    EXPECT_EQ(window_->stats().audio.dropped, 0u);
    std::vector<int16_t> burst = ramp(1001, 44100);
    window_->onAudio(burst.data(), 44100);
    EXPECT_GT(window_->stats().audio.dropped, 25000u);
}

// Without a sound device the figures say so, not a latency of nothing.
TEST(WindowStats, WithoutASoundDeviceTheStatsSaySo) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    host::Machine machine;
    host::WindowOptions o;
    o.scale = 1;
    o.sound = false;
    o.printStats = true;
    host::WindowFrontEnd window(machine, o);
    std::string error;
    bool opened;
    {
        SdlAllocationsIgnored ignored;
        opened = window.open(error);
    }
    unsetenv("SDL_VIDEODRIVER");
    if (!opened) GTEST_SKIP() << "no off-screen SDL video: " << error;
    testing::internal::CaptureStderr();
    window.onExit(0);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("no sound device"), std::string::npos) << line;
    EXPECT_EQ(line.find("latency"), std::string::npos) << line;
}

}  // namespace
