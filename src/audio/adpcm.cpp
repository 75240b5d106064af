/*
 * Decodes IMA ADPCM in fixed-size blocks, each starting with a header per channel that resets the
 * predictor and step index. resetDecoder zeroes the state so that the first call reads a header.
 * decodeStereo and decodeMono then fill kAdpcmFramesPerCall frames per call, carry each channel's
 * state and the bytes left in the current block across calls in AdpcmState, and return how many
 * source bytes they used. The caller adds that count to its read position.
 */
#include "audio/adpcm.h"

// The standard IMA step sizes, from 7 up to 32767 across 89 indices.
const int16_t kImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Codes 0..3 lower the step index by one and codes 4..7 raise it by 2 to 8; the sign bit (8)
// leaves the change the same.
const int8_t kImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

void resetDecoder(AdpcmState& s) {
    s.predictor[0] = s.predictor[1] = 0;
    s.stepIndex[0] = s.stepIndex[1] = 0;
    // Zero bytes left makes the next decode call start by reading a block header.
    s.blockBytesLeft = 0;
}


// Steps the channel's state stored in AdpcmState itself rather than in a local copy.
int32_t decodeNibble(AdpcmState& s, int ch, uint8_t code) { return imaStep(s.predictor[ch], s.stepIndex[ch], code); }

namespace {

// The decoder state of one channel, kept in locals while a call runs.
struct Channel {
    int32_t predictor, stepIndex;
    void header(const uint8_t* h) {
        // Sign-extended from 16 bits: for example, bytes FF 7F give 32767 and 00 80 give -32768.
        predictor = static_cast<int16_t>(h[0] | (h[1] << 8));
        // Clamped to 88, the last index of the step table.
        stepIndex = h[2] > 88 ? 88 : h[2];
    }
    int16_t next(uint8_t code) { return static_cast<int16_t>(imaStep(predictor, stepIndex, code)); }
};

}  // namespace

int32_t decodeStereo(AdpcmState& s, const uint8_t* source, int16_t* left, int16_t* right) {
    // State is copied into locals for the call and written back once at the end.
    Channel l{s.predictor[0], s.stepIndex[0]}, r{s.predictor[1], s.stepIndex[1]};
    int32_t bytesLeft = s.blockBytesLeft;
    int32_t consumed = 0;
    int frames = 0;
    while (frames < kAdpcmFramesPerCall) {
        if (bytesLeft == 0) {
            // The block's 8 header bytes are 4 for left and then 4 for right; only the first three
            // bytes of each are read.
            l.header(source + consumed);
            r.header(source + consumed + 4);
            bytesLeft = kAdpcmBlockBytes - 8;
            consumed += 8;
        }
        // Each 8-byte group yields 8 frames per channel, so a call's consumed count equals its
        // frames plus 8 for each header it crossed.
        while (bytesLeft > 0 && frames < kAdpcmFramesPerCall) {
            // 4 bytes of left codes, then 4 of right, low nibble first.
            const uint8_t* g = source + consumed;
            for (int i = 0; i < 4; ++i) {
                const uint8_t a = g[i], b = g[4 + i];
                left[frames + 2 * i] = l.next(a & 0x0F);
                left[frames + 2 * i + 1] = l.next(a >> 4);
                right[frames + 2 * i] = r.next(b & 0x0F);
                right[frames + 2 * i + 1] = r.next(b >> 4);
            }
            bytesLeft -= 8;
            consumed += 8;
            frames += 8;
        }
    }
    s.predictor[0] = l.predictor;
    s.stepIndex[0] = l.stepIndex;
    s.predictor[1] = r.predictor;
    s.stepIndex[1] = r.stepIndex;
    // Keeps the position inside the current block, so the next call resumes mid-block without
    // reading a header.
    s.blockBytesLeft = bytesLeft;
    return consumed;
}

int32_t decodeMono(AdpcmState& s, const uint8_t* source, int16_t* out) {
    Channel c{s.predictor[0], s.stepIndex[0]};
    int32_t bytesLeft = s.blockBytesLeft;
    int32_t consumed = 0;
    int samples = 0;
    while (samples < kAdpcmFramesPerCall) {
        if (bytesLeft == 0) {
            c.header(source + consumed);
            // The mono header is 4 bytes, and the rest of the block is codes.
            bytesLeft = kAdpcmBlockBytes - 4;
            consumed += 4;
        }
        while (bytesLeft > 0 && samples < kAdpcmFramesPerCall) {
            // Each byte yields two samples, low nibble first.
            const uint8_t b = source[consumed];
            out[samples++] = c.next(b & 0x0F);
            out[samples++] = c.next(b >> 4);
            bytesLeft -= 1;
            consumed += 1;
        }
    }
    s.predictor[0] = c.predictor;
    s.stepIndex[0] = c.stepIndex;
    s.blockBytesLeft = bytesLeft;
    return consumed;
}
