// velmorak in the browser: the same show and emulated PC as the native
// program, with the page as its front end.  The page passes host options as
// arguments: the card ('1' or '2'), --from S for a jump back, and --headless
// --seconds S for the test mode that runs in virtual time without waiting.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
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
// end back at once, so that the page hears of the end.
class UnseenStretch : public host::Device {
public:
    UnseenStretch(host::Machine& machine, host::WebFrontEnd& web, host::FrontEnd& frontEnd, host::Time from)
        : machine_(machine), web_(web), frontEnd_(frontEnd), from_(from) {}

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
    host::Time from_;
    host::Time polledAt_ = 0;
    bool done_ = false;
};

}  // namespace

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
    std::unique_ptr<host::FromGate> gate;
    host::FrontEnd* shown = &web;
    const auto from = static_cast<host::Time>(std::llround(options.from * 1e9));
    if (options.from > 0) {
        gate = std::make_unique<host::FromGate>(machine, from, web, false);
        shown = gate.get();
    }
    host::ViewerControls controls(*shown);
    web.setControls(&controls);
    PagePump pump(web, controls);
    UnseenStretch* unseen = nullptr;
    if (options.from > 0) {
        unseen = &machine.attach(std::make_unique<UnseenStretch>(machine, web, pump, from));
    } else {
        machine.setFrontEnd(&pump);
    }

    host::assemblePc(machine, options);
    host::scheduleKeys(machine, options);

    std::vector<char*> showArgv{argv[0]};
    for (std::string& a : options.showArgs) showArgv.push_back(a.data());
    showArgv.push_back(nullptr);
    const int code = showMain(static_cast<int>(showArgv.size()) - 1, showArgv.data());
    if (unseen) unseen->attach();  // a show that ended before --from's point
    machine.finish(code);
    return code;
}
