#include "host/frontends/window.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/frontends/outputs.h"
#include "host/machine/audio_queue.h"
#include "host/frontends/overlay.h"
#include "host/frontends/presenter.h"
#include "host/frontends/sdl_library.h"  // last: SDL calls go through the loaded library

namespace host {

// --- picture geometry --------------------------------------------------------

Viewport fitViewport(int outW, int outH, int srcW, int srcH) {
    Viewport v;
    if (outW <= 0 || outH <= 0 || srcW <= 0 || srcH <= 0) return v;
    int k = std::min(outW / srcW, outH / srcH);
    if (k >= 1) {
        v.scale = k;
        v.w = srcW * k;
        v.h = srcH * k;
    } else if (static_cast<int64_t>(outW) * srcH <= static_cast<int64_t>(outH) * srcW) {
        v.w = outW;  // width limits: keep the aspect, round down
        v.h = static_cast<int>(static_cast<int64_t>(outW) * srcH / srcW);
    } else {
        v.h = outH;
        v.w = static_cast<int>(static_cast<int64_t>(outH) * srcW / srcH);
    }
    v.x = (outW - v.w) / 2;
    v.y = (outH - v.h) / 2;
    return v;
}

int defaultScale(int desktopW, int desktopH, int srcW, int srcH) {
    if (desktopW <= 0 || desktopH <= 0) return 2;
    int k = std::min(desktopW * 4 / 5 / srcW, desktopH * 4 / 5 / srcH);
    return std::max(1, k);
}

// --- keys ----------------------------------------------------------------------

namespace {

// Scan codes of the letter keys, a to z, as the PC keyboard sends them.
constexpr uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// Function keys: plain, Shift, Ctrl, Alt (extended codes of the BIOS).
int functionScan(int n, uint16_t mod) {  // n = 1..12
    if (n <= 10) {
        if (mod & KMOD_ALT) return 0x68 + n - 1;
        if (mod & KMOD_CTRL) return 0x5E + n - 1;
        if (mod & KMOD_SHIFT) return 0x54 + n - 1;
        return 0x3B + n - 1;
    }
    int i = n - 11;  // F11, F12
    if (mod & KMOD_ALT) return 0x8B + i;
    if (mod & KMOD_CTRL) return 0x89 + i;
    if (mod & KMOD_SHIFT) return 0x87 + i;
    return 0x85 + i;
}

}  // namespace

std::optional<DosKey> dosKeyFor(SDL_Keycode sym, uint16_t mod) {
    switch (sym) {
    case SDLK_ESCAPE: return DosKey{27, 0};
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return DosKey{13, 0};
    case SDLK_BACKSPACE: return DosKey{8, 0};
    case SDLK_TAB: return (mod & KMOD_SHIFT) ? DosKey{0, 0x0F} : DosKey{9, 0};
    case SDLK_UP: return DosKey{0, 0x48};
    case SDLK_DOWN: return DosKey{0, 0x50};
    case SDLK_LEFT: return DosKey{0, 0x4B};
    case SDLK_RIGHT: return DosKey{0, 0x4D};
    case SDLK_HOME: return DosKey{0, 0x47};
    case SDLK_END: return DosKey{0, 0x4F};
    case SDLK_PAGEUP: return DosKey{0, 0x49};
    case SDLK_PAGEDOWN: return DosKey{0, 0x51};
    case SDLK_INSERT: return DosKey{0, 0x52};
    case SDLK_DELETE: return DosKey{0, 0x53};
    default: break;
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return DosKey{0, functionScan(static_cast<int>(sym - SDLK_F1) + 1, mod)};
    if (sym >= SDLK_a && sym <= SDLK_z) {
        int i = static_cast<int>(sym - SDLK_a);
        if (mod & KMOD_CTRL) return DosKey{i + 1, 0};        // Ctrl+A = 1
        if (mod & KMOD_LALT) return DosKey{0, kLetterScan[i]};
    }
    return std::nullopt;  // printable: arrives as text input
}

std::optional<DosKey> dosKeyForText(const char* utf8) {
    if (!utf8 || utf8[0] == '\0' || utf8[1] != '\0') return std::nullopt;  // one ASCII byte only
    unsigned char c = static_cast<unsigned char>(utf8[0]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    return DosKey{c, 0};
}

HostAction hostActionFor(SDL_Keycode sym, uint16_t mod) {
    bool other = mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI);
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) return HostAction::ToggleFullscreen;
    if (sym == SDLK_F1 && !other) return HostAction::ToggleOverlay;
    if (sym == SDLK_F12 && !other) return HostAction::Screenshot;
    if (other) return HostAction::None;
    switch (sym) {
    case SDLK_SPACE: return HostAction::Pause;
    case SDLK_RIGHT: return HostAction::NextOrder;
    case SDLK_LEFT: return HostAction::PreviousOrder;
    case SDLK_HOME: return HostAction::Restart;
    default: return HostAction::None;
    }
}

// --- sound ------------------------------------------------------------------------

namespace {
constexpr double kFillSmoothing = 1.0 * kAudioRate;  // frames: a second
constexpr int64_t kLearnFrames = 2 * kAudioRate;      // the set point: the first two seconds
constexpr int64_t kRateHold = kAudioRate / 20;        // a new rate at most every 50 ms
}  // namespace

AudioRing::AudioRing(size_t capacityFrames, size_t targetFrames, std::chrono::microseconds lateMachineWait)
    : lateMachineWait_(lateMachineWait), ring_(capacityFrames * 2, 0), capacity_(capacityFrames), target_(targetFrames) {
    stats_.smoothedFill = static_cast<double>(targetFrames);
}

void AudioRing::discard(size_t frames) {
    frames = std::min(frames, fill_);
    head_ = (head_ + frames) % capacity_;
    fill_ -= frames;
    heard_ += static_cast<int64_t>(frames);
}

void AudioRing::skip(size_t frames, bool stall) {
    frames = std::min(frames, fill_);
    if (audible_) {
        stats_.skipped += frames;
        if (stall) ++stats_.stalls;
    }
    discard(frames);
}

void AudioRing::push(const int16_t* stereo, size_t frames, bool counted) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pushLocked(stereo, frames, counted);
    }
    pushed_.notify_one();
}

