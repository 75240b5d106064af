// IMA ADPCM as the songs are stored: 1024-byte blocks, stereo blocks with
// 8-byte headers and 4+4 code bytes per group, mono blocks with 4-byte headers.
// Every decode call yields exactly 2048 frames; the state carries over.
#pragma once

#include <cstdint>

constexpr int kAdpcmBlockBytes = 1024;
constexpr int kAdpcmFramesPerCall = 2048;

extern const int16_t kImaStepTable[89];
extern const int8_t kImaIndexTable[16];

struct AdpcmState {
    int32_t predictor[2];
    int32_t stepIndex[2];
    int32_t blockBytesLeft;  // code bytes left in the block; 0: a header comes next
};

// The IMA rule for one 4-bit code of one channel: updates that channel's
// predictor and step index and returns the new predictor (the sample).  The
// lower limit is -32767, so the 8-bit conversion stays within 0..255.
inline int32_t imaStep(int32_t& predictor, int32_t& stepIndex, uint8_t code) {
    const int32_t stepSize = kImaStepTable[stepIndex];
    int32_t diff = stepSize >> 3;
    if (code & 4) diff += stepSize;
    if (code & 2) diff += stepSize >> 1;
    if (code & 1) diff += stepSize >> 2;
    int32_t p = (code & 8) ? predictor - diff : predictor + diff;
    if (p > 32767) p = 32767;
    if (p < -32767) p = -32767;
    predictor = p;
    const int32_t index = stepIndex + kImaIndexTable[code & 15];
    stepIndex = index < 0 ? 0 : (index > 88 ? 88 : index);
    return p;
}

void resetDecoder(AdpcmState& state);
// One 4-bit code for channel `ch`: returns the new predictor (the sample).
int32_t decodeNibble(AdpcmState& state, int ch, uint8_t code);
// 2048 frames into left/right; returns the song bytes consumed (2064..2072).
int32_t decodeStereo(AdpcmState& state, const uint8_t* source, int16_t* left, int16_t* right);
// 2048 samples; returns the bytes consumed (1024 plus 4 per header).
int32_t decodeMono(AdpcmState& state, const uint8_t* source, int16_t* out);
