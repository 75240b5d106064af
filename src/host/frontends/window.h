// The window front end: the emulated picture in an SDL2 window, scaled by a
// whole factor with black bars, sound through an SDL2 audio device, keys from
// the keyboard into the emulated PC's console.
//
// Runs on the emulation thread: the machine calls onFrame/onAudio from inside
// its clock, and onFrame pumps the window's events.  Only the audio callback
// runs on SDL's thread; it meets the emulation thread in AudioRing.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/machine/machine.h"

namespace host {

class Presenter;

// --- picture geometry --------------------------------------------------------

// Where the picture goes in an output area: the largest whole factor of the
// source that fits, centred; the rest stays black.  An area too small for
// factor 1 gets the largest fit with the source's aspect (scale 0 then).
struct Viewport {
    int x = 0, y = 0, w = 0, h = 0;
    int scale = 0;
};
Viewport fitViewport(int outW, int outH, int srcW = 320, int srcH = 240);

// The window's whole factor when none is asked for: the largest that leaves
// a fifth of the desktop free, at least 1.
int defaultScale(int desktopW, int desktopH, int srcW = 320, int srcH = 240);

// --- keys ----------------------------------------------------------------------

// A key as a DOS program reads it: ascii, or 0 then the scan code.
struct DosKey {
    int ascii = 0;
    int scan = 0;
    bool operator==(const DosKey&) const = default;
};
// Keys without text of their own (Esc, Enter, Backspace, Tab, function and
// cursor keys, Ctrl+letter).  Printable characters come from text input
// (dosKeyForText), which follows the keyboard layout.
std::optional<DosKey> dosKeyFor(SDL_Keycode sym, uint16_t mod);
// One character of SDL text input; only printable ASCII reaches the PC.
std::optional<DosKey> dosKeyForText(const char* utf8);

// Keys the host keeps for itself; they never reach the show.
// Space, Right, Left and Home are the viewer's controls (pause, next and
// previous order, restart), the same as in the browser page.
enum class HostAction { None, ToggleOverlay, Screenshot, ToggleFullscreen, Pause, NextOrder, PreviousOrder, Restart };
HostAction hostActionFor(SDL_Keycode sym, uint16_t mod);

// --- sound ------------------------------------------------------------------------

// The way from the emulation thread to the audio device.  The producer pushes
// stereo frames as the machine makes them; the device pulls fixed blocks by
// its own crystal.  Every frame plays exactly as made, once, in order:
//  - playback starts (and restarts after an under-run) once the fill reaches
//    `target`; the fill it then settles at over its first two seconds,
//    held between half the target and the target, becomes the set point;
//  - the two clocks (wall clock behind the machine, crystal of the sound
//    device) differ by a little: the ring asks the producer to run a few
//    hundred ppm at most faster or slower (clockPpm) to hold the fill at the
//    set point, so the emulated PC keeps the device's time as a PC keeps its
//    sound card's;
//  - a push that does not fit the ring is lost sound (counted as dropped),
//    except the silence before the music, which is cut to the target;
//  - a device that stopped pulling for a while has played silence in the
//    meantime: what it left standing in the ring beyond the set point (at
//    once beyond 46 ms, or when for 200 ms the fill never came within 10 ms
//    of it) is skipped (counted), so the sound stays in time with the picture.
class AudioRing {
public:
    // The machine and the device's thread held up together by the host: the
    // device's thread, back first, finds the ring short while the machine
    // is still catching up.  A pull waits this long for the rest of its
    // block before the ring counts as run dry.
    static constexpr std::chrono::microseconds kLateMachineWait{5000};

    AudioRing(size_t capacityFrames, size_t targetFrames,
              std::chrono::microseconds lateMachineWait = kLateMachineWait);
    AudioRing(const AudioRing&) = delete;
    AudioRing& operator=(const AudioRing&) = delete;