void AudioRing::pushLocked(const int16_t* stereo, size_t frames, bool counted) {
    if (counted && frames) audible_ = true;
    // More than the ring holds: the oldest part could never play.
    if (frames > capacity_) {
        if (audible_) stats_.dropped += frames - capacity_;
        heard_ += static_cast<int64_t>(frames - capacity_);
        stereo += 2 * (frames - capacity_);
        frames = capacity_;
    }
    if (fill_ + frames > capacity_) {
        size_t over = fill_ + frames - capacity_;
        if (audible_) stats_.dropped += over;
        discard(over);
    }
    size_t tail = (head_ + fill_) % capacity_;
    for (size_t done = 0; done < frames;) {
        const size_t run = std::min(frames - done, capacity_ - tail);
        std::memcpy(ring_.data() + 2 * tail, stereo + 2 * done, run * 2 * sizeof(int16_t));
        done += run;
        tail = (tail + run) % capacity_;
    }
    fill_ += frames;
    // Before the music there is only silence: hold it at the target.
    if (!audible_ && fill_ > target_) discard(fill_ - target_);
}

void AudioRing::setClockPpm(int ppm) {
    if (ppm == clockPpm()) return;
    clockPpm_.store(ppm, std::memory_order_relaxed);
    sinceRate_ = 0;
    stats_.clockMinPpm = std::min(stats_.clockMinPpm, static_cast<double>(ppm));
    stats_.clockMaxPpm = std::max(stats_.clockMaxPpm, static_cast<double>(ppm));
}

