/*
 * Picks the front end from the host options and wires it to the machine: a capture (settings and
 * encoder program checked, picture source and stop key hooked to the machine), a window, or
 * nothing when headless, each added borrowed to the caller's composite of file outputs. When a
 * start point is asked for, a FromGate wraps that composite and becomes the top; with a window,
 * ViewerControls then wrap whatever is top. top_ is what the machine must feed, so setUp has to
 * succeed before the machine runs. restartProgram starts the running binary again with its own
 * command line, its start-point flags replaced.
 */
#include "host/frontends/front_ends.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/devices/vga.h"

namespace host {

// The order of the tests is the rule: a named capture file beats --headless, which beats the
// display test. For example, --headless with no capture file gives Headless even when a display is
// there.
FrontEndKind chooseFrontEnd(const HostOptions& options, bool displayAvailable) {
    if (!options.captureFile.empty()) return FrontEndKind::Capture;
    if (options.headless) return FrontEndKind::Headless;
    return displayAvailable ? FrontEndKind::Window : FrontEndKind::Capture;
}

bool FrontEnds::setUp(Machine& machine, const HostOptions& options, CompositeFrontEnd& outputs, std::string& error) {
    // The display is probed only when it can change the outcome, so a capture or headless run
    // never asks the window system.
    bool display = options.captureFile.empty() && !options.headless && WindowFrontEnd::displayAvailable();
    kind_ = chooseFrontEnd(options, display);
    top_ = &outputs;

    if (kind_ == FrontEndKind::Capture) {
        CaptureSettings s;
        s.path = options.captureFile.empty() ? kDefaultCapture : options.captureFile;
        s.scale = options.captureScale;
        // A non-empty reason from validateCapture ends setUp with that reason as the error.
        if (std::string why = validateCapture(s); !why.empty()) {
            error = why;
            return false;
        }
        if (!programAvailable(s.ffmpeg)) {
            error = "cannot run " + s.ffmpeg + ": not found (the ffmpeg program encodes captures; install ffmpeg)";
            return false;
        }
        // The notice is printed only for the fallback capture the user did not ask for; absolute()
        // with an error_code does not throw, and its result is printed whatever ec holds.
        if (options.captureFile.empty()) {
            std::error_code ec;
            std::fprintf(stderr, "velmorak: no display: capturing the whole show to %s\n",
                         std::filesystem::absolute(s.path, ec).string().c_str());
        }
        capture_ = std::make_unique<CaptureFrontEnd>(s);
        // The show is stopped by pushing key 27 into the machine. The lambdas hold the machine by
        // reference, so it must outlive the capture front end.
        capture_->setStopShow([&machine] { machine.pushKey(27); });
        // The rate is asked for only at the first frame: the Vga's refreshRate pair, or 60 and 1
        // when the video device is not a Vga.
        capture_->startOnFirstFrame([&machine]() -> std::pair<uint64_t, uint64_t> {
            if (auto* vga = dynamic_cast<Vga*>(machine.video())) return vga->refreshRate();
            return {60, 1};
        });
        // Hands over palette indices plus the 256-entry colour table; false when the device is not
        // a Vga or its frame size differs from this frame's.
        capture_->takePicturesFrom([&machine](const VideoFrame& frame, uint8_t* pixels, std::array<uint32_t, 256>& colours) {
            auto* vga = dynamic_cast<Vga*>(machine.video());
            if (!vga || vga->frameWidth() != frame.width || vga->frameHeight() != frame.height) return false;
            vga->scanIndices(vga->latchedStart(), pixels);
            colours = vga->colours();
            return true;
        });
        // Any length of 0 or more fixes the capture's end; a negative one lets it run until the
        // scroller ends, then pushes the same stop key.
        if (options.seconds >= 0)
            capture_->setLength(options.seconds);
        else
            capture_->endAfterScroller([&machine] { machine.pushKey(27); });
        outputs.addBorrowed(capture_.get());
    } else if (kind_ == FrontEndKind::Window) {
        WindowOptions w;
        w.scale = options.scale;
        w.fullscreen = options.fullscreen;
        w.printStats = options.stats;
        window_ = std::make_unique<WindowFrontEnd>(machine, w);
        if (!window_->open(error)) return false;
        outputs.addBorrowed(window_.get());
    }

    bool realTime = kind_ == FrontEndKind::Window;
    // A negative --from is clamped to 0 and multiplied by 1e9 with rounding, e.g. 12.5 becomes
    // 12500000000. The gate switches to the wall clock itself when it opens, so the machine stays
    // in virtual time here until then.
    if (options.from > 0 || options.fromOrder > 0) {
        // Virtual time, unseen, up to the show time asked for.
        gate_ = std::make_unique<FromGate>(machine, static_cast<Time>(std::llround(std::max(options.from, 0.0) * 1e9)),
                                           outputs, realTime, options.fromOrder);
        top_ = gate_.get();
    } else if (realTime) {
        machine.setRealTime(true);
    }
    if (window_) {
        // The viewer's controls see every frame, also those --from keeps back.
        controls_ = std::make_unique<ViewerControls>(*top_);
        top_ = controls_.get();
        // The end of a jump forward brings the wall clock back; the jump itself turns it off in
        // the action handler below.
        controls_->onSkipEnd([&machine] { machine.setRealTime(true); });
        window_->setViewerControls(
            [this, &machine](HostAction action) {
                // Any other host action becomes None, which is still passed to apply.
                const ViewerAction a = action == HostAction::Pause           ? ViewerAction::TogglePause
                                       : action == HostAction::NextOrder     ? ViewerAction::NextOrder
                                       : action == HostAction::PreviousOrder ? ViewerAction::PreviousOrder
                                       : action == HostAction::Restart       ? ViewerAction::Restart
                                                                             : ViewerAction::None;
                // restartProgram returns only when it cannot start the program again, and then the
                // show carries on.
                if (auto restart = controls_->apply(a)) restartProgram(restart->order);
                // A jump forward runs unseen as fast as it can.
                if (controls_->skipping()) machine.setRealTime(false);
            },
            [this] { return controls_->paused(); });
    }
    return true;
}

void restartProgram(int order) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    // Arguments are NUL-separated: "prog\0--from\0005\0" gives prog, --from and 5, and the final
    // NUL ends the loop without adding an empty argument.
    for (size_t at = 0; at < all.size();) {
        size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    if (args.empty()) return;
    // Every --from and --from-order is replaced by the new start point.
    std::vector<std::string> kept{args[0]};
    // Each flag is dropped together with the word after it; a flag in last place just steps past
    // the end.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--from" || args[i] == "--from-order") {
            ++i;
            continue;
        }
        kept.push_back(args[i]);
    }
    // The new --from-order goes right after the program name; an order of 0 or below leaves the
    // new run starting from the beginning.
    if (order > 0) kept.insert(kept.begin() + 1, {"--from-order", std::to_string(order)});
    std::vector<char*> argv;
    for (std::string& a : kept) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execv replaces the process without stdio cleanup, so buffered output is flushed first or it
    // is lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::execv("/proc/self/exe", argv.data());
    // Reached only when execv fails; errno holds its reason.
    std::fprintf(stderr, "velmorak: cannot restart: %s\n", std::strerror(errno));
}

}  // namespace host
