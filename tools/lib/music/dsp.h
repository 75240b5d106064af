// Building blocks of the synthesiser: band-limited oscillators, a resonant
// state-variable filter, envelopes, a noise source, panning, and the two
// shared effects (a tempo-synced ping-pong delay and a small reverb).
// Everything is single precision and deterministic.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace music::dsp {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

inline float midiHz(float note) { return 440.0f * std::exp2((note - 69.0f) * (1.0f / 12.0f)); }

// Two-sample polynomial correction of a unit jump at phase 0 (t in 0..1,
// dt the phase step): subtracted from a naive saw it removes most of the
// energy that would fold back from above half the sample rate.
inline float polyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

struct Saw {
    float phase = 0, dt = 0;
    float next() {
        const float v = 2.0f * phase - 1.0f - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        return v;
    }
};

// Square with a corrected jump at both edges.
struct Square {
    float phase = 0, dt = 0, width = 0.5f;
    float next() {
        float v = phase < width ? 1.0f : -1.0f;
        v += polyBlep(phase, dt);
        float t2 = phase - width;
        if (t2 < 0) t2 += 1.0f;
        v -= polyBlep(t2, dt);
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        return v;
    }
};

// White noise from xorshift32, in -1..1.
struct Noise {
    uint32_t s = 0x9E3779B9u;
    explicit Noise(uint32_t seed = 1) : s(seed ? seed : 0x9E3779B9u) {}
    float next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(static_cast<int32_t>(s)) * (1.0f / 2147483648.0f);
    }
};

// Trapezoidal state-variable filter: stable for any cutoff below half the
// sample rate, resonance from q (0.5 flat .. 20 ringing).  One pass gives
// low-, band- and high-pass.
struct Svf {
    float ic1 = 0, ic2 = 0;
    float a1 = 0, a2 = 0, a3 = 0, k = 1;
    float low = 0, band = 0, high = 0;
    void set(float hz, float q, float sampleRate) {
        const float fc = std::fmin(hz, sampleRate * 0.47f);
        const float g = std::tan(kPi * fc / sampleRate);
        k = 1.0f / q;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void process(float x) {
        const float v3 = x - ic2;
        const float v1 = a1 * ic1 + a2 * v3;
        const float v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0f * v1 - ic1;
        ic2 = 2.0f * v2 - ic2;
        low = v2;
        band = v1;
        high = x - k * v1 - v2;
    }
};

struct OnePole {
    float y = 0, a = 1;
    void set(float hz, float sampleRate) { a = 1.0f - std::exp(-kTwoPi * hz / sampleRate); }
    float process(float x) { return y += a * (x - y); }
};

// Attack (linear), decay to sustain and release (exponential, reaching
// -60 dB after the given time).  Times in seconds.
struct Adsr {
    enum Stage : uint8_t { Idle, Attack, Decay, Sustain, Release };
    Stage stage = Idle;
    float level = 0, attackStep = 1, decayCoef = 0, sustain = 1, releaseCoef = 0;
    void setup(float attack, float decay, float sustainLevel, float release, float sampleRate) {
        attackStep = attack > 0 ? 1.0f / (attack * sampleRate) : 1.0f;
        decayCoef = decay > 0 ? std::exp(-6.9f / (decay * sampleRate)) : 0.0f;
        sustain = sustainLevel;
        releaseCoef = release > 0 ? std::exp(-6.9f / (release * sampleRate)) : 0.0f;
    }
    void gateOn() { stage = Attack; }
    void gateOff() {
        if (stage != Idle) stage = Release;
    }
    float next() {
        switch (stage) {
        case Idle: return 0.0f;
        case Attack:
            level += attackStep;
            if (level >= 1.0f) {
                level = 1.0f;
                stage = Decay;
            }
            break;
        case Decay:
            level = sustain + (level - sustain) * decayCoef;
            if (level - sustain < 1e-4f) stage = Sustain;
            break;
        case Sustain: level = sustain; break;
        case Release:
            level *= releaseCoef;
            if (level < 1e-5f) {
                level = 0;
                stage = Idle;
            }
            break;
        }
        return level;
    }
    bool done() const { return stage == Idle; }
};

// Equal-power pan: -1 left .. 1 right; the centre gives both sides 0.707.
struct PanGains {
    float left, right;
};
inline PanGains equalPowerPan(float pan) {
    const float a = (pan + 1.0f) * (kPi * 0.25f);
    return {std::cos(a), std::sin(a)};
}

// Ping-pong delay: the input goes to the left line, each line feeds the
// other through a gentle low-pass, so repeats alternate sides and darken.
class PingPongDelay {
public:
    PingPongDelay(size_t delaySamples, float feedback, float dampHz, float sampleRate);
    // Adds the wet signal for `n` samples of input into outL/outR.
    void process(const float* in, float* outL, float* outR, size_t n);

private:
    std::vector<float> left_, right_;
    size_t pos_ = 0;
    float feedback_;
    OnePole dampL_, dampR_;
};

// Feedback delay network of eight lines (Hadamard mixing, damping in the
// loop) after two diffusing all-passes: a small hall, stereo out.
class Reverb {
public:
    Reverb(float decaySeconds, float dampHz, float sampleRate);
    void process(const float* in, float* outL, float* outR, size_t n);

private:
    static constexpr int kLines = 8;
    std::vector<float> lines_[kLines];
    size_t pos_[kLines] = {};
    float gain_[kLines] = {};
    OnePole damp_[kLines];
    std::vector<float> ap_[2];
    size_t apPos_[2] = {};
};

}  // namespace music::dsp