void AudioRing::steer(size_t pulled) {
    const double fill = static_cast<double>(fill_);
    stats_.smoothedFill += (fill - stats_.smoothedFill) * std::min(1.0, static_cast<double>(pulled) / kFillSmoothing);
    sinceRate_ += static_cast<int64_t>(pulled);
    if (learnUntil_ > 0) {
        // The fill a running start settles at (the pushes come in bursts of
        // their own rhythm) is the one to hold: steering it elsewhere would
        // only move the sound against the picture for nothing.
        learnSum_ += fill;
        ++learnCount_;
        learnUntil_ -= static_cast<int64_t>(pulled);
        if (learnUntil_ <= 0) {
            // A device that took its time to get going (a sound server
            // starting its stream) left more standing than the target asks
            // for: that goes once, or it would be latency for good.  The
            // set point is the fill a pull leaves, and at least half the
            // target (what the machine's next pushes may be late by), or
            // a pull would now and then find the ring dry.
            const double learnt = learnSum_ / static_cast<double>(learnCount_);
            stats_.setPoint = std::clamp(learnt, static_cast<double>(target_) / 2, static_cast<double>(target_));
            if (learnt > stats_.setPoint + kDeadBand) {
                const size_t over = std::min(fill_, static_cast<size_t>(learnt - stats_.setPoint));
                skip(over, false);
                stats_.smoothedFill = learnt - static_cast<double>(over);
            } else {
                stats_.smoothedFill = learnt;
            }
        }
        return;
    }
    // Proportional to the fill's error beyond the dead band, plus its
    // integral: what the two crystals differ by, so the fill settles within
    // the band.  A fill above the set point asks the producer to slow down.
    double beyond = stats_.smoothedFill - stats_.setPoint;
    beyond = beyond > kDeadBand ? beyond - kDeadBand : beyond < -kDeadBand ? beyond + kDeadBand : 0.0;
    const double error = beyond / kFramesPerPpm;
    integral_ = std::clamp(integral_ + error * static_cast<double>(pulled) / (kIntegralSeconds * kAudioRate),
                           -kMaxPpm, kMaxPpm);
    // A short stall of the device (a sound server that missed its turn on a
    // busy host) leaves the fill higher for good, more than the rate could
    // take back in a minute: when even the lowest fill of 200 ms stands
    // 10 ms above the set point, the excess goes.
    lowest_ = std::min(lowest_, fill);
    lowestFor_ += static_cast<int64_t>(pulled);
    if (lowestFor_ >= kAudioRate / 5) {
        if (lowest_ > stats_.setPoint + kAudioRate / 100) {
            const size_t over = static_cast<size_t>(lowest_ - stats_.setPoint);
            skip(over, true);
            stats_.smoothedFill -= static_cast<double>(over);
        }
        lowest_ = 1e18;
        lowestFor_ = 0;
    }
    if (sinceRate_ < kRateHold) return;
    setClockPpm(-static_cast<int>(std::lround(std::clamp(error + integral_, -kMaxPpm, kMaxPpm))));
}

int64_t AudioRing::pull(int16_t* out, size_t frames) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!stats_.playing) {
        if (fill_ < target_) {
            std::memset(out, 0, frames * 2 * sizeof(int16_t));
            return -1;
        }
        stats_.playing = true;
        learnUntil_ = kLearnFrames;
        integral_ = 0;
        learnSum_ = 0;
        learnCount_ = 0;
        setClockPpm(0);
    }
    // The device stopped pulling for a while (its thread held up, a server
    // that stalled): far more than the rate can ever take back stands in the
    // ring.  Sound lost to the stall is lost; the rest plays in time.
    const double hold = stats_.setPoint > 0 ? stats_.setPoint : static_cast<double>(target_);
    if (static_cast<double>(fill_) > hold + kBacklog) {
        skip(fill_ - static_cast<size_t>(hold), true);
    }
    // Short of a block once the music plays: the machine may be a moment
    // behind this thread after the host held both up.
    if (fill_ < frames && audible_) pushed_.wait_for(lock, lateMachineWait_, [&] { return fill_ >= frames; });
    const int64_t first = heard_;
    size_t made = 0;
    while (made < frames && fill_ > 0) {
        const size_t run = std::min({frames - made, fill_, capacity_ - head_});
        std::memcpy(out + 2 * made, ring_.data() + 2 * head_, run * 2 * sizeof(int16_t));
        head_ = (head_ + run) % capacity_;
        fill_ -= run;
        made += run;
    }
    heard_ += static_cast<int64_t>(made);
    if (made < frames) {
        // Ran dry: silence, then wait for the target again.  Before the
        // music nothing is lost by it.
        std::memset(out + 2 * made, 0, (frames - made) * 2 * sizeof(int16_t));
        if (audible_) ++stats_.underruns;
        stats_.playing = false;
        return made ? first : -1;
    }
    steer(frames);
    return first;
}

AudioRing::Stats AudioRing::stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Stats s = stats_;
    s.fill = fill_;
    s.clockPpm = clockPpm();
    return s;
}

// --- files -----------------------------------------------------------------------------

