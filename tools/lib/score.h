// A song as tracker patterns: the synthesiser plays it and, for the main
// song, the same patterns and order list are written out as trckdata.bin.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace score {

// Cell values as trckdata.bin stores them.
constexpr uint8_t kEmpty = 0;
constexpr uint8_t kOff = 255;  // marker: the channel's note stops
inline uint8_t note(int midi) { return static_cast<uint8_t>(midi + 1); }
inline int midiOf(uint8_t cell) { return cell - 1; }

struct Pattern {
    int length = 0;                      // rows the song plays
    std::vector<std::vector<uint8_t>> rows;  // rowsPerPattern rows of `channels` cells
};

struct Score {
    int channels = 0;
    int rowsPerPattern = 0;
    std::vector<Pattern> patterns;
    std::vector<int> orders;  // pattern numbers in playing order

    Pattern& addPattern(int length);
    int totalRows() const;
};

// trckdata.bin: six header integers (reserved, channels, rowsPerPattern,
// reserved, patternCount, orderCount), each pattern's length and rows (row
// after row, channel 0 first), then the order list.
std::vector<uint8_t> encodeTrackData(const Score& s);

}  // namespace score
