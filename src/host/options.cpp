/*
 * Turns the host's command line into HostOptions. Arguments that do not start with "--", and every
 * argument after a bare "--", go to showArgs untouched. The rest are looked up in kOptions, which
 * also drives the help text, and take their value either as "--name=value" or as the next
 * argument. Each value is checked and range-limited before it is stored, and the first bad
 * argument stops parsing with a one-line message in `error`. parseKeyName maps a key name to an
 * ascii/scan pair, and parseKeys uses it for --keys.
 */
#include "host/options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// A value as it can stand in a one-line message: control bytes as \xNN.
std::string printable(const std::string& s) {
    // Bytes below 0x20 and DEL become escapes: a tab comes out as \x09. Bytes 0x80 and above pass
    // through unchanged.
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

struct OptionInfo {
    const char* name;
    const char* value;  // nullptr: a flag
    const char* help;
};

// Help prints the options in this order. A non-null value marks an option that requires one, and
// that text is the placeholder shown after the name.
constexpr OptionInfo kOptions[] = {
    {"--headless", nullptr, "no window and no sound output; emulated time runs as fast as it can"},
    {"--seconds", "S", "press Esc after S seconds of emulated time"},
    {"--keys", "LIST", "scripted keys: comma-separated TIME:KEY (esc, enter, space, f1..f12, up, down, left, right, or one character)"},
    {"--frames", "DIR", "write displayed frames as DIR/frame-NNNNNN.png"},
    {"--frame-step", "N", "with --frames, write every Nth frame only (default 1)"},
    {"--trace", "FILE", "write one CSV line per displayed frame (frame, time, position, order, row, effect, ticks)"},
    {"--wav", "FILE", "write the sound as a 44100 Hz 16-bit stereo WAV file"},
    {"--no-gus", nullptr, "no Gravis Ultrasound in the emulated PC"},
    {"--no-sb", nullptr, "no Sound Blaster in the emulated PC"},
    {"--sb-dsp", "X.YY", "the Sound Blaster's DSP version (default 4.05; 3.02 a Pro, 2.01 a 2.0)"},
    {"--dos-base", "SEGMENT", "first free conventional memory paragraph, hex (default 2000)"},
    {"--memory", "MB", "extended memory the DPMI host can grant (default 16)"},
    {"--scale", "N", "window scale factor (default 3)"},
    {"--fullscreen", nullptr, "start the window full screen (Alt+Enter toggles)"},
    {"--capture", "FILE", "record the show into FILE with ffmpeg (.mkv lossless, .mp4 H.264/AAC), in virtual time"},
    {"--capture-scale", "N", "with --capture, enlarge the picture N times, sharp pixels (default 3)"},
    {"--from", "S", "run the first S seconds unseen and unheard, then go on as asked"},
    {"--from-order", "N", "run unseen and unheard up to the first frame of order N (0-23)"},
    {"--stats", nullptr, "at the end, print the window's frame rate and audio latency"},
    {"--help", nullptr, "show this list and exit"},
};

// Exact, case-sensitive match on the name including its "--" and excluding any "=value".
const OptionInfo* findOption(const std::string& name) {
    for (const OptionInfo& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

bool parseInt(const std::string& s, long min, long max, long& out) {
    // strtol alone would accept " 5" and "+5". The isdigit test on the first character rejects
    // both, and the *end test rejects trailing text such as "5x".
    if (s.empty() || s.size() > 12) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno || *end || v < min || v > max || !std::isdigit(static_cast<unsigned char>(s[0])))
        return false;
    out = v;
    return true;
}

// A plain non-negative decimal such as 2, 2.5 or .5 (no sign, no exponent).
bool parseSeconds(const std::string& s, double& out) {
    // The loop lets through only digits and at most one dot. strtod therefore never sees a sign,
    // an exponent, hex, inf or nan, and "." alone fails because it has no digit.
    if (s.empty() || s.size() > 20) return false;
    int dots = 0, digits = 0;
    for (char c : s) {
        if (c == '.') ++dots;
        else if (std::isdigit(static_cast<unsigned char>(c))) ++digits;
        else return false;
    }
    if (dots > 1 || digits == 0) return false;
    // No end pointer is needed, because the loop above has already checked every character.
    out = std::strtod(s.c_str(), nullptr);
    return std::isfinite(out) && out <= 1e6;
}

// Rounds to the nearest nanosecond rather than truncating, so 2.5 becomes 2500000000 even when the
// product lands a hair below it.
Time toTime(double seconds) { return static_cast<Time>(std::llround(seconds * 1e9)); }

// Appends the keys in list order without sorting them: "2:esc,0.5:a" gives times 2e9 and then 5e8.
// An empty list, a doubled comma or a trailing comma yields an empty item and an error. Keys
// parsed before a bad item stay in `keys`.
bool parseKeys(const std::string& list, std::vector<ScriptedKey>& keys, std::string& error) {
    size_t pos = 0;
    while (true) {
        size_t comma = list.find(',', pos);
        // With no comma left, the item runs to the end of the list.
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        if (item.empty()) {
            error = "--keys: '" + printable(list) + "' has an empty item";
            return false;
        }
        // Only the first colon splits the item, so "1::" is the ':' key at one second.
        size_t colon = item.find(':');
        if (colon == std::string::npos) {
            error = "--keys: '" + printable(item) + "' is not TIME:KEY";
            return false;
        }
        double seconds = 0;
        if (!parseSeconds(item.substr(0, colon), seconds)) {
            error = "--keys: '" + printable(item.substr(0, colon)) + "' is not a time in seconds";
            return false;
        }
        ScriptedKey key;
        key.time = toTime(seconds);
        if (!parseKeyName(item.substr(colon + 1), key.ascii, key.scan)) {
            error = "--keys: unknown key '" + printable(item.substr(colon + 1)) + "'";
            return false;
        }
        keys.push_back(key);
        if (comma == std::string::npos) return true;
        pos = comma + 1;
    }
}

}  // namespace

// Names are case-sensitive and the table is checked first. ascii and scan are left untouched when
// the name is unknown.
bool parseKeyName(const std::string& name, int& ascii, int& scan) {
    struct Named { const char* name; int ascii, scan; };
    static constexpr Named kNamed[] = {
        {"esc", 27, 0},   {"enter", 13, 0},  {"space", 32, 0},
        {"f1", 0, 0x3B},  {"f2", 0, 0x3C},   {"f3", 0, 0x3D},  {"f4", 0, 0x3E},
        {"f5", 0, 0x3F},  {"f6", 0, 0x40},   {"f7", 0, 0x41},  {"f8", 0, 0x42},
        {"f9", 0, 0x43},  {"f10", 0, 0x44},  {"f11", 0, 0x85}, {"f12", 0, 0x86},
        {"up", 0, 0x48},  {"down", 0, 0x50}, {"left", 0, 0x4B}, {"right", 0, 0x4D},
    };
    for (const Named& n : kNamed) {
        if (name == n.name) {
            ascii = n.ascii;
            scan = n.scan;
            return true;
        }
    }
    // Space is excluded here and must be spelled "space". A byte of 0x80 or above fails one of the
    // two tests whether char is signed or not.
    if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7F) {
        ascii = static_cast<unsigned char>(name[0]);
        scan = 0;
        return true;
    }
    return false;
}

