#include "host/frontends/front_ends.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "host/devices/vga.h"

namespace host {

FrontEndKind chooseFrontEnd(const HostOptions& options, bool displayAvailable) {
    if (!options.captureFile.empty()) return FrontEndKind::Capture;
    if (options.headless) return FrontEndKind::Headless;
    return displayAvailable ? FrontEndKind::Window : FrontEndKind::Capture;
}

bool FrontEnds::setUp(Machine& machine, const HostOptions& options, CompositeFrontEnd& outputs, std::string& error) {
    bool display = options.captureFile.empty() && !options.headless && WindowFrontEnd::displayAvailable();
    kind_ = chooseFrontEnd(options, display);
    top_ = &outputs;

    if (kind_ == FrontEndKind::Capture) {
        CaptureSettings s;
        s.path = options.captureFile.empty() ? kDefaultCapture : options.captureFile;
        s.scale = options.captureScale;
        if (std::string why = validateCapture(s); !why.empty()) {
            error = why;
            return false;
        }
        if (!programAvailable(s.ffmpeg)) {
            error = "cannot run " + s.ffmpeg + ": not found (the ffmpeg program encodes captures; install ffmpeg)";
            return false;
        }
        if (options.captureFile.empty()) {
            std::error_code ec;
            std::fprintf(stderr, "velmorak: no display: capturing the whole show to %s\n",
                         std::filesystem::absolute(s.path, ec).string().c_str());
        }
        capture_ = std::make_unique<CaptureFrontEnd>(s);
        capture_->setStopShow([&machine] { machine.pushKey(27); });
        capture_->startOnFirstFrame([&machine]() -> std::pair<uint64_t, uint64_t> {
            if (auto* vga = dynamic_cast<Vga*>(machine.video())) return vga->refreshRate();
            return {60, 1};
        });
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
    if (options.from > 0) {
        // Virtual time, unseen, up to the show time asked for.
        gate_ = std::make_unique<FromGate>(machine, static_cast<Time>(std::llround(options.from * 1e9)), outputs,
                                           realTime);
        top_ = gate_.get();
    } else if (realTime) {
        machine.setRealTime(true);
    }
    return true;
}

}  // namespace host
