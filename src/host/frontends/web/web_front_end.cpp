#include "host/frontends/web/web_front_end.h"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "host/frontends/overlay.h"

// The page's side of the bridge lives on the module object (page/velmorak.js).
// clang-format off
EM_JS(void, vm_frame, (const uint8_t* rgb, int width, int height, double number, double timeMs, int order,
                       int row, const char* effect, int ticks, int hasStep), {
    Module.vm.frame(rgb, width, height, number, timeMs, order, row, UTF8ToString(effect), ticks, hasStep);
});
EM_JS(void, vm_audio, (const int16_t* stereo, int frames), { Module.vm.audio(stereo, frames); });
EM_JS(double, vm_ahead, (), { return Module.vm.ahead(); });
EM_JS(int, vm_next_action, (), { return Module.vm.nextAction(); });
EM_JS(int, vm_next_key, (), { return Module.vm.nextKey(); });
EM_JS(void, vm_paused, (int paused), { Module.vm.paused(paused); });
EM_JS(void, vm_exit, (int code), { Module.vm.exit(code); });
EM_JS(void, vm_restart, (double fromSeconds, int order), { Module.vm.restart(fromSeconds, order); });
EM_JS(double, vm_snapshot_due, (double timeMs), { return Module.vm.snapshotDue(timeMs); });
// A turn of the page's event loop without a timer: a timer that a timer
// started waits at least 4 ms in browsers, lost on every yield of a run that
// does not wait (a jump back's unseen stretch, the test mode).
EM_ASYNC_JS(void, vm_yield, (), { await Module.vm.yieldToPage(); });
// The page copies the run's memory while the run is suspended here.  This run
// comes back with -1; a run restored from the copy comes back here with the
// show time it is to seek to.
EM_ASYNC_JS(double, vm_snapshot, (double timeMs), { return await Module.vm.snapshotPoint(timeMs); });
// clang-format on

namespace host {

namespace {
// Page actions, as page/page.js numbers them; 1000 + N: to order N; 2000 + N:
// to order N by a new run (the page has a copy of the show past this run's
// point, and knows where N starts).
enum PageAction {
    kNone = 0, kPause = 1, kNext = 2, kPrevious = 3, kRestart = 4, kOverlay = 5, kToOrder = 1000, kNewRunAtOrder = 2000
};

[[noreturn]] void restartAt(const ViewerControls::RestartRequest& request) {
    // The page starts a fresh run (or one restored from a snapshot) and
    // drops this one.
    vm_restart(request.fromSeconds, request.order);
    emscripten_force_exit(0);
    for (;;) emscripten_sleep(1000);
}
}  // namespace

WebFrontEnd::WebFrontEnd(Machine& machine, bool paced) : machine_(machine), paced_(paced) {
    lastYield_ = emscripten_get_now();
}

void WebFrontEnd::yieldNow() {
    vm_yield();
    lastYield_ = emscripten_get_now();
}

bool WebFrontEnd::pollPage() {
    bool keys = false;
    for (int key; (key = vm_next_key()) >= 0;) {
        machine_.pushKey(key & 0xFF, key >> 8);
        keys = true;
        // A key for the show (Esc) while paused: it plays on to see it.
        if (controls_ && controls_->paused()) {
            controls_->setPaused(false);
            vm_paused(0);
        }
    }
    for (int action; (action = vm_next_action()) != kNone;) {
        if (action == kOverlay) {
            overlay_ = !overlay_;
            continue;
        }
        if (!controls_) continue;
        std::optional<ViewerControls::RestartRequest> restart;
        if (action >= kNewRunAtOrder) {
            restart = ViewerControls::RestartRequest{0, action - kNewRunAtOrder};
        } else if (action >= kToOrder) {
            restart = controls_->jumpToOrder(action - kToOrder);
        } else {
            ViewerAction a = action == kPause      ? ViewerAction::TogglePause
                             : action == kNext     ? ViewerAction::NextOrder
                             : action == kPrevious ? ViewerAction::PreviousOrder
                             : action == kRestart  ? ViewerAction::Restart
                                                   : ViewerAction::None;
            restart = controls_->apply(a);
        }
        if (restart) restartAt(*restart);
        vm_paused(controls_->paused());
    }
    // A machine that runs without waiting (skipping, test mode) still lets
    // the page draw and take input now and then.
    if (emscripten_get_now() - lastYield_ > 50) yieldNow();
    maybeSnapshot();
    return keys;
}

void WebFrontEnd::maybeSnapshot() {
    // The page is asked once per stretch of show time, not on every poll.
    const double timeMs = static_cast<double>(machine_.now()) / 1e6;
    if (timeMs < snapshotDueMs_) return;
    snapshotDueMs_ = vm_snapshot_due(timeMs);
    if (snapshotDueMs_ > timeMs) return;
    const double seekSeconds = vm_snapshot(timeMs);
    lastYield_ = emscripten_get_now();
    if (seekSeconds < 0) return;
    // This is a copy: a fresh run as far as the viewer can tell.
    overlay_ = false;
    if (onRestored_) onRestored_(static_cast<Time>(std::llround(seekSeconds * 1e9)));
}

void WebFrontEnd::onFrame(const VideoFrame& frame) {
    const size_t pixels = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    const uint8_t* rgb = frame.rgb;
    if (overlay_ && frame.hasStep) {
        rgb_.assign(frame.rgb, frame.rgb + pixels * 3);
        RgbImage image{frame.width, frame.height, rgb_.data()};
        char time[32];
        std::snprintf(time, sizeof time, "%.2f S", static_cast<double>(frame.time) / kNsPerSecond);
        drawPanel(image, 4, 4,
                  {"ORDER " + std::to_string(frame.step.order) + "  ROW " + std::to_string(frame.step.row),
                   std::string("SCENE ") + frame.step.effect, "TICKS " + std::to_string(frame.step.ticks),
                   std::string("TIME ") + time});
        rgb = rgb_.data();
    }
    vm_frame(rgb, frame.width, frame.height, static_cast<double>(frame.number),
             static_cast<double>(frame.time) / 1e6, frame.hasStep ? static_cast<int>(frame.step.order) : -1,
             frame.hasStep ? frame.step.row : -1, frame.hasStep ? frame.step.effect : "", frame.step.ticks,
             frame.hasStep ? 1 : 0);
    if (paced_) pace();
}

void WebFrontEnd::pace() {
    for (;;) {
        pollPage();
        const bool paused = controls_ && controls_->paused();
        const double ahead = vm_ahead();
        if (!paused && ahead <= kLeadFrames) break;
        // One wake-up per frame: sleep until the clock should have caught up.
        const double ms = paused ? 50.0 : (ahead - kLeadFrames) * 1000.0 / kAudioRate;
        emscripten_sleep(static_cast<unsigned>(ms < 1.0 ? 1.0 : ms));
        lastYield_ = emscripten_get_now();
    }
}

void WebFrontEnd::onAudio(const int16_t* stereo, size_t frames) {
    vm_audio(stereo, static_cast<int>(frames));
}

void WebFrontEnd::onExit(int code) { vm_exit(code); }

}  // namespace host
