// The two songs: the scores (the main song's is also trckdata.bin), the
// instruments that play them and the rendering into 16-bit samples.
#pragma once

#include <cstdint>
#include <vector>

#include "score.h"
#include "synth.h"

namespace music {

// Main song: 23 orders of rows of 107 ms (140 BPM, four rows a beat).
constexpr double kRowMs = 107.0;
constexpr int kMainBlocks = 4609;
constexpr int kEndBlocks = 758;
// The end song restarts after 754 decode calls of 2048 samples.
constexpr size_t kEndLoopSamples = 754 * 2048;

score::Score mainScore();
std::vector<synth::Channel> mainChannels();
score::Score endScore();
std::vector<synth::Channel> endChannels();

struct MainSong {
    std::vector<int16_t> left, right;  // 22050 Hz, as long as the blocks hold
};
MainSong renderMainSong(const score::Score& s);
// One loop of the end song, kEndLoopSamples long.
std::vector<int16_t> renderEndSong(const score::Score& s);

}  // namespace music
