// The two songs: their scores (tools/content/*_song.inc, the main song's is
// also trckdata.bin) and their rendering into 16-bit samples.
#pragma once

#include <cstdint>
#include <vector>

#include "music/score.h"
#include "music/synth.h"

namespace music {

// Main song: 23 orders of rows of 107 ms (140 BPM, four rows a beat).
constexpr double kRowMs = 107.0;
constexpr int kMainBlocks = 4609;
constexpr int kEndBlocks = 758;
// The end song restarts after 754 decode calls of 2048 samples.
constexpr size_t kEndLoopSamples = 754 * 2048;

// The song texts as compiled in.
const char* mainSongText();
const char* endSongText();

// The parsed scores; a text that does not parse is a build error, reported
// on stderr before aborting (the tests parse both).
score::Score mainScore();
score::Score endScore();

struct MainSong {
    std::vector<int16_t> left, right;  // 22050 Hz, as long as the blocks hold
    synth::MasterLevels levels;
};
MainSong renderMainSong(const score::Score& s);
// One loop of the end song, kEndLoopSamples long, mono.
std::vector<int16_t> renderEndSong(const score::Score& s);

}  // namespace music
