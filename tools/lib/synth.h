// A small synthesiser that plays a score: one instrument per channel, every
// note rendered on its own (from its row to the next cell of its channel,
// then its release) and mixed in.  Looping songs wrap their tails around to
// the start, so the end joins the beginning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "score.h"

namespace synth {

enum class Instrument {
    Kick,   // pitch-swept sine
    Snare,  // tone and noise; note 37 plays a ghost note
    Hat,    // high noise; 42 closed, 46 open, 49 crash
    Bass,   // saw and sine through a closing low-pass
    Pad,    // detuned saws, slow attack, wide
    Pluck,  // short filtered saw
    Bell,   // two sine partials with a long decay
};

struct Channel {
    Instrument instrument;
    float gain;
    float pan;  // -1 left .. 1 right
};

struct RenderPlan {
    int sampleRate = 22050;
    double rowSamples = 0;  // samples per row
    size_t length = 0;      // samples per channel of the result
    bool loop = false;      // tails past the end wrap to the start
};

struct Stereo {
    std::vector<float> left, right;
};

Stereo render(const score::Score& song, const std::vector<Channel>& channels, const RenderPlan& plan);

// Gentle saturation for samples in -1..1: y = tanh(drive x) / tanh(drive).
void softClip(std::vector<float>& samples, float drive);

// The gain that brings the loudest sample of the buffers to `peak` (a
// fraction of 16-bit full scale).
float gainForPeak(const std::vector<const std::vector<float>*>& buffers, float peak);
// Scaled by `gain`, rounded and limited to 16 bits.
std::vector<int16_t> toPcm16(const std::vector<float>& samples, float gain);

}  // namespace synth
