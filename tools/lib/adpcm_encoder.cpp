/*
 * Encodes 16-bit PCM into IMA ADPCM blocks, stereo or mono, by choosing for each sample the code
 * whose result under the decoder's own step lands closest to it. Each block starts with one header
 * per channel holding the state the decoder begins that block in, so a block can be decoded on its
 * own. Predictor and step index carry over from block to block. The caller can ask for a copy of
 * that state after a given sample and start a later encoding from it.
 */
#include "adpcm_encoder.h"

#include <cstdlib>

namespace {

// Picks the code whose decoded value lies nearest the target and advances
// the channel state by it.  Ties go to the smaller step index, which keeps
// the quantiser from growing without need.
inline uint8_t encodeSample(int32_t& predictor, int32_t& stepIndex, int32_t target) {
    uint8_t best = 0;
    int32_t bestErr = INT32_MAX, bestP = predictor, bestI = stepIndex;
    for (uint8_t code = 0; code < 16; ++code) {
        int32_t p = predictor, i = stepIndex;
        imaStep(p, i, code);
        const int32_t err = std::abs(p - target);
        // Equal error and equal step index keep the earlier, lower code, so the choice is fixed
        // for a given input.
        if (err < bestErr || (err == bestErr && i < bestI)) {
            best = code;
            bestErr = err;
            bestP = p;
            bestI = i;
        }
    }
    predictor = bestP;
    stepIndex = bestI;
    return best;
}

// Header layout: the predictor as a little-endian 16-bit value, then the step index, then a zero
// byte.
void putHeader(uint8_t* h, int32_t predictor, int32_t stepIndex) {
    const uint16_t p = static_cast<uint16_t>(static_cast<int16_t>(predictor));
    h[0] = static_cast<uint8_t>(p & 0xFF);
    h[1] = static_cast<uint8_t>(p >> 8);
    h[2] = static_cast<uint8_t>(stepIndex);
    h[3] = 0;
}

}  // namespace

std::vector<uint8_t> encodeAdpcmStereo(const int16_t* left, const int16_t* right, size_t frames, int blocks,
                                       const AdpcmStart& start, size_t stateAt, AdpcmStart* endState) {
    std::vector<uint8_t> out(static_cast<size_t>(blocks) * kAdpcmBlockBytes, 0);
    int32_t predictor[2] = {start.predictor[0], start.predictor[1]};
    int32_t index[2] = {start.stepIndex[0], start.stepIndex[1]};
    const int16_t* in[2] = {left, right};
    size_t frame = 0;
    // Past the input's end each channel reads 0, so the last block is padded with encoded silence.
    auto sample = [&](int ch, size_t n) -> int32_t { return n < frames ? in[ch][n] : 0; };
    for (int b = 0; b < blocks; ++b) {
        uint8_t* block = out.data() + static_cast<size_t>(b) * kAdpcmBlockBytes;
        putHeader(block, predictor[0], index[0]);
        putHeader(block + 4, predictor[1], index[1]);
        for (int g = 0; g < kStereoFramesPerBlock / 8; ++g) {
            // Each group holds 8 frames: four bytes of left codes, then four of right, two codes
            // per byte with the earlier sample in the low nibble.
            uint8_t* group = block + 8 + 8 * g;
            for (int ch = 0; ch < 2; ++ch) {
                for (int i = 0; i < 8; ++i) {
                    const uint8_t code = encodeSample(predictor[ch], index[ch], sample(ch, frame + i));
                    group[4 * ch + i / 2] |= static_cast<uint8_t>((i & 1) ? code << 4 : code);
                }
            }
            frame += 8;
            // stateAt is matched only at group ends, that is at multiples of 8 frames; 0 never
            // matches because frame is advanced first.
            if (endState && frame == stateAt) {
                for (int ch = 0; ch < 2; ++ch) {
                    endState->predictor[ch] = predictor[ch];
                    endState->stepIndex[ch] = index[ch];
                }
            }
        }
    }
    return out;
}

std::vector<uint8_t> encodeAdpcmMono(const int16_t* samples, size_t count, int blocks, const AdpcmStart& start,
                                     size_t stateAt, AdpcmStart* endState) {
    std::vector<uint8_t> out(static_cast<size_t>(blocks) * kAdpcmBlockBytes, 0);
    int32_t predictor = start.predictor[0];
    int32_t index = start.stepIndex[0];
    size_t n = 0;
    for (int b = 0; b < blocks; ++b) {
        uint8_t* block = out.data() + static_cast<size_t>(b) * kAdpcmBlockBytes;
        putHeader(block, predictor, index);
        for (int k = 0; k < kAdpcmBlockBytes - 4; ++k) {
            uint8_t byte = 0;
            for (int half = 0; half < 2; ++half) {
                const int32_t target = n < count ? samples[n] : 0;
                const uint8_t code = encodeSample(predictor, index, target);
                byte |= static_cast<uint8_t>(half ? code << 4 : code);
                ++n;
                // Checked after every sample, so any count up to blocks * 2040 can be captured; a
                // stateAt of 0 never matches and leaves endState untouched.
                if (endState && n == stateAt) {
                    endState->predictor[0] = predictor;
                    endState->stepIndex[0] = index;
                }
            }
            block[4 + k] = byte;
        }
    }
    return out;
}
