/*
 * Builds and serialises the tracker score. Patterns are allocated at full rowsPerPattern size with
 * every cell empty, and the encoder writes each pattern's whole grid regardless of its played
 * length.
 */
#include "score.h"

namespace score {

Pattern& Score::addPattern(int length) {
    Pattern p;
    p.length = length;
    p.rows.assign(static_cast<size_t>(rowsPerPattern), std::vector<uint8_t>(static_cast<size_t>(channels), kEmpty));
    patterns.push_back(std::move(p));
    // The returned reference stays valid only until the next addPattern, since push_back may
    // reallocate the vector.
    return patterns.back();
}

int Score::totalRows() const {
    int total = 0;
    // A pattern counts once for each time it appears in the order list.
    for (int p : orders) total += patterns[static_cast<size_t>(p)].length;
    return total;
}

std::vector<uint8_t> encodeTrackData(const Score& s) {
    std::vector<uint8_t> out;
    auto put = [&](int32_t v) {
        // Bytes are little-endian: 258 is written as 2, 1, 0, 0.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(0);
    put(s.channels);
    put(s.rowsPerPattern);
    put(0);
    put(static_cast<int32_t>(s.patterns.size()));
    put(static_cast<int32_t>(s.orders.size()));
    for (const Pattern& p : s.patterns) {
        put(p.length);
        for (const auto& row : p.rows) out.insert(out.end(), row.begin(), row.end());
    }
    for (int o : s.orders) put(o);
    return out;
}

}  // namespace score
