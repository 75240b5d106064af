// The front end the host options ask for, put together: the window (wall
// clock), a capture (virtual time), or neither (headless); the file outputs
// ride along, and --from holds all of them back until its time.
#pragma once

#include <memory>
#include <string>

#include "host/frontends/capture.h"
#include "host/frontends/from_gate.h"
#include "host/machine/machine.h"
#include "host/options.h"
#include "host/frontends/outputs.h"
#include "host/frontends/viewer_controls.h"
#include "host/frontends/window.h"

namespace host {

enum class FrontEndKind { Headless, Window, Capture };

// Which front end runs: --capture wins, then --headless; otherwise the window
// when a display is there, and a capture of the whole show when not.
FrontEndKind chooseFrontEnd(const HostOptions& options, bool displayAvailable);

// Starts this program afresh with the same arguments, unseen up to the first
// frame of `order` (--from-order; 0 or less: from the start); returns only if
// it cannot.
void restartProgram(int order);

// The capture file when none was named (no display).
constexpr const char* kDefaultCapture = "velmorak.mkv";

class FrontEnds {
public:
    // Sets up the chosen front end next to the file outputs in `outputs` and
    // sets the machine's clock.  False with a one-line reason when something
    // is missing (exit 2 before the show starts).
    bool setUp(Machine& machine, const HostOptions& options, CompositeFrontEnd& outputs, std::string& error);

    // What the machine feeds.
    FrontEnd* top() { return top_; }
    FrontEndKind kind() const { return kind_; }

private:
    FrontEndKind kind_ = FrontEndKind::Headless;
    std::unique_ptr<WindowFrontEnd> window_;
    std::unique_ptr<CaptureFrontEnd> capture_;
    std::unique_ptr<FromGate> gate_;
    std::unique_ptr<ViewerControls> controls_;  // the window's pause, jumps, restart
    FrontEnd* top_ = nullptr;
};

}  // namespace host
