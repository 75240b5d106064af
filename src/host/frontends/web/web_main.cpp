// velmorak in the browser: the same show and emulated PC as the native
// program, with the page as its front end.  The page passes host options as
// arguments: the card ('1' or '2'), --from S for a jump back, and --headless
// --seconds S for the test mode that runs in virtual time without waiting.
#include <emscripten.h>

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
    if (options.from > 0) {
        gate = std::make_unique<host::FromGate>(machine, static_cast<host::Time>(std::llround(options.from * 1e9)),
                                                web, false);
        shown = gate.get();
    }
    host::ViewerControls controls(*shown);
    web.setControls(&controls);
    PagePump pump(web, controls);
    machine.setFrontEnd(&pump);

    host::assemblePc(machine, options);
    host::scheduleKeys(machine, options);

    std::vector<char*> showArgv{argv[0]};
    for (std::string& a : options.showArgs) showArgv.push_back(a.data());
    showArgv.push_back(nullptr);
    const int code = showMain(static_cast<int>(showArgv.size()) - 1, showArgv.data());
    machine.finish(code);
    return code;
}