// Only the options given overwrite fields of `o`. A repeated option overrides the earlier one,
// except --keys, which appends.
bool parseHostOptions(int argc, const char* const* argv, HostOptions& o, std::string& error) {
    bool showOnly = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Anything shorter than two characters or lacking "--", such as "1" or "-x", passes
        // through to the show.
        if (showOnly || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            o.showArgs.push_back(arg);
            continue;
        }
        if (arg == "--") {  // everything after goes to the show
            showOnly = true;
            continue;
        }
        std::string value;
        bool hasValue = false;
        // The split is at the first '=', so "--wav=a=b.wav" gives the value "a=b.wav". "--wav="
        // gives an empty value, which the per-option checks for file names reject.
        const size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        const OptionInfo* info = findOption(arg);
        if (!info) {
            error = "unknown option " + printable(arg) + " (see --help)";
            return false;
        }
        // The next argument is taken as the value even when it starts with "--": "--wav
        // --headless" writes a file named --headless.
        if (info->value && !hasValue) {
            if (i + 1 >= argc) {
                error = arg + " needs a value " + info->value;
                return false;
            }
            value = argv[++i];
        } else if (!info->value && hasValue) {
            error = arg + " takes no value, not '" + printable(value) + "'";
            return false;
        }
        // bad() sets `error` and returns false, so `return bad(...)` ends parsing with the option
        // name and the value in the message.
        auto bad = [&](const std::string& why) {
            error = arg + ": '" + printable(value) + "' " + why;
            return false;
        };
        long n = 0;
        if (arg == "--headless") o.headless = true;
        else if (arg == "--no-gus") o.cards.gus = false;
        else if (arg == "--no-sb") o.cards.soundBlaster = false;
        else if (arg == "--fullscreen") o.fullscreen = true;
        else if (arg == "--help") o.help = true;
        else if (arg == "--stats") o.stats = true;
        else if (arg == "--capture") {
            // The extension is compared case-insensitively, so ".MKV" is accepted, while the
            // stored name keeps its original case.
            std::string ext = value.size() >= 4 ? value.substr(value.size() - 4) : std::string();
            for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext != ".mkv" && ext != ".mp4") return bad("must end in .mkv or .mp4");
            // ".mkv" alone is a hidden file with no extension, not a video.
            const size_t slash = value.find_last_of('/');
            // Only the part after the last slash counts: "out/.mkv" has length 4 and is rejected,
            // while "out/a.mkv" has length 5 and is accepted.
            const size_t nameLength = value.size() - (slash == std::string::npos ? 0 : slash + 1);
            if (nameLength <= 4) return bad("needs a name before .mkv or .mp4");
            o.captureFile = value;
        } else if (arg == "--capture-scale") {
            if (!parseInt(value, 1, 16, n)) return bad("is not a scale from 1 to 16");
            o.captureScale = static_cast<int>(n);
        } else if (arg == "--from") {
            if (!parseSeconds(value, o.from)) return bad("is not a time in seconds");
        } else if (arg == "--from-order") {
            if (!parseInt(value, 0, 23, n)) return bad("is not an order from 0 to 23");
            o.fromOrder = static_cast<int>(n);
        }
        else if (arg == "--seconds") {
            if (!parseSeconds(value, o.seconds)) return bad("is not a time in seconds");
        } else if (arg == "--keys") {
            // parseKeys writes its own message into `error`, so bad() is not used here.
            if (!parseKeys(value, o.keys, error)) return false;
        } else if (arg == "--frames") {
            if (value.empty()) return bad("is not a directory name");
            o.framesDir = value;
        } else if (arg == "--frame-step") {
            if (!parseInt(value, 1, 1000000, n)) return bad("is not a whole number from 1 to 1000000");
            o.frameStep = static_cast<int>(n);
        } else if (arg == "--trace") {
            if (value.empty()) return bad("is not a file name");
            o.traceFile = value;
        } else if (arg == "--wav") {
            if (value.empty()) return bad("is not a file name");
            o.wavFile = value;
        } else if (arg == "--sb-dsp") {
            // X.YY: major version, a dot, two digits of minor version.
            const size_t dot = value.find('.');
            long major = 0, minor = 0;
            // Exactly two digits must follow the dot, so "4.5" is rejected. "4.05" parses as major
            // 4 and minor 5.
            if (dot == std::string::npos || value.size() - dot - 1 != 2 ||
                !parseInt(value.substr(0, dot), 1, 9, major) ||
                !parseInt(value.substr(dot + 1), 0, 99, minor))
                return bad("is not a DSP version like 4.05");
            o.cards.blaster.dspMajor = static_cast<uint8_t>(major);
            o.cards.blaster.dspMinor = static_cast<uint8_t>(minor);
        } else if (arg == "--dos-base") {
            std::string hex = value;
            // The prefix is stripped only when something follows it. A bare "0x" stays as it is,
            // strtoul stops at the 'x', and the *end test rejects it.
            if (hex.size() > 2 && (hex.compare(0, 2, "0x") == 0 || hex.compare(0, 2, "0X") == 0))
                hex = hex.substr(2);
            char* end = nullptr;
            // strtoul runs only for 1 to 4 characters, and the same length tests come first below.
            // This ensures `end` has been set before *end is read. For example, "0x2000" gives
            // segment 0x2000.
            const unsigned long seg = hex.empty() || hex.size() > 4 ? 0 : std::strtoul(hex.c_str(), &end, 16);
            if (hex.empty() || hex.size() > 4 || *end || !std::isxdigit(static_cast<unsigned char>(hex[0])) ||
                seg < 0x0060 || seg > 0x9FFF)
                return bad("is not a segment from 0060 to 9FFF (hex)");
            o.dosBase = static_cast<uint16_t>(seg);
        } else if (arg == "--memory") {
            // 0 is accepted, meaning the DPMI host grants no extended memory.
            if (!parseInt(value, 0, 2048, n)) return bad("is not a size in MB from 0 to 2048");
            o.memoryMB = static_cast<uint32_t>(n);
        } else if (arg == "--scale") {
            if (!parseInt(value, 1, 16, n)) return bad("is not a scale from 1 to 16");
            o.scale = static_cast<int>(n);
        }
    }
    return true;
}

// Each option name plus its value placeholder is padded to 18 columns, for example "--frame-step
// N".
void printHostHelp(FILE* out) {
    std::fprintf(out, "usage: velmorak [host options] [1|2]\n");
    std::fprintf(out, "  1 = Gravis Ultrasound only, 2 = Sound Blaster only, otherwise both in turn\n");
    for (const OptionInfo& o : kOptions) {
        std::string left = std::string(o.name) + (o.value ? std::string(" ") + o.value : std::string());
        std::fprintf(out, "  %-18s %s\n", left.c_str(), o.help);
    }
}

}  // namespace host
