// The tools' song text: any text parses or is refused with one line of
// reason, and a song that parses has patterns its orders can name.
#include <string>

#include "fuzz_input.h"
#include "music/score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512 * 1024) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    music::score::Score song;
    const music::score::ParseResult r = music::score::parseSong(text, {"sub", "warmpad", "bell", "pluck", "kick", "pad"}, song);
    if (!r.ok) {
        fuzz::check(!r.error.empty() && r.error.find('\n') == std::string::npos);
        return 0;
    }
    for (int p : song.orders) fuzz::check(p >= 0 && p < static_cast<int>(song.patterns.size()));
    for (const music::score::Pattern& p : song.patterns) {
        fuzz::check(p.length >= 1 && p.length <= song.rowsPerPattern);
        fuzz::check(static_cast<int>(p.rows.size()) == song.rowsPerPattern);
        for (const auto& row : p.rows) fuzz::check(static_cast<int>(row.size()) == song.channels);
    }
    (void)song.lengthSamples();
    return 0;
}
