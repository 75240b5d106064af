// A song as tracker patterns: channels, rows and cells with note, instrument,
// volume and effect.  The synthesiser plays it and, for the main song, the
// same patterns and order list are written out as trckdata.bin.  Songs are
// written as text (tools/content/*.song, format below) and parsed here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace music::score {

// Note cell values as trckdata.bin stores them.
constexpr uint8_t kEmpty = 0;
constexpr uint8_t kOff = 255;  // marker: the channel's note stops
inline uint8_t note(int midi) { return static_cast<uint8_t>(midi + 1); }
inline int midiOf(uint8_t cell) { return cell - 1; }

constexpr int kFullVolume = 0x40;

struct Cell {
    uint8_t note = kEmpty;  // kEmpty, kOff or note(midi)
    int8_t instrument = -1;  // index into Score::instruments; -1: the channel's own
    int8_t volume = -1;      // 0..kFullVolume; -1: full
    char effect = 0;         // 0, 'A' arpeggio (param: two semitone steps, high and low nibble),
                             // 'S' slide from the channel's previous note (param: quarter rows)
    uint8_t param = 0;

    Cell() = default;
    Cell(int noteCell) : note(static_cast<uint8_t>(noteCell)) {}  // NOLINT: a bare note cell
    bool operator==(const Cell&) const = default;
};

struct Pattern {
    int length = 0;                       // rows the song plays
    std::vector<std::vector<Cell>> rows;  // rowsPerPattern rows of `channels` cells
};

// How a channel sounds in the mix.
struct ChannelSetup {
    std::string name;
    int instrument = 0;    // default instrument (index into Score::instruments)
    float volume = 1.0f;
    float pan = 0.0f;      // -1 left .. 1 right
    float delay = 0.0f;    // send to the tempo-synced delay
    float reverb = 0.0f;   // send to the shared reverb
    float duck = 0.0f;     // how deep the key channel's notes duck this one (0..1)
    bool key = false;      // this channel's notes duck the others (the kick)
};

struct Score {
    std::string name;
    int channels = 0;
    int rowsPerPattern = 0;
    std::vector<Pattern> patterns;
    std::vector<int> orders;  // pattern numbers in playing order
    std::vector<std::string> instruments;
    std::vector<ChannelSetup> setup;  // one per channel (may be empty: defaults)
    // A row lasts rowNum / rowDen samples at 22050 Hz; row k starts at
    // sample round(k * rowNum / rowDen), computed exactly.
    int64_t rowNum = 2359350, rowDen = 1000;
    bool loop = false;  // the song repeats: tails run over into its start

    Pattern& addPattern(int length);
    int totalRows() const;
    int64_t rowStart(int64_t k) const { return (k * rowNum * 2 + rowDen) / (rowDen * 2); }
    int64_t lengthSamples() const { return rowStart(totalRows()); }
};

// trckdata.bin: six header integers (reserved, channels, rowsPerPattern,
// reserved, patternCount, orderCount), each pattern's length and rows (row
// after row, channel 0 first, note cells only), then the order list.
std::vector<uint8_t> encodeTrackData(const Score& s);

// Song text, line by line ('#' at a line's start or after a blank starts a
// comment):
//   song NAME
//   channels N                   rows N            (rows stored per pattern)
//   row_ms MS                    or  loop_samples N  (the song loops over N samples)
//   instrument NN NAME           (NN two digits, NAME one the synthesiser knows)
//   channel I NAME NN [vol X] [pan X] [delay X] [reverb X] [duck X] [key]
//   pattern NN LENGTH            followed by row lines:
//   ROW | cell | cell ...        (rows rising, left-out rows and cells empty)
//   order NN NN ...
// A cell is empty ('.' or blank) or a note (C-4, C#4; C-4 is MIDI 60) or
// '===' (note off), then in any order an instrument NN, a volume vXX (hex,
// 00..40) and an effect Axy or Sxx (hex).
struct ParseResult {
    bool ok = false;
    std::string error;  // "line N: ..."
};
ParseResult parseSong(const std::string& text, const std::vector<std::string>& knownInstruments, Score& out);

}  // namespace music::score
