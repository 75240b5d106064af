// IMA ADPCM encoder for the songs' block layout (the show's decoder is the
// reference): 1024-byte blocks, a stereo block holding 1016 frames after an
// 8-byte header, a mono block 2040 samples after a 4-byte header.  Each code
// is the one of the 16 that brings the decoder closest to the input sample,
// found by running the decoder's own step, so encoder and decoder never drift.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/adpcm.h"

constexpr int kStereoFramesPerBlock = (kAdpcmBlockBytes - 8) / 8 * 8;  // 1016
constexpr int kMonoSamplesPerBlock = (kAdpcmBlockBytes - 4) * 2;        // 2040

// Where encoding starts: the decoder state before the first code.  A looping
// song starts from the state its loop ends in, so the restart joins smoothly.
struct AdpcmStart {
    int32_t predictor[2] = {0, 0};
    int32_t stepIndex[2] = {0, 0};
};

// Encodes `blocks` blocks.  Input beyond `frames` is silence.  `endState`
// (optional) receives the decoder state after frame `stateAt` (the state the
// decoder holds once it has produced that many frames).
std::vector<uint8_t> encodeAdpcmStereo(const int16_t* left, const int16_t* right, size_t frames, int blocks,
                                       const AdpcmStart& start = {}, size_t stateAt = 0,
                                       AdpcmStart* endState = nullptr);
std::vector<uint8_t> encodeAdpcmMono(const int16_t* samples, size_t count, int blocks,
                                     const AdpcmStart& start = {}, size_t stateAt = 0,
                                     AdpcmStart* endState = nullptr);