std::string programDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

// --- the window ------------------------------------------------------------------------

namespace {
constexpr size_t kRingFrames = 16384;     // 370 ms: room for any burst
// 29 ms in the ring when the device first pulls: its block, and after the
// pull about as much as the machine's pushes and the device's pulls move
// against each other (each by a few ms).
constexpr size_t kTargetFrames = 1300;
// 11.6 ms per device buffer.  SDL asks a sound server for this much in all:
// with half of it (256) PulseAudio's null sink ran its stream dry every few
// blocks and played 2 100 ppm of silence in between.
constexpr int kDeviceFrames = 512;
constexpr Time kStaleFrame = 25'000'000;  // a frame and a half
}  // namespace

WindowFrontEnd::WindowFrontEnd(Machine& machine, WindowOptions options)
    : machine_(machine), options_(std::move(options)), ring_(kRingFrames, kTargetFrames),
      start_(std::chrono::steady_clock::now()) {}

WindowFrontEnd::~WindowFrontEnd() { closeAll(); }

double WindowFrontEnd::wallSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool WindowFrontEnd::displayAvailable() {
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // SDL would fall back to an off-screen driver, which shows nothing to
    // anyone: without a display server (or a driver asked for by name)
    // there is no window to open.
    bool forced = set("SDL_VIDEODRIVER");
    if (!forced && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
    if (std::string why; !sdl::load(&why)) {
        std::fprintf(stderr, "velmorak: %s\n", why.c_str());
        return false;
    }
    // A display server that is busy starting up may refuse the first
    // connection: try a few times before falling back to a capture.
    bool up = false;
    for (int attempt = 0; attempt < 5 && !up; ++attempt) {
        if (attempt) SDL_Delay(200);
        up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    if (!up) {
        std::fprintf(stderr, "velmorak: cannot open the display: %s\n", SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    bool ok = SDL_GetNumVideoDisplays() > 0 && (forced || !invisible);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

bool WindowFrontEnd::open(std::string& error) {
    if (!sdl::load(&error)) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("no window: ") + SDL_GetError();
        return false;
    }
    sdlVideo_ = true;
    int scale = options_.scale;
    if (scale <= 0) {
        SDL_DisplayMode mode;
        scale = SDL_GetDesktopDisplayMode(0, &mode) == 0 ? defaultScale(mode.w, mode.h, width_, height_) : 2;
    }
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("VELMORAK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width_ * scale, height_ * scale, flags);
    if (!window_) {
        error = std::string("no window: ") + SDL_GetError();
        closeAll();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, width_ / 2, height_ / 2);
    presenter_ = std::make_unique<Presenter>(width_, height_);
    if (!presenter_->open(window_, error)) {
        closeAll();
        return false;
    }
    picture_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3, 0);

    if (options_.sound) {
        // SDL's audio thread asks for real-time scheduling (directly, or
        // through the desktop's real-time broker), as sound servers and
        // players do: a busy host must not starve the device's pulls.
        SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
        // SDL asks PulseAudio for a stream buffer of one device block, so
        // each refill races the server's next read (a few ms); two blocks
        // leave a whole block's time for it.  A user's own setting stands.
        setenv("PULSE_LATENCY_MSEC", "23", 0);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            std::fprintf(stderr, "velmorak: no sound: %s\n", SDL_GetError());
        } else {
            sdlAudio_ = true;
            SDL_AudioSpec want{}, have{};
            want.freq = kAudioRate;
            want.format = AUDIO_S16SYS;
            want.channels = 2;
            want.samples = kDeviceFrames;
            want.callback = &WindowFrontEnd::audioCallback;
            want.userdata = this;
            // SDL converts if the device wants something else.
            audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!audioDevice_) {
                std::fprintf(stderr, "velmorak: no sound: %s\n", SDL_GetError());
            } else {
                deviceFrames_ = have.samples;
                SDL_PauseAudioDevice(audioDevice_, 0);  // plays silence until the ring is primed
                // A sound server may take a moment to start the stream (it
                // asks for a block or two, then nothing for a while): the
                // show starts once the device plays steadily, or the card's
                // first sounds would stand in the ring as lasting latency.
                for (int waited = 0; waited < 3000 && pulls_.load() < 16; ++waited) SDL_Delay(1);
            }
        }
    }
    return true;
}

void WindowFrontEnd::closeAll() {
    if (audioDevice_) {
        SDL_CloseAudioDevice(audioDevice_);
        audioDevice_ = 0;
    }
    if (sdlAudio_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        sdlAudio_ = false;
    }
    presenter_.reset();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (sdlVideo_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        sdlVideo_ = false;
    }
}

void WindowFrontEnd::audioCallback(void* self, Uint8* stream, int len) {
    auto* w = static_cast<WindowFrontEnd*>(self);
    w->pullAudio(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
}

void WindowFrontEnd::pullAudio(int16_t* out, size_t frames) {
    if (pulls_.fetch_add(1, std::memory_order_relaxed) == 0) {
        // The callback only copies, in well under a millisecond: it may run
        // ahead of every other thread of the host where the system lets us,
        // as a sound server's own threads do.  A sound server refills its
        // stream from this thread and gives it a few milliseconds at most;
        // a nice level alone was not enough on a busy host.
        sched_param realtime{};
        realtime.sched_priority = 5;
        if (pthread_setschedparam(pthread_self(), SCHED_RR, &realtime) != 0)
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), -11);
    }
    const int64_t first = ring_.pull(out, frames);
    if (first < 0 || !measuring_.load(std::memory_order_relaxed)) return;
    // This block starts playing once the device's current block is out.
    const Time heard = wallNs() + static_cast<Time>(deviceFrames_) * kNsPerSecond / kAudioRate;
    std::lock_guard<std::mutex> lock(timingMutex_);
    while (due_.size() > 1 && due_.front().end <= first) due_.pop_front();
    if (due_.empty()) return;
    const Time due = due_.front().wall - (due_.front().end - first) * kNsPerSecond / kAudioRate;
    const double latency = static_cast<double>(heard - due) / 1e6;
    latencySmoothed_ = latencyCount_ ? latencySmoothed_ + (latency - latencySmoothed_) / 64.0 : latency;
    latencySum_ += latency;
    latencyMax_ = std::max(latencyMax_, latency);
    ++latencyCount_;
}

Time WindowFrontEnd::wallNs() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

void WindowFrontEnd::onAudio(const int16_t* stereo, size_t frames) {
    if (!audioDevice_ || frames == 0) return;
    // The silence before the music (the machine's start, the loading, a
    // card's faint click when it is set up) may be cut to hold the fill:
    // that is no drop, and no latency to speak of.
    size_t silent = 0;
    if (!heardSound_) {
        constexpr int kInaudible = 32;  // -60 dBFS
        while (silent < frames && std::abs(stereo[2 * silent]) <= kInaudible &&
               std::abs(stereo[2 * silent + 1]) <= kInaudible)
            ++silent;
        if (silent < frames) heardSound_ = true;
    }
    {
        // The last of these frames was due when the machine's clock read the
        // time of the next one (late runs of the PC excluded: that is the
        // show running late, not the sound).
        std::lock_guard<std::mutex> lock(timingMutex_);
        pushed_ += static_cast<int64_t>(frames);
        due_.push_back({pushed_, machine_.wallClockAt(outputSampleTime(machine_.audioSamplesOut()))});
        if (due_.size() > 4096) due_.pop_front();
    }
    if (silent) ring_.push(stereo, silent, false);
    ring_.push(stereo + 2 * silent, frames - silent);
    if (heardSound_) measuring_.store(true, std::memory_order_relaxed);
}

bool WindowFrontEnd::wantsPicture(const VideoFrame& frame) const {
    return !(machine_.realTime() && machine_.now() - frame.time > kStaleFrame);
}

void WindowFrontEnd::onFrame(const VideoFrame& frame) {
    if (!window_) return;
    if (frame.width != width_ || frame.height != height_) return;
    // Most frames repeat the one before (the show draws at its own pace):
    // one that changes nothing on screen is not presented again.
    // One the VGA did not scan out again is the one already held.
    const bool held = havePicture_ && frame.pictureId != 0 && frame.pictureId == pictureId_;
    if (frame.rgb && !held && (!havePicture_ || std::memcmp(picture_.data(), frame.rgb, picture_.size()) != 0)) {
        std::memcpy(picture_.data(), frame.rgb, picture_.size());
        havePicture_ = true;
        unshown_ = true;
    }
    if (frame.rgb) pictureId_ = frame.pictureId;
    hasStep_ = frame.hasStep;
    if (frame.hasStep) step_ = frame.step;
    if (!shown_ && havePicture_) {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
        shown_ = true;
    }
    double now = wallSeconds();
    if (fpsWindowFrames_ == 0) fpsWindowStart_ = now;
    ++fpsWindowFrames_;
    if (now - fpsWindowStart_ >= 1.0) {
        fps_ = static_cast<double>(fpsWindowFrames_ - 1) / (now - fpsWindowStart_);
        fpsWindowFrames_ = 1;
        fpsWindowStart_ = now;
    }
    poll();
    holdWhilePaused();
    // After a stall the VGA hands over every frame it owes at once: show
    // only the newest, or a synchronised present per frame would never
    // catch up.
    if (!frame.rgb || !wantsPicture(frame)) return;
    ++framesShown_;
    const bool noting = !note_.empty() && wallSeconds() < noteUntil_;
    if (unshown_ || overlay_ || noting || drawnOver_ || !presenter_->upToDate()) present();
}

void WindowFrontEnd::present() {
    if (!presenter_ || !havePicture_) return;
    const uint8_t* src = picture_.data();
    double now = wallSeconds();
    bool noting = !note_.empty() && now < noteUntil_;
    drawnOver_ = overlay_ || noting;
    unshown_ = false;
    if (overlay_ || noting) {
        display_ = picture_;
        RgbImage image{width_, height_, display_.data()};
        if (overlay_) {
            std::vector<std::string> lines;
            char buf[64];
            if (hasStep_) {
                std::snprintf(buf, sizeof buf, "ORDER %u  ROW %d", step_.order, step_.row);
                lines.emplace_back(buf);
                lines.emplace_back(std::string("SCENE ") + (step_.effect ? step_.effect : "none"));
                std::snprintf(buf, sizeof buf, "TICKS %d", step_.ticks);
                lines.emplace_back(buf);
            } else {
                lines.emplace_back("NO STEP YET");
            }
            std::snprintf(buf, sizeof buf, "%.1f FPS", fps_);
            lines.emplace_back(buf);
            if (audioDevice_) {
                std::lock_guard<std::mutex> lock(timingMutex_);
                std::snprintf(buf, sizeof buf, "AUDIO %.0f MS", latencySmoothed_);
                lines.emplace_back(buf);
            }
            drawPanel(image, 4, 4, lines);
        }
        if (noting) drawPanel(image, 4, height_ - kLineHeight - 8, {note_});
        src = display_.data();
    }
    presenter_->present(src);
    ++framesPresented_;
}

void WindowFrontEnd::poll() {
    if (!window_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void WindowFrontEnd::holdWhilePaused() {
    if (!viewerPaused_ || !viewerPaused_()) return;
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
    present();
    while (window_ && viewerPaused_()) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        handle(e);
        // Esc (or closing the window) is for the show: it plays on to see it.
        const bool leave = e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE);
        if (leave && viewerPaused_() && viewerHandler_) viewerHandler_(HostAction::Pause);
    }
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 0);
    // The emulated clock goes on from where it stopped, not from the wall.
    if (machine_.realTime()) machine_.setRealTime(true);
}

