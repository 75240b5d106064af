// The host's command line: the input split at zero bytes into arguments.  It
// parses, or it is refused with one line that names something.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "host/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args{"velmorak"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    args.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    host::HostOptions o;
    std::string error;
    if (host::parseHostOptions(static_cast<int>(argv.size()), argv.data(), o, error)) {
        fuzz::check(o.captureScale >= 1 && o.captureScale <= 16 && o.scale >= 1 && o.scale <= 16);
        fuzz::check(o.frameStep >= 1 && o.memoryMB <= 2048);
        fuzz::check(o.dosBase >= 0x60 && o.dosBase <= 0x9FFF);
        fuzz::check(o.seconds < 0 || o.seconds == o.seconds);
        fuzz::check(o.captureFile.empty() || o.captureFile.size() > 4);
    } else {
        fuzz::check(!error.empty() && error.find('\n') == std::string::npos);
    }
    return 0;
}
