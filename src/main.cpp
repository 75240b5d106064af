// velmorak: the show on an emulated PC.  Host options first; what is left
// goes to the show's own main.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/show.h"
#include "host/frontends/front_ends.h"
#include "host/machine/machine.h"
#include "host/options.h"
#include "host/frontends/outputs.h"
#include "host/pc_assembly.h"

int main(int argc, char** argv) {
    host::HostOptions options;
    std::string error;
    // Exit code 2 marks any setup failure and 0 a help request; the machine is never built for
    // either.
    if (!host::parseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "velmorak: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        host::printHostHelp(stdout);
        return 0;
    }

    host::Machine machine(host::machineConfig(options));
    // The pc:: functions the show calls are served by the current Machine, so this comes before
    // everything that follows.
    machine.makeCurrent();
    host::CompositeFrontEnd outputs;
    if (!host::addFileOutputs(options, outputs, error)) {
        std::fprintf(stderr, "velmorak: %s\n", error.c_str());
        return 2;
    }
    host::FrontEnds frontEnds;  // window, capture or none; --from
    if (!frontEnds.setUp(machine, options, outputs, error)) {
        std::fprintf(stderr, "velmorak: %s\n", error.c_str());
        return 2;
    }
    machine.setFrontEnd(frontEnds.top());
    host::assemblePc(machine, options);
    host::scheduleKeys(machine, options);

    // The show gets a C-style argv: argv[0], the arguments the host left, then a null that argc
    // does not count; its pointers point into options.showArgs.
    std::vector<char*> showArgv{argv[0]};
    for (std::string& a : options.showArgs) showArgv.push_back(a.data());
    showArgv.push_back(nullptr);
    const int code = showMain(static_cast<int>(showArgv.size()) - 1, showArgv.data());
    // The process exits with what finish makes of the show's return code.
    return machine.finish(code);
}