    // `counted` false: silence before the music, which may be cut to the
    // target and whose running dry is no under-run.
    void push(const int16_t* stereo, size_t frames, bool counted = true);
    // Fills all `frames` of `out` (silence where there is nothing to play).
    // Returns the index of the source frame heard first, or -1 for silence.
    int64_t pull(int16_t* out, size_t frames);
    // How much faster than now the producer should make its frames (ppm);
    // read from the producer's thread.
    int clockPpm() const { return clockPpm_.load(std::memory_order_relaxed); }

    struct Stats {
        uint64_t underruns = 0;  // pulls that ran dry after the music began
        uint64_t dropped = 0;    // frames of sound that did not fit the ring
        uint64_t stalls = 0;     // times the device stopped pulling so long that sound stood far too long
        uint64_t skipped = 0;    // frames of sound left out after those stalls
        double clockPpm = 0;     // how much faster the producer is asked to run now
        double clockMinPpm = 0, clockMaxPpm = 0;
        double smoothedFill = 0;
        double setPoint = 0;     // 0 until learnt
        size_t fill = 0;
        bool playing = false;
    };
    Stats stats() const;
    size_t target() const { return target_; }

    // Beyond the set point by this much (46 ms, well past the swing of a
    // sound server's bursty pulls: a device that stalled and played
    // silence meanwhile), the excess goes.
    static constexpr double kBacklog = 2048;
    // The most the producer's rate moves off its own clock.
    static constexpr double kMaxPpm = 500;
    // Within this much of the set point (3 ms) the fill is left alone: the
    // pushes and the device's blocks make it swing by about that, and
    // steering after the swing would only move the sound against the
    // picture.  Both ends share one clock on most hosts, so the rate then
    // stays where it is.
    static constexpr double kDeadBand = 132;
    // The fill error beyond that band that asks for 1 ppm: a millisecond
    // (44.1 frames) asks for 50 ppm, which takes it back in about 20 s.
    static constexpr double kFramesPerPpm = 0.882;
    // And the integral's time: a steady error of 1 ppm adds 1 ppm in 30 s.
    static constexpr double kIntegralSeconds = 30;

private:
    void setClockPpm(int ppm);
    void steer(size_t pulled);
    void discard(size_t frames);
    void skip(size_t frames, bool stall);  // discard, counted as sound left out
    void pushLocked(const int16_t* stereo, size_t frames, bool counted);

    mutable std::mutex mutex_;
    std::condition_variable pushed_;
    std::chrono::microseconds lateMachineWait_;
    std::vector<int16_t> ring_;
    size_t capacity_, target_;
    size_t head_ = 0, fill_ = 0;   // in frames
    bool audible_ = false;         // sound (not the silence before it) has come in
    int64_t heard_ = 0;            // the source index of the next frame played
    std::atomic<int> clockPpm_{0};
    int64_t learnUntil_ = 0;       // output frames left before the set point is fixed
    double learnSum_ = 0;
    int64_t learnCount_ = 0;
    int64_t sinceRate_ = 0;        // output frames since the rate last changed
    double integral_ = 0;          // ppm
    double lowest_ = 1e18;         // the lowest fill of the last 200 ms
    int64_t lowestFor_ = 0;
    Stats stats_;
};

// --- the window ----------------------------------------------------------------------

struct WindowOptions {
    int scale = 0;             // 0: defaultScale of the desktop
    bool fullscreen = false;
    bool sound = true;
    bool printStats = false;   // one line of figures at the end
    std::string screenshotDir; // empty: beside the program
};

class WindowFrontEnd : public FrontEnd {
public:
    WindowFrontEnd(Machine& machine, WindowOptions options);
    ~WindowFrontEnd() override;
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    // Whether SDL can show a window here (a display is reachable).
    static bool displayAvailable();

    // The window (hidden until the first frame) and the audio device.  A
    // missing audio device is a warning; no window is an error.
    bool open(std::string& error);

    // Handle window and key events; redraw after expose or resize.
    void poll();

