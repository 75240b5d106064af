// Host options: what the emulated PC has installed and where its pictures,
// sound and trace go.  They are taken off the command line before the show
// sees the rest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/devices/cards.h"
#include "host/machine/machine.h"

namespace host {

// One scripted key press at an emulated time.
struct ScriptedKey {
    Time time = 0;   // ns of emulated time
    int ascii = 0;   // 0 for an extended key
    int scan = 0;    // the second code of an extended key
};

struct HostOptions {
    bool headless = false;
    double seconds = -1;                 // press Esc after this much emulated time; < 0: never
    std::vector<ScriptedKey> keys;       // --keys, in the order given
    std::string framesDir;               // --frames: PNG per displayed frame ("" = none)
    int frameStep = 1;                   // --frame-step: every Nth frame
    std::string traceFile;               // --trace: CSV per displayed frame
    std::string wavFile;                 // --wav: the sound
    CardOptions cards;                   // --no-gus, --no-sb, --sb-dsp
    uint16_t dosBase = 0x2000;           // --dos-base: first free conventional paragraph
    uint32_t memoryMB = 16;              // --memory: the DPMI host's extended memory pool
    int scale = 3;                       // --scale: whole window scale factor
    bool fullscreen = false;
    bool help = false;
    // Front ends: capture, the start point, figures at the end.
    std::string captureFile;             // --capture FILE (.mkv or .mp4)
    int captureScale = 3;                // --capture-scale N
    int fromOrder = -1;                  // --from-order N: unseen up to the first frame of order N
    double from = -1;                    // --from S: unseen up to S seconds of emulated time
    bool stats = false;                  // --stats: the window's figures at the end
    std::vector<std::string> showArgs;   // what is left, for the show (without argv[0])
};

// Parses argv[1..argc-1].  On a bad option or value returns false with a
// one-line reason in `error` (no trailing newline).
bool parseHostOptions(int argc, const char* const* argv, HostOptions& options, std::string& error);

// One line per option.
void printHostHelp(FILE* out);

// The key named in --keys ("esc", "f1", "a", ...); false if there is none.
bool parseKeyName(const std::string& name, int& ascii, int& scan);

}  // namespace host
