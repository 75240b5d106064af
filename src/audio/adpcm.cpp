#include "audio/adpcm.h"

const int16_t kImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int8_t kImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

void resetDecoder(AdpcmState& s) {
    s.predictor[0] = s.predictor[1] = 0;
    s.stepIndex[0] = s.stepIndex[1] = 0;
    s.blockBytesLeft = 0;
}

int32_t decodeNibble(AdpcmState& s, int ch, uint8_t code) {
    const int32_t step = kImaStepTable[s.stepIndex[ch]];
    int32_t diff = step >> 3;
    if (code & 4) diff += step;
    if (code & 2) diff += step >> 1;
    if (code & 1) diff += step >> 2;
    int32_t p = (code & 8) ? s.predictor[ch] - diff : s.predictor[ch] + diff;
    // The lower limit is -32767, so the 8-bit conversion stays within 0..255.
    if (p > 32767) p = 32767;
    if (p < -32767) p = -32767;
    s.predictor[ch] = p;
    int32_t index = s.stepIndex[ch] + kImaIndexTable[code & 15];
    s.stepIndex[ch] = index < 0 ? 0 : (index > 88 ? 88 : index);
    return p;
}

namespace {
void readHeader(AdpcmState& s, int ch, const uint8_t* h) {
    s.predictor[ch] = static_cast<int16_t>(h[0] | (h[1] << 8));
    s.stepIndex[ch] = h[2] > 88 ? 88 : h[2];
}
}  // namespace

int32_t decodeStereo(AdpcmState& s, const uint8_t* source, int16_t* left, int16_t* right) {
    int32_t consumed = 0;
    int frames = 0;
    while (frames < kAdpcmFramesPerCall) {
        if (s.blockBytesLeft == 0) {
            readHeader(s, 0, source + consumed);
            readHeader(s, 1, source + consumed + 4);
            s.blockBytesLeft = kAdpcmBlockBytes - 8;
            consumed += 8;
        }
        while (s.blockBytesLeft > 0 && frames < kAdpcmFramesPerCall) {
            const uint8_t* g = source + consumed;
            for (int i = 0; i < 4; ++i) {
                left[frames + 2 * i] = static_cast<int16_t>(decodeNibble(s, 0, g[i] & 0x0F));
                left[frames + 2 * i + 1] = static_cast<int16_t>(decodeNibble(s, 0, g[i] >> 4));
            }
            for (int i = 0; i < 4; ++i) {
                right[frames + 2 * i] = static_cast<int16_t>(decodeNibble(s, 1, g[4 + i] & 0x0F));
                right[frames + 2 * i + 1] = static_cast<int16_t>(decodeNibble(s, 1, g[4 + i] >> 4));
            }
            s.blockBytesLeft -= 8;
            consumed += 8;
            frames += 8;
        }
    }
    return consumed;
}

int32_t decodeMono(AdpcmState& s, const uint8_t* source, int16_t* out) {
    int32_t consumed = 0;
    int samples = 0;
    while (samples < kAdpcmFramesPerCall) {
        if (s.blockBytesLeft == 0) {
            readHeader(s, 0, source + consumed);
            s.blockBytesLeft = kAdpcmBlockBytes - 4;
            consumed += 4;
        }
        while (s.blockBytesLeft > 0 && samples < kAdpcmFramesPerCall) {
            uint8_t b = source[consumed];
            out[samples++] = static_cast<int16_t>(decodeNibble(s, 0, b & 0x0F));
            out[samples++] = static_cast<int16_t>(decodeNibble(s, 0, b >> 4));
            s.blockBytesLeft -= 1;
            consumed += 1;
        }
    }
    return consumed;
}
