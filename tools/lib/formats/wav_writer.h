// IMA ADPCM WAV files as the show stores its songs: a header of exactly 94
// bytes (RIFF, fmt with cbSize 2 and samples per block, fact, a small LIST
// chunk that makes up the size, data), then the 1024-byte blocks.
#pragma once

#include <cstdint>
#include <vector>

namespace formats {

constexpr int kWavHeaderBytes = 94;
constexpr int kSongSampleRate = 22050;

// Samples per block as ordinary WAV readers count them: the header's
// predictor counts as one sample before the codes.
int imaSamplesPerBlock(int channels);

// The 94 header bytes for `blocks` blocks of `channels` channels.
std::vector<uint8_t> wavHeader(int channels, int blocks);

// Header followed by the encoded blocks.
std::vector<uint8_t> makeWav(int channels, const std::vector<uint8_t>& blocks);

}  // namespace formats
