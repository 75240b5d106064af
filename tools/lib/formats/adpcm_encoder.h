// IMA ADPCM encoder for the songs' block layout (the show's decoder is the
// reference): 1024-byte blocks, a stereo block holding 1016 frames after an
// 8-byte header, a mono block 2040 samples after a 4-byte header.  Codes are
// chosen by running the decoder's own step, clamps included, so encoder and
// decoder never drift; every block header holds the decoder state the block
// before ended in, so the stream runs through headers without a jump.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/adpcm.h"

namespace formats {

constexpr int kStereoFramesPerBlock = (kAdpcmBlockBytes - 8) / 8 * 8;  // 1016
constexpr int kMonoSamplesPerBlock = (kAdpcmBlockBytes - 4) * 2;        // 2040

// Where encoding starts: the decoder state before the first code.  A looping
// song starts from the state its loop ends in, so the restart joins smoothly.
struct AdpcmStart {
    int32_t predictor[2] = {0, 0};
    int32_t stepIndex[2] = {0, 0};
};

// How codes are chosen.
//  Greedy:  each code is the one of the 16 that lands nearest its sample.
//  Trellis: a search over decoder states that keeps, for every step index
//           still in the running, the code sequence with the least squared
//           error so far, and settles a code only 128 samples later.  Ahead
//           of a loud onset it can grow the step early instead of lagging
//           behind and then hunting with a step grown too big.  About four
//           to five times the greedy encoder's time.
enum class AdpcmSearch { Greedy, Trellis };

// Encodes `blocks` blocks.  Input beyond `frames` is silence.  `endState`
// (optional) receives the decoder state after frame `stateAt` (the state the
// decoder holds once it has produced that many frames).  The two stereo
// channels are searched on two threads; the output does not depend on it.
std::vector<uint8_t> encodeAdpcmStereo(const int16_t* left, const int16_t* right, size_t frames, int blocks,
                                       const AdpcmStart& start = {}, size_t stateAt = 0,
                                       AdpcmStart* endState = nullptr,
                                       AdpcmSearch search = AdpcmSearch::Trellis);
std::vector<uint8_t> encodeAdpcmMono(const int16_t* samples, size_t count, int blocks,
                                     const AdpcmStart& start = {}, size_t stateAt = 0,
                                     AdpcmStart* endState = nullptr, AdpcmSearch search = AdpcmSearch::Trellis);

// One channel's codes (one per byte, 0..15) for `length` samples, of which
// the first `count` come from `samples` and the rest are silence.
std::vector<uint8_t> encodeAdpcmCodes(const int16_t* samples, size_t count, size_t length, int32_t predictor,
                                      int32_t stepIndex, AdpcmSearch search);

}  // namespace formats