void WindowFrontEnd::note(const std::string& text) {
    note_ = text;
    noteUntil_ = wallSeconds() + 3.0;
}

void WindowFrontEnd::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        machine_.pushKey(27);  // the close button is Esc
        break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            if (presenter_) presenter_->invalidate();
            present();
        }
        break;
    case SDL_KEYDOWN: {
        SDL_Keycode sym = e.key.keysym.sym;
        uint16_t mod = e.key.keysym.mod;
        switch (hostActionFor(sym, mod)) {
        case HostAction::ToggleFullscreen:
            if (!e.key.repeat) toggleFullscreen();
            return;
        case HostAction::ToggleOverlay:
            if (!e.key.repeat) toggleOverlay();
            return;
        case HostAction::Screenshot:
            if (!e.key.repeat) {
                std::string error;
                std::string path = saveScreenshot(error);
                if (path.empty()) {
                    std::fprintf(stderr, "velmorak: screenshot failed: %s\n", error.c_str());
                    screenshotFailed_ = true;
                    note("SCREENSHOT FAILED");
                } else {
                    std::fprintf(stderr, "velmorak: screenshot saved to %s\n", path.c_str());
                    note("SAVED " + std::filesystem::path(path).filename().string());
                }
            }
            return;
        case HostAction::Pause:
        case HostAction::NextOrder:
        case HostAction::PreviousOrder:
        case HostAction::Restart:
            if (!e.key.repeat && viewerHandler_) viewerHandler_(hostActionFor(sym, mod));
            return;
        case HostAction::None:
            break;
        }
        if (auto k = dosKeyFor(sym, mod)) machine_.pushKey(k->ascii, k->scan);
        break;
    }
    case SDL_TEXTINPUT:
        // Ctrl and Alt combinations were delivered from the key itself.
        if (SDL_GetModState() & (KMOD_CTRL | KMOD_LALT)) break;
        for (const char* p = e.text.text; *p; ++p) {
            if (*p == ' ' && !(SDL_GetModState() & (KMOD_SHIFT | KMOD_GUI))) continue;  // Space is the host's pause
            char one[2] = {*p, '\0'};
            if (auto k = dosKeyForText(one)) machine_.pushKey(k->ascii, k->scan);
        }
        break;
    default:
        break;
    }
}

