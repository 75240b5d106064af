// The synthesiser that plays a score: per channel a few voices of one of the
// instruments below, equal-power panning, a tempo-synced ping-pong delay and
// one reverb shared through sends, and the key channel (the kick) ducking
// the channels that ask for it.  Looping songs are played twice and the
// second pass kept, so delay and reverb tails run across the loop point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "music/score.h"

namespace music::synth {

enum class Instrument {
    Kick,      // sine with a fast pitch drop and a click
    Snare,     // two tones and high-passed noise
    Clap,      // band-passed noise in three bursts and a tail
    HatClosed, // high-passed noise and inharmonic squares, short
    HatOpen,   // the same, long; a closed hat on its channel chokes it
    Crash,     // long bright noise
    Bass,      // saw and sub square through a resonant low-pass with a cutoff envelope
    Pad,       // three detuned saws, slow attack
    WarmPad,   // the pad, darker and slower
    Lead,      // saw and square, delayed vibrato, slides
    Pluck,     // short filtered square: arpeggios
    Bell,      // two-operator FM, long decay
    Sub,       // soft sine bass
    Sweep,     // noise through a band-pass rising over the note's length
    Boom,      // an impact: a deep swept sine and a falling noise burst
};

// The names the song text uses, in the order of the enum.
const std::vector<std::string>& instrumentNames();

constexpr int kSampleRate = 22050;

struct Stereo {
    std::vector<float> left, right;
};

// Plays the score into `length` samples per side (silence past its last row,
// tails cut at `length`).  A looping score is rendered twice and the second
// pass returned; `length` is then the loop's length.
Stereo render(const score::Score& song, size_t length);

// Master stage: scales the sides so that the whole song's RMS is
// `targetRms` (fraction of full scale), bends the few peaks above `knee`
// smoothly towards `ceiling` (never reaching it), and converts to 16 bits.
struct MasterLevels {
    float gain = 0;
    double peak = 0, rms = 0;  // of the result, as fractions of full scale
};
MasterLevels master(std::vector<std::vector<float>*> sides, float targetRms, float knee, float ceiling,
                    std::vector<std::vector<int16_t>*> out);

// Level of 16-bit samples as fractions of full scale (32767).
double peakOf(const std::vector<int16_t>& s);
double rmsOf(const std::vector<int16_t>& s);

}  // namespace music::synth
