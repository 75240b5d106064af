// velmorak in the browser: the same show and emulated PC as the native
// program, with the page as its front end.  The page passes host options as
// arguments: the card ('1' or '2'), --from S for a jump back, and --headless
// --seconds S for the test mode that runs in virtual time without waiting.
#include <emscripten.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/show.h"
#include "host/frontends/from_gate.h"
#include "host/frontends/viewer_controls.h"
#include "host/frontends/web/web_front_end.h"
#include "host/machine/machine.h"
#include "host/options.h"
#include "host/pc_assembly.h"

namespace {

// First in line: takes the page's keys and actions on every frame, also the
// ones a jump forward or --from keeps from the page.
class PagePump : public host::FrontEnd {
public:
    PagePump(host::WebFrontEnd& web, host::FrontEnd& next) : web_(web), next_(next) {}
    void onFrame(const host::VideoFrame& frame) override {
        web_.pollPage();
        next_.onFrame(frame);
    }
    bool wantsPicture(const host::VideoFrame& frame) const override { return next_.wantsPicture(frame); }
    void onAudio(const int16_t* stereo, size_t frames) override { next_.onAudio(stereo, frames); }
    void onExit(int code) override { next_.onExit(code); }

private:
    host::WebFrontEnd& web_;
    host::FrontEnd& next_;
};

// Before --from's point nobody looks: the machine runs without a front end,
// so the VGA scans out no pictures (the sound is still mixed, the cards'
// state depends on it).  Advanced before the video device at every step, it
// puts the front end back as emulated time reaches the point, before the
// first frame the gate lets through is made.  It also keeps the page
// answering meanwhile; a key for the show (Esc may end it) brings the front
// end back at once, so that the page hears of the end.  Every run has one,
// idle unless armed: a run restored from a snapshot arms it to seek.
class UnseenStretch : public host::Device {
public:
    UnseenStretch(host::Machine& machine, host::WebFrontEnd& web, host::FrontEnd& frontEnd)
        : machine_(machine), web_(web), frontEnd_(frontEnd) {}

    void arm(host::Time from) {
        from_ = from;
        polledAt_ = machine_.now();
        done_ = false;
        machine_.setFrontEnd(nullptr);
    }

    void advanceTo(host::Time now) override {
        if (done_) return;
        if (now >= from_) {
            attach();
            return;
        }
        if (now - polledAt_ >= kPollEvery) {
            polledAt_ = now;
            if (web_.pollPage()) attach();
        }
    }

    // Its own next event, so that the machine's other devices still rest
    // between theirs while it runs unseen.
    host::Time nextEvent() const override { return done_ ? host::kNever : std::min(from_, polledAt_ + kPollEvery); }

    void attach() {
        if (done_) return;
        done_ = true;
        machine_.setFrontEnd(&frontEnd_);
    }

private:
    static constexpr host::Time kPollEvery = 10'000'000;  // ns of emulated time
    host::Machine& machine_;
    host::WebFrontEnd& web_;
    host::FrontEnd& frontEnd_;
    host::Time from_ = 0;
    host::Time polledAt_ = 0;
    bool done_ = true;
};

}  // namespace

// The end of the memory in use (the heap's top): a snapshot copies up to here.
extern "C" EMSCRIPTEN_KEEPALIVE uintptr_t velmorak_heap_top() { return reinterpret_cast<uintptr_t>(sbrk(0)); }

// The banner for the page's start screen, as the show prints it.
extern "C" EMSCRIPTEN_KEEPALIVE void velmorak_banner() {
    printBanner();
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    host::HostOptions options;
    std::string error;
    if (!host::parseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "velmorak: %s\n", error.c_str());
        return 2;
    }
    if (!options.framesDir.empty() || !options.traceFile.empty() || !options.wavFile.empty() ||
        !options.captureFile.empty()) {
        std::fprintf(stderr, "velmorak: the page writes no files (--frames, --trace, --wav, --capture)\n");
        return 2;
    }

    host::Machine machine(host::machineConfig(options));  // virtual time
    machine.makeCurrent();

    host::WebFrontEnd web(machine, /*paced=*/!options.headless);
    const auto from = static_cast<host::Time>(std::llround(options.from * 1e9));
    host::FromGate gate(machine, from, web, false);
    if (options.from <= 0) gate.openNow();
    host::ViewerControls controls(gate);
    web.setControls(&controls);
    PagePump pump(web, controls);
    auto& unseen = machine.attach(std::make_unique<UnseenStretch>(machine, web, pump));
    machine.setFrontEnd(&pump);
    if (options.from > 0) unseen.arm(from);
    web.onRestored([&](host::Time seekTo) {
        controls.setPaused(false);
        controls.cancelSkip();
        gate.closeUntil(seekTo);
        unseen.arm(seekTo);
    });

    host::assemblePc(machine, options);
    host::scheduleKeys(machine, options);

    std::vector<char*> showArgv{argv[0]};
    for (std::string& a : options.showArgs) showArgv.push_back(a.data());
    showArgv.push_back(nullptr);
    const int code = showMain(static_cast<int>(showArgv.size()) - 1, showArgv.data());
    unseen.attach();  // a show that ended before the point it was to reach
    machine.finish(code);
    return code;
}
