// The browser page as the emulated PC's front end (web build only).
//
// The machine runs in virtual time on the page's main thread.  Each displayed
// frame goes to the page with the sound that leads up to it; then the machine
// waits, yielding to the browser (Asyncify), until the sound it has made is no
// more than a short stretch ahead of what the page's audio clock has played.
// So the audio clock paces the show, and a paced run makes exactly the frames
// and sound of a headless run.
//
// In test mode (--headless) nothing waits: the page gets every frame and all
// of the sound as fast as the machine makes them, to compare with the native
// build's output.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "host/frontends/viewer_controls.h"
#include "host/machine/machine.h"

namespace host {

class WebFrontEnd : public FrontEnd {
public:
    WebFrontEnd(Machine& machine, bool paced);

    // The controls sit in front of this front end; it asks them for pause and
    // hands them the page's buttons and keys.
    void setControls(ViewerControls* controls) { controls_ = controls; }
    // Called in a run restored from a snapshot, with the show time to seek
    // to: from there on the run must look like a fresh one started there.
    void onRestored(std::function<void(Time seekTo)> callback) { onRestored_ = std::move(callback); }

    void onFrame(const VideoFrame& frame) override;
    void onAudio(const int16_t* stereo, size_t frames) override;
    void onExit(int code) override;

    // Keys and actions from the page; also called while skipping (no frames
    // reach this front end then).  Whether a key went to the PC.
    bool pollPage();

    // Stereo frames the machine may run ahead of the page's audio clock.
    static constexpr int kLeadFrames = 768;  // 17 ms

private:
    void pace();
    void yieldNow();
    // Now and then the page keeps a copy of the whole run (its memory), to
    // jump back to without running the show again from its start.
    void maybeSnapshot();

    Machine& machine_;
    bool paced_;
    ViewerControls* controls_ = nullptr;
    bool overlay_ = false;
    std::vector<uint8_t> rgb_;
    double lastYield_ = 0;
    std::function<void(Time)> onRestored_;
    double snapshotDueMs_ = 0;  // show time at which to offer the page the next copy
};

}  // namespace host