    void onFrame(const VideoFrame& frame) override;
    // Not a frame that is too late to show (see onFrame).
    bool wantsPicture(const VideoFrame& frame) const override;
    void onAudio(const int16_t* stereo, size_t frames) override;
    void onExit(int code) override;
    // An F12 picture could not be written.
    bool failed() const override { return screenshotFailed_; }
    // The sound device's crystal paces the PC while it plays.
    int clockPpm() const override { return audioDevice_ ? ring_.clockPpm() : 0; }

    void toggleFullscreen();
    void toggleOverlay() { overlay_ = !overlay_; }

    // The viewer's controls (pause, jumps, restart) go to `handler`; while
    // `paused` says so, onFrame holds the machine with the sound stopped,
    // taking events and redrawing.
    void setViewerControls(std::function<void(HostAction)> handler, std::function<bool()> paused) {
        viewerHandler_ = std::move(handler);
        viewerPaused_ = std::move(paused);
    }
    bool fullscreen() const;
    SDL_Window* sdlWindow() const { return window_; }
    // Saves the picture last shown (without the overlay); returns the path
    // or an empty string with `error` set.
    std::string saveScreenshot(std::string& error);

    struct Stats {
        double framesPerSecond = 0;     // presented, over the last second
        uint64_t framesShown = 0;
        uint64_t framesPresented = 0;   // put on screen (a frame like the one before is not)
        double latencyMs = 0;           // card to speaker, smoothed
        double latencyMeanMs = 0, latencyMaxMs = 0;  // once the music has begun
        double lateMs = 0;              // how far the PC has run late behind the wall clock
        AudioRing::Stats audio;
    };
    Stats stats() const;

private:
    static void audioCallback(void* self, Uint8* stream, int len);
    void pullAudio(int16_t* out, size_t frames);
    void handle(const SDL_Event& event);
    void holdWhilePaused();
    void present();
    void closeAll();
    void note(const std::string& text);
    double wallSeconds() const;
    static Time wallNs();  // the steady clock, as the machine reads it

    Machine& machine_;
    WindowOptions options_;
    bool sdlVideo_ = false, sdlAudio_ = false;
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    SDL_AudioDeviceID audioDevice_ = 0;
    int deviceFrames_ = 0;           // frames per device buffer
    bool shown_ = false;

    std::vector<uint8_t> picture_;   // the emulated frame as last received
    std::vector<uint8_t> display_;   // picture_ with what the host draws over it
    int width_ = 320, height_ = 240;
    bool havePicture_ = false;
    uint64_t pictureId_ = 0;       // the VGA's scan-out that picture_ holds
    bool unshown_ = false;           // picture_ is not what the screen shows yet
    bool drawnOver_ = false;         // the picture on screen has the overlay or a note on it
    bool screenshotFailed_ = false;
    bool overlay_ = false;
    std::function<void(HostAction)> viewerHandler_;
    std::function<bool()> viewerPaused_;
    pc::StepReport step_;
    bool hasStep_ = false;
    std::string note_;
    double noteUntil_ = 0;

    AudioRing ring_;
    std::chrono::steady_clock::time_point start_;
    // Audio timing: when each push's last frame was due by the machine's
    // clock (steady-clock ns), so the callback can tell how late it plays.
    mutable std::mutex timingMutex_;
    struct Due { int64_t end; Time wall; };
    std::deque<Due> due_;
    int64_t pushed_ = 0;
    bool heardSound_ = false;        // a sample other than silence has been pushed
    std::atomic<bool> measuring_{false};
    std::atomic<uint64_t> pulls_{0};
    double latencySmoothed_ = 0, latencySum_ = 0, latencyMax_ = 0;
    uint64_t latencyCount_ = 0;

    // Frame rate over the last second.
    double fpsWindowStart_ = 0;
    uint64_t fpsWindowFrames_ = 0;
    double fps_ = 0;
    uint64_t framesShown_ = 0;
    uint64_t framesPresented_ = 0;
};

// The directory holding the running program (for screenshots).
std::string programDirectory();

}  // namespace host
