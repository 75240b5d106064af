/*
 * Implements the two shared effects: a delay whose two lines feed each other, and an eight-line
 * feedback network that follows two all-passes. Both keep their buffers and write positions
 * between calls, so successive process calls continue one stream. Both add into the caller's
 * output rather than overwriting it.
 */
#include "music/dsp.h"

namespace music::dsp {

PingPongDelay::PingPongDelay(size_t delaySamples, float feedback, float dampHz, float sampleRate)
    : left_(delaySamples ? delaySamples : 1, 0.0f), right_(delaySamples ? delaySamples : 1, 0.0f), feedback_(feedback) {
    dampL_.set(dampHz, sampleRate);
    dampR_.set(dampHz, sampleRate);
}

void PingPongDelay::process(const float* in, float* outL, float* outR, size_t n) {
    const size_t len = left_.size();
    for (size_t i = 0; i < n; ++i) {
        const float l = left_[pos_];
        const float r = right_[pos_];
        outL[i] += l;
        outR[i] += r;
        // Only the left line takes the input, and each line is refilled from the other's damped
        // output. An echo therefore changes sides every delaySamples, and with feedback below 1 it
        // shrinks on each pass.
        left_[pos_] = in[i] + dampR_.process(r) * feedback_;
        right_[pos_] = dampL_.process(l) * feedback_;
        if (++pos_ == len) pos_ = 0;
    }
}

namespace {
// Mutually prime line lengths (samples at 22050 Hz: 29..67 ms).
constexpr size_t kLineLengths[8] = {641, 743, 857, 953, 1063, 1187, 1291, 1481};
constexpr size_t kAllPassLengths[2] = {142, 379};
constexpr float kAllPassGain = 0.6f;
}  // namespace

Reverb::Reverb(float decaySeconds, float dampHz, float sampleRate) {
    for (int i = 0; i < kLines; ++i) {
        // The lengths are given at 22050 Hz and scaled to the rate used: 641 becomes 1282 at 44100
        // Hz.
        const size_t len = static_cast<size_t>(kLineLengths[i] * sampleRate / 22050.0f);
        lines_[i].assign(len, 0.0f);
        // -60 dB after decaySeconds for a signal circulating through this line.
        gain_[i] = std::pow(10.0f, -3.0f * static_cast<float>(len) / (decaySeconds * sampleRate));
        damp_[i].set(dampHz, sampleRate);
    }
    // The all-pass lengths are not scaled by the sample rate.
    for (int i = 0; i < 2; ++i) ap_[i].assign(kAllPassLengths[i], 0.0f);
}

void Reverb::process(const float* in, float* outL, float* outR, size_t n) {
    float v[kLines];
    for (size_t s = 0; s < n; ++s) {
        // Diffuse the input.
        float x = in[s];
        for (int a = 0; a < 2; ++a) {
            float& d = ap_[a][apPos_[a]];
            // An all-pass step: the output is the stored value minus g times the input, and the
            // store takes the input plus g times that output. Every frequency passes at equal gain
            // while its phase is smeared.
            const float y = d - kAllPassGain * x;
            d = x + kAllPassGain * y;
            x = y;
            if (++apPos_[a] == ap_[a].size()) apPos_[a] = 0;
        }
        for (int i = 0; i < kLines; ++i) v[i] = damp_[i].process(lines_[i][pos_[i]] * gain_[i]);
        // Even lines feed the left output and odd lines the right.
        outL[s] += v[0] + v[2] + v[4] + v[6];
        outR[s] += v[1] + v[3] + v[5] + v[7];
        // Fast Hadamard transform, scaled to stay lossless.
        for (int h = 1; h < kLines; h <<= 1)
            for (int i = 0; i < kLines; i += h << 1)
                for (int j = i; j < i + h; ++j) {
                    const float a = v[j], b = v[j + h];
                    v[j] = a + b;
                    v[j + h] = a - b;
                }
        // The unscaled eight-point transform multiplies energy by 8, so this factor keeps the
        // mixing lossless and leaves the decay to gain_ alone.
        constexpr float kNorm = 0.35355339f;  // 1 / sqrt(8)
        for (int i = 0; i < kLines; ++i) {
            // The diffused input enters every line after the mixing.
            lines_[i][pos_[i]] = v[i] * kNorm + x;
            if (++pos_[i] == lines_[i].size()) pos_[i] = 0;
        }
    }
}

}  // namespace music::dsp