bool WindowFrontEnd::fullscreen() const {
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN);
}

void WindowFrontEnd::toggleFullscreen() {
    if (!window_) return;
    SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (presenter_) presenter_->invalidate();
    present();
}

std::string WindowFrontEnd::saveScreenshot(std::string& error) {
    if (!havePicture_) {
        error = "no picture yet";
        return {};
    }
    std::string dir = options_.screenshotDir.empty() ? programDirectory() : options_.screenshotDir;
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "velmorak-%04d.png", n);
        std::filesystem::path p = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (std::filesystem::exists(p, ec)) continue;
        if (!writePng(p.string(), width_, height_, picture_.data(), error)) return {};
        return p.string();
    }
    error = "too many screenshots in " + dir;
    return {};
}

WindowFrontEnd::Stats WindowFrontEnd::stats() const {
    Stats s;
    s.framesPerSecond = fps_;
    s.framesShown = framesShown_;
    s.framesPresented = framesPresented_;
    s.audio = ring_.stats();
    std::lock_guard<std::mutex> lock(timingMutex_);
    s.latencyMs = latencySmoothed_;
    s.latencyMeanMs = latencyCount_ ? latencySum_ / static_cast<double>(latencyCount_) : 0;
    s.latencyMaxMs = latencyMax_;
    s.lateMs = static_cast<double>(machine_.lateBy()) / 1e6;
    return s;
}

void WindowFrontEnd::onExit(int code) {
    (void)code;
    if (options_.printStats) {
        Stats s = stats();
        if (presenter_)
            std::fprintf(stderr, "velmorak: window picture: %llu presents for %llu frames; %s\n",
                         static_cast<unsigned long long>(s.framesPresented),
                         static_cast<unsigned long long>(s.framesShown), presenter_->description().c_str());
        if (!audioDevice_) {
            std::fprintf(stderr, "velmorak: window: %llu frames, %.1f frames/s; no sound device\n",
                         static_cast<unsigned long long>(s.framesShown), s.framesPerSecond);
            closeAll();
            return;
        }
        std::fprintf(stderr,
                     "velmorak: window: %llu frames, %.1f frames/s; audio latency %.1f ms mean, %.1f ms max; "
                     "%llu under-runs, %llu device stalls (%llu frames skipped), %llu frames dropped; "
                     "PC clock %+.0f to %+.0f ppm to follow the device, %.1f ms held at %.1f; the show ran late by %.1f ms\n",
                     static_cast<unsigned long long>(s.framesShown), s.framesPerSecond, s.latencyMeanMs,
                     s.latencyMaxMs, static_cast<unsigned long long>(s.audio.underruns),
                     static_cast<unsigned long long>(s.audio.stalls), static_cast<unsigned long long>(s.audio.skipped),
                     static_cast<unsigned long long>(s.audio.dropped), s.audio.clockMinPpm, s.audio.clockMaxPpm,
                     s.audio.smoothedFill * 1000.0 / kAudioRate, s.audio.setPoint * 1000.0 / kAudioRate, s.lateMs);
    }
    closeAll();
}

}  // namespace host
