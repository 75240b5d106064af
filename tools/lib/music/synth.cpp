/*
 * Renders a Score to floating-point stereo and masters that to 16-bit samples. render flattens the
 * order list into events sorted by row and then works through the rows in order. Each row's events
 * release the channel's current voice and start new ones. Active voices are rendered in blocks of
 * kControl samples, ducked by the key channel, and summed into the dry mix and the delay and
 * reverb sends, and the effects' output is then added. Voices, channels, the delay, the reverb and
 * the ducker carry state from row to row, so rows must be processed in sequence. master scales to
 * a target RMS, bends peaks above a knee and quantises.
 */
#include "music/synth.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "music/dsp.h"

namespace music::synth {

const std::vector<std::string>& instrumentNames() {
    // The order must match the Instrument enumeration: instrumentsOf turns a name's position in
    // this list into an Instrument value.
    static const std::vector<std::string> names = {"kick", "snare", "clap",  "hat",   "openhat", "crash", "bass", "pad",
                                                   "warmpad", "lead", "pluck", "bell", "sub",    "sweep", "boom"};
    return names;
}

namespace {

constexpr float kSr = static_cast<float>(kSampleRate);
// Per-block values such as pitch and cutoff are recomputed every kControl samples. A 2359-sample
// row gets 148 blocks, the last one 7 samples long.
constexpr size_t kControl = 16;  // samples between updates of pitch and cutoff
// Each channel can hold up to three sounding notes, so released tails ring under the notes that
// follow.
constexpr int kVoicesPerChannel = 3;

// Soft saturation, about tanh for |x| < 3.
inline float saturate(float x) {
    x = std::clamp(x, -3.0f, 3.0f);
    // At |x| = 3 the fraction gives 3*36/108 = 1, so after the clamp the output stays within ±1
    // with no jump at the clamp.
    return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
}

inline float decayCoef(float seconds) { return std::exp(-6.9f / (seconds * kSr)); }  // -60 dB after `seconds`

// Six square waves at inharmonic ratios: the metal in hats and cymbals.
struct Metal {
    std::array<float, 6> phase{}, dt{};
    void setup(float base) {
        static const float kRatios[6] = {1.0f, 1.4471f, 1.6170f, 1.9265f, 2.5028f, 2.6637f};
        for (int i = 0; i < 6; ++i) {
            dt[static_cast<size_t>(i)] = base * kRatios[i] / kSr;
            // Starting phases are 0.13 apart, so the six squares do not all switch together at
            // first.
            phase[static_cast<size_t>(i)] = 0.13f * static_cast<float>(i);
        }
    }
    float next() {
        float v = 0;
        for (size_t i = 0; i < 6; ++i) {
            v += phase[i] < 0.5f ? 1.0f : -1.0f;
            phase[i] += dt[i];
            if (phase[i] >= 1.0f) phase[i] -= 1.0f;
        }
        // The sum of six ±1 values, scaled into -1..1.
        return v * (1.0f / 6.0f);
    }
};

struct Voice {
    Instrument inst = Instrument::Kick;
    bool active = false;
    float note = 60, vel = 1;
    float glideFrom = 0;      // semitones below/above the note at the start of a slide
    uint32_t glideLen = 0;    // samples the slide lasts
    int arp1 = 0, arp2 = 0;   // arpeggio steps (semitones), 0 0: none
    uint32_t arpPeriod = 1;
    uint32_t age = 0, gateLen = 0;
    bool choking = false;
    float choke = 1.0f;

    dsp::Saw saw[3];
    dsp::Square sq;
    dsp::Svf f1, f2;
    dsp::Adsr amp;
    dsp::Noise noise{1};
    Metal metal;
    float phase = 0, phase2 = 0;
    float e1 = 0, e2 = 0, e3 = 0;  // instrument envelopes
    float c1 = 0, c2 = 0, c3 = 0;  // their per-sample coefficients

    float pitchAt() const {
        float p = note;
        // The slide starts glideFrom semitones away and moves linearly to the note. Starting 2
        // semitones below, it sounds 1 below halfway through.
        if (glideLen && age < glideLen) p += glideFrom * (1.0f - static_cast<float>(age) / static_cast<float>(glideLen));
        if (arp1 || arp2) {
            // The arpeggio cycles through the base note, +arp1 and +arp2, each step lasting
            // arpPeriod samples.
            const uint32_t step = (age / arpPeriod) % 3;
            p += step == 1 ? static_cast<float>(arp1) : step == 2 ? static_cast<float>(arp2) : 0.0f;
        }
        return p;
    }
};

bool isDrum(Instrument inst) {
    switch (inst) {
    case Instrument::Kick:
    case Instrument::Snare:
    case Instrument::Clap:
    case Instrument::HatClosed:
    case Instrument::HatOpen:
    case Instrument::Crash:
    case Instrument::Boom:
        return true;
    default:
        return false;
    }
}

// The envelopes and filters of a drum hit: e1..e3 decay from 1 by c1..c3 a sample.
void setUpDrum(Voice& v) {
    // Each drum sets only the envelopes and filters it reads; the rest keep the values Voice{}
    // gave them.
    switch (v.inst) {
    case Instrument::Kick:
        v.e1 = 1;                       // amplitude
        v.c1 = decayCoef(0.55f);
        v.e2 = 1;                       // pitch drop
        v.c2 = decayCoef(0.16f);
        v.e3 = 1;                       // click
        v.c3 = decayCoef(0.012f);
        v.f1.set(3200.0f, 0.8f, kSr);
        break;
    case Instrument::Snare:
        v.e1 = 1;
        v.c1 = decayCoef(0.28f);        // tone
        v.e2 = 1;
        v.c2 = decayCoef(0.42f);        // noise
        v.f1.set(1900.0f, 0.7f, kSr);
        v.f2.set(7000.0f, 0.6f, kSr);
        break;
    case Instrument::Clap:
        v.e2 = 1;
        v.c2 = decayCoef(0.5f);
        v.f1.set(1150.0f, 1.4f, kSr);
        v.f2.set(2500.0f, 0.7f, kSr);
        break;
    case Instrument::HatClosed:
    case Instrument::HatOpen:
    case Instrument::Crash:
        v.e1 = 1;
        v.c1 = decayCoef(v.inst == Instrument::HatClosed ? 0.09f : v.inst == Instrument::HatOpen ? 0.55f : 2.4f);
        v.metal.setup(v.inst == Instrument::Crash ? 420.0f : 540.0f);
        v.f1.set(v.inst == Instrument::Crash ? 4200.0f : 6800.0f, 0.7f, kSr);
        v.f2.set(9500.0f, 0.6f, kSr);
        break;
    case Instrument::Boom:
        v.e1 = 1;
        v.c1 = decayCoef(2.6f);
        v.e2 = 1;
        v.c2 = decayCoef(0.5f);
        v.e3 = 1;
        v.c3 = decayCoef(1.8f);
        break;
    default:
        break;
    }
}

// The envelopes, filters and oscillator phases of a tonal note.
void setUpTonal(Voice& v) {
    switch (v.inst) {
    case Instrument::Bass:
        // The Adsr arguments are attack, decay, sustain level and release, with times in seconds.
        v.amp.setup(0.003f, 0.5f, 0.75f, 0.06f, kSr);
        v.amp.gateOn();
        v.e1 = 1;
        v.c1 = decayCoef(0.55f);        // cutoff envelope
        break;
    case Instrument::Pad:
    case Instrument::WarmPad:
        if (v.inst == Instrument::Pad)
            v.amp.setup(0.45f, 1.5f, 0.8f, 1.1f, kSr);
        else
            v.amp.setup(1.2f, 3.0f, 0.85f, 2.2f, kSr);
        v.amp.gateOn();
        // Staggers the starting phases of the three saws.
        for (int i = 0; i < 3; ++i) v.saw[i].phase = 0.31f * static_cast<float>(i) + 0.1f;
        break;
    case Instrument::Lead:
        v.amp.setup(0.008f, 0.4f, 0.7f, 0.18f, kSr);
        v.amp.gateOn();
        v.e1 = 1;
        v.c1 = decayCoef(0.6f);
        v.saw[1].phase = 0.5f;
        break;
    case Instrument::Pluck:
        // A sustain of 0 makes the note fade away even while its gate is held.
        v.amp.setup(0.002f, 0.7f, 0.0f, 0.12f, kSr);
        v.amp.gateOn();
        v.e1 = 1;
        v.c1 = decayCoef(0.22f);
        v.sq.width = 0.3f;
        break;
    case Instrument::Bell:
        v.amp.setup(0.003f, 4.5f, 0.0f, 1.8f, kSr);
        v.amp.gateOn();
        v.e1 = 1;
        v.c1 = decayCoef(1.4f);         // modulation index
        break;
    case Instrument::Sub:
        v.amp.setup(0.04f, 0.8f, 0.8f, 0.5f, kSr);
        v.amp.gateOn();
        break;
    case Instrument::Sweep:
        // Zero attack and decay jump straight to full level; the sweep's audible rise comes from
        // renderSweep's x*x instead.
        v.amp.setup(0.0f, 0.0f, 1.0f, 0.08f, kSr);
        v.amp.gateOn();
        break;
    default:
        break;
    }
}

void start(Voice& v, Instrument inst, float note, float vel, uint32_t gateLen, uint32_t seed) {
    // Voice{} wipes the voice, but the slide and arpeggio that play has just set are carried over.
    // play must therefore set them before calling start.
    const float glideFrom = v.glideFrom;
    const uint32_t glideLen = v.glideLen;
    const int a1 = v.arp1, a2 = v.arp2;
    const uint32_t ap = v.arpPeriod;
    v = Voice{};
    v.glideFrom = glideFrom;
    v.glideLen = glideLen;
    v.arp1 = a1;
    v.arp2 = a2;
    v.arpPeriod = ap;
    v.inst = inst;
    v.active = true;
    v.note = note;
    v.vel = vel;
    v.gateLen = gateLen;
    // Each start gets its own noise sequence, derived from the channel's running seed.
    v.noise = dsp::Noise(seed * 2654435761u + 12345u);
    if (isDrum(inst))
        setUpDrum(v);
    else
        setUpTonal(v);
}

void release(Voice& v) {
    v.amp.gateOff();
    // Drums have no running Adsr, so gateOff leaves them alone. Only the open hat and the sweep
    // fade on release, through choke; other drums run out their own envelopes.
    if (v.inst == Instrument::HatOpen || v.inst == Instrument::Sweep) v.choking = true;
}

// Keeps a phase in [0, 1).
inline void advance(float& phase, float step) {
    phase += step;
    if (phase >= 1.0f) phase -= 1.0f;
}

// What a voice's instrument needs to know about one control block of `m`
// samples: pitch and cutoff are updated once a block.
struct Block {
    size_t m;
    float t;      // seconds since the note started
    float pitch;  // MIDI note, slide and arpeggio included
    float hz;
    float dt;     // phase step a sample
    float vel;
};

void renderKick(Voice& v, float* o, const Block& b) {
    for (size_t i = 0; i < b.m; ++i) {
        // The pitch starts at 4.2 times the note's frequency (1 + 2.6 + 0.6) and falls towards the
        // note as e2 decays.
        const float f = b.hz * (1.0f + 2.6f * v.e2 * v.e2 * v.e2 + 0.6f * v.e2);
        advance(v.phase, f / kSr);
        // A millisecond's rise keeps the attack from being a step.
        const float rise = std::min(1.0f, static_cast<float>(v.age + i + 1) * (1.0f / (0.001f * kSr)));
        const float body = saturate(1.5f * std::sin(dsp::kTwoPi * v.phase)) * v.e1 * rise;
        v.f1.process(v.noise.next());
        const float click = v.f1.band * v.e3 * rise;
        o[i] += (body + click) * b.vel;
        v.e1 *= v.c1;
        v.e2 *= v.c2;
        v.e3 *= v.c3;
    }
    // Checked once a block, so a voice ends on a block boundary.
    if (v.e1 < 1e-4f) v.active = false;
}

void renderSnare(Voice& v, float* o, const Block& b) {
    for (size_t i = 0; i < b.m; ++i) {
        const float drop = 1.0f + 0.25f * v.e1 * v.e1 * v.e1;
        // Two sine partials whose pitch is raised by up to 25% while the tone envelope is high.
        advance(v.phase, 185.0f * drop / kSr);
        advance(v.phase2, 330.0f * drop / kSr);
        const float tone = (std::sin(dsp::kTwoPi * v.phase) + 0.5f * std::sin(dsp::kTwoPi * v.phase2)) * v.e1 * v.e1;
        const float nz = v.noise.next();
        v.f1.process(nz);
        v.f2.process(v.f1.high);
        // The noise is high-passed and then low-passed, leaving a band between 1900 and 7000 Hz.
        // Squaring the envelope makes it fall faster.
        const float noise = v.f2.low * v.e2 * v.e2;
        o[i] += (0.55f * tone + 0.9f * noise) * b.vel;
        v.e1 *= v.c1;
        v.e2 *= v.c2;
    }
    if (v.e2 < 1e-4f) v.active = false;
}

void renderClap(Voice& v, float* o, const Block& b) {
    // Three short bursts 11 ms apart, then the tail.
    const uint32_t burst = static_cast<uint32_t>(0.011f * kSr);
    for (size_t i = 0; i < b.m; ++i) {
        const uint32_t a = v.age + static_cast<uint32_t>(i);
        float env;
        if (a < 3 * burst) {
            const float x = static_cast<float>(a % burst) / static_cast<float>(burst);
            env = (1.0f - x) * (1.0f - x);
        } else {
            // e2 is untouched during the bursts, so the tail's decay begins only once they are
            // over.
            env = v.e2;
            v.e2 *= v.c2;
            env *= env;
        }
        v.f1.process(v.noise.next());
        v.f2.process(v.f1.band);
        o[i] += v.f2.high * env * 1.6f * b.vel;
    }
    // The age test keeps the clap alive through the bursts, while e2 is still at 1 anyway.
    if (v.age > 3 * burst && v.e2 < 1e-3f) v.active = false;
}

// Closed and open hats and the crash: noise and metal through two filters.
void renderCymbal(Voice& v, float* o, const Block& b) {
    const float metalMix = v.inst == Instrument::Crash ? 0.5f : 0.35f;
    for (size_t i = 0; i < b.m; ++i) {
        const float x = v.noise.next() * (1.0f - metalMix) + v.metal.next() * metalMix;
        v.f1.process(x);
        v.f2.process(v.f1.high);
        o[i] += (v.f2.low * 0.6f + v.f1.high * 0.4f) * v.e1 * v.choke * b.vel;
        v.e1 *= v.c1;
        // After release the level falls 0.5% a sample, reaching about -60 dB after roughly 1380
        // samples.
        if (v.choking) v.choke *= 0.995f;
    }
    if (v.e1 < 1e-4f || v.choke < 1e-3f) v.active = false;
}

void renderBass(Voice& v, float* o, const Block& b) {
    // The cutoff starts at 95 + 1500*vel Hz and falls back towards 95 Hz as e1 squared decays, so
    // softer notes are darker.
    v.f1.set(95.0f + 1500.0f * v.e1 * v.e1 * b.vel, 3.2f, kSr);
    v.saw[0].dt = b.dt;
    // The square runs an octave below the saw.
    v.sq.dt = b.dt * 0.5f;
    for (size_t i = 0; i < b.m; ++i) {
        const float x = v.saw[0].next() * 0.8f + v.sq.next() * 0.5f;
        v.f1.process(x);
        o[i] += saturate(v.f1.low * 1.2f) * v.amp.next() * b.vel;
        v.e1 *= v.c1;
    }
    if (v.amp.done()) v.active = false;
}

// The pad and the warm pad: three detuned saws under a slowly moving filter.
void renderPad(Voice& v, float* o, const Block& b) {
    const bool warm = v.inst == Instrument::WarmPad;
    // Adding the note number shifts the LFO's phase for each note, so pads on different notes do
    // not sweep together.
    const float lfo = std::sin(dsp::kTwoPi * 0.13f * b.t + v.note);
    v.f1.set((warm ? 700.0f : 1500.0f) + (warm ? 250.0f : 600.0f) * lfo, 0.9f, kSr);
    static const float kDetune[3] = {0.9948f, 1.0f, 1.0058f};
    for (int k = 0; k < 3; ++k) v.saw[k].dt = b.dt * kDetune[k];
    for (size_t i = 0; i < b.m; ++i) {
        const float x = (v.saw[0].next() + v.saw[1].next() + v.saw[2].next()) * 0.33f;
        v.f1.process(x);
        o[i] += v.f1.low * v.amp.next() * b.vel;
    }
    if (v.amp.done()) v.active = false;
}

void renderLead(Voice& v, float* o, const Block& b) {
    // Vibrato comes in after a quarter second and grows over the next.
    const float depth = std::clamp((b.t - 0.25f) / 0.4f, 0.0f, 1.0f) * 0.3f;
    const float vib = depth * std::sin(dsp::kTwoPi * 5.5f * b.t);
    // Vibrato reaches its full 0.3 semitones from 0.65 s on, at 5.5 Hz.
    const float vdt = dsp::midiHz(b.pitch + vib) / kSr;
    v.saw[0].dt = vdt;
    // The second saw is 0.3% sharp, and the square runs an octave down.
    v.saw[1].dt = vdt * 1.003f;
    v.sq.dt = vdt * 0.5f;
    v.f1.set(700.0f + 3000.0f * v.e1, 1.6f, kSr);
    for (size_t i = 0; i < b.m; ++i) {
        const float x = (v.saw[0].next() + v.saw[1].next()) * 0.5f + 0.35f * v.sq.next();
        v.f1.process(x);
        o[i] += v.f1.low * v.amp.next() * b.vel;
        v.e1 *= v.c1;
    }
    if (v.amp.done()) v.active = false;
}

void renderPluck(Voice& v, float* o, const Block& b) {
    v.sq.dt = b.dt;
    v.saw[0].dt = b.dt * 1.004f;
    v.f1.set(350.0f + 4200.0f * v.e1 * v.e1, 2.6f, kSr);
    for (size_t i = 0; i < b.m; ++i) {
        v.f1.process(v.sq.next() * 0.6f + v.saw[0].next() * 0.4f);
        o[i] += v.f1.low * v.amp.next() * b.vel;
        v.e1 *= v.c1;
    }
    if (v.amp.done()) v.active = false;
}

void renderBell(Voice& v, float* o, const Block& b) {
    for (size_t i = 0; i < b.m; ++i) {
        // Two-operator FM: the modulator runs at 3.5 times the carrier with an index of 1.8 that
        // decays with e1, so the attack is bright and the tail nearly a sine.
        advance(v.phase2, b.dt * 3.5f);
        advance(v.phase, b.dt);
        const float mod = 1.8f * v.e1 * std::sin(dsp::kTwoPi * v.phase2);
        o[i] += std::sin(dsp::kTwoPi * v.phase + mod) * v.amp.next() * b.vel;
        v.e1 *= v.c1;
    }
    if (v.amp.done()) v.active = false;
}

void renderSub(Voice& v, float* o, const Block& b) {
    for (size_t i = 0; i < b.m; ++i) {
        advance(v.phase, b.dt);
        const float s = std::sin(dsp::kTwoPi * v.phase);
        // The squared term adds a little second harmonic, along with a DC offset.
        o[i] += (s + 0.15f * s * s) * v.amp.next() * b.vel;
    }
    if (v.amp.done()) v.active = false;
}

void renderSweep(Voice& v, float* o, const Block& b) {
    // Prevents a divide by zero when gateLen is 0.
    const float len = static_cast<float>(std::max<uint32_t>(v.gateLen, 1));
    const float x = std::min(1.0f, static_cast<float>(v.age) / len);
    // The band-pass rises five octaves over the gate, from 250 to 8000 Hz, and stays there once x
    // reaches 1.
    v.f1.set(250.0f * std::exp2(5.0f * x), 2.5f, kSr);
    for (size_t i = 0; i < b.m; ++i) {
        v.f1.process(v.noise.next());
        o[i] += v.f1.band * x * x * v.amp.next() * v.choke * b.vel;
        if (v.choking) v.choke *= 0.997f;
    }
    // The sweep also ends a quarter second after its gate, whatever its release has reached.
    if (v.amp.done() || v.choke < 1e-3f || v.age > v.gateLen + kSampleRate / 4) v.active = false;
}

void renderBoom(Voice& v, float* o, const Block& b) {
    v.f1.set(150.0f + 5000.0f * v.e2 * v.e2, 0.8f, kSr);
    for (size_t i = 0; i < b.m; ++i) {
        // The pitch starts at three times the note's frequency and falls towards it with e2.
        advance(v.phase, b.hz * (1.0f + 2.0f * v.e2 * v.e2) / kSr);
        v.f1.process(v.noise.next());
        o[i] += (saturate(1.3f * std::sin(dsp::kTwoPi * v.phase)) * v.e1 + v.f1.low * v.e3 * 0.8f) * b.vel;
        v.e1 *= v.c1;
        v.e2 *= v.c2;
        v.e3 *= v.c3;
    }
    if (v.e1 < 1e-4f) v.active = false;
}

// Adds `n` samples of the voice into out.
void renderVoice(Voice& v, float* out, size_t n) {
    // The loop stops at the first block after the voice turns inactive, so a finished voice adds
    // nothing to the rest of the row.
    for (size_t base = 0; base < n && v.active; base += kControl) {
        Block b;
        b.m = std::min(kControl, n - base);
        // t, pitch and hz are fixed for the whole block; the renderers step only their envelopes
        // and oscillators per sample.
        b.t = static_cast<float>(v.age) / kSr;
        b.pitch = v.pitchAt();
        b.hz = dsp::midiHz(b.pitch);
        b.dt = b.hz / kSr;
        b.vel = v.vel;
        float* o = out + base;
        switch (v.inst) {
        case Instrument::Kick: renderKick(v, o, b); break;
        case Instrument::Snare: renderSnare(v, o, b); break;
        case Instrument::Clap: renderClap(v, o, b); break;
        case Instrument::HatClosed:
        case Instrument::HatOpen:
        case Instrument::Crash: renderCymbal(v, o, b); break;
        case Instrument::Bass: renderBass(v, o, b); break;
        case Instrument::Pad:
        case Instrument::WarmPad: renderPad(v, o, b); break;
        case Instrument::Lead: renderLead(v, o, b); break;
        case Instrument::Pluck: renderPluck(v, o, b); break;
        case Instrument::Bell: renderBell(v, o, b); break;
        case Instrument::Sub: renderSub(v, o, b); break;
        case Instrument::Sweep: renderSweep(v, o, b); break;
        case Instrument::Boom: renderBoom(v, o, b); break;
        }
        // age counts samples since the start of the note. It drives slides, arpeggios, the clap's
        // bursts and the sweep's gate.
        v.age += static_cast<uint32_t>(b.m);
    }
}

struct ChannelState {
    score::ChannelSetup setup;
    dsp::PanGains pan{};
    std::array<Voice, kVoicesPerChannel> voices;
    int current = -1;      // the voice its last note started
    float lastNote = -1;   // for slides
    uint32_t seed = 0;
};

// The score as one flat list of cells per row with their gate lengths.
struct Event {
    int64_t row;
    int channel;
    score::Cell cell;
    int64_t gateRows;  // rows until the channel's next cell
};

std::vector<Event> flatten(const score::Score& s, int passes) {
    std::vector<Event> events;
    std::vector<int64_t> open(static_cast<size_t>(s.channels), -1);
    int64_t row = 0;
    // A looping song's order list is laid out twice, with row numbers rising across both passes.
    for (int pass = 0; pass < passes; ++pass)
        for (int p : s.orders) {
            const score::Pattern& pat = s.patterns[static_cast<size_t>(p)];
            for (int r = 0; r < pat.length; ++r, ++row)
                for (int ch = 0; ch < s.channels; ++ch) {
                    const score::Cell& c = pat.rows[static_cast<size_t>(r)][static_cast<size_t>(ch)];
                    if (c.note == score::kEmpty) continue;
                    int64_t& o = open[static_cast<size_t>(ch)];
                    // The channel's next non-empty cell, a note off included, ends the previous
                    // event's gate. A note at row 4 followed by one at row 12 gets gateRows 8.
                    if (o >= 0) events[static_cast<size_t>(o)].gateRows = row - events[static_cast<size_t>(o)].row;
                    o = static_cast<int64_t>(events.size());
                    events.push_back(Event{row, ch, c, -1});
                }
        }
    for (Event& e : events)
        if (e.gateRows < 0) e.gateRows = row - e.row;
    return events;
}

std::vector<ChannelState> channelsOf(const score::Score& song) {
    std::vector<ChannelState> chans(static_cast<size_t>(song.channels));
    for (size_t c = 0; c < chans.size(); ++c) {
        chans[c].setup = c < song.setup.size() ? song.setup[c] : score::ChannelSetup{};
        chans[c].pan = dsp::equalPowerPan(chans[c].setup.pan);
        // Gives each channel a distinct starting seed; channel 1 starts at 7936.
        chans[c].seed = static_cast<uint32_t>(c * 7919 + 17);
    }
    return chans;
}

// The song's instrument table as instruments of the synthesiser.
std::vector<Instrument> instrumentsOf(const score::Score& song) {
    std::vector<Instrument> instruments;
    for (const std::string& name : song.instruments) {
        const auto& names = instrumentNames();
        // Parsing has already checked that each name is in the list, so its position is a valid
        // Instrument.
        instruments.push_back(static_cast<Instrument>(std::find(names.begin(), names.end(), name) - names.begin()));
    }
    return instruments;
}

// Starts the note of `e` on its channel: the previous note releases.
void play(ChannelState& ch, const Event& e, Instrument inst, double rowSamples) {
    // Drums retrigger over themselves: the old hit is choked; tonal voices release.
    size_t slot = 0;
    // Takes the first free voice. If all three are sounding, the one with the greatest age (the
    // oldest note) is reused and cut off.
    for (size_t i = 0; i < ch.voices.size(); ++i)
        if (!ch.voices[i].active) {
            slot = i;
            break;
        } else if (ch.voices[i].age > ch.voices[slot].age) {
            slot = i;
        }
    Voice& v = ch.voices[slot];
    const float note = static_cast<float>(score::midiOf(e.cell.note));
    // Slide and arpeggio are cleared for every note and set only by this cell's effect, before
    // start, which keeps them.
    v.glideFrom = 0;
    v.glideLen = 0;
    v.arp1 = v.arp2 = 0;
    // A slide needs an earlier note on the channel; without one, S plays the note straight. param
    // counts quarter rows: S08 with 2359.35-sample rows glides for 4718 samples.
    if (e.cell.effect == 'S' && ch.lastNote >= 0) {
        v.glideFrom = ch.lastNote - note;
        v.glideLen = static_cast<uint32_t>(rowSamples * e.cell.param / 4.0);
    } else if (e.cell.effect == 'A') {
        v.arp1 = e.cell.param >> 4;
        v.arp2 = e.cell.param & 15;
        // The three arpeggio steps fill one row.
        v.arpPeriod = static_cast<uint32_t>(rowSamples / 3.0);
    }
    // Volume v20 gives velocity 0.5; a cell with no volume plays at 1.
    const float vel = e.cell.volume >= 0 ? static_cast<float>(e.cell.volume) / score::kFullVolume : 1.0f;
    // The gate is in samples; only the sweep reads it.
    const uint32_t gate = static_cast<uint32_t>(static_cast<double>(e.gateRows) * rowSamples);
    start(v, inst, note, vel, gate, ch.seed++);
    ch.current = static_cast<int>(slot);
    ch.lastNote = note;
}

// The working buffers of one row, each long enough for the longest row.
struct RowBuffers {
    // voice holds one channel's sum, duck holds the ducking curve, and wetL/wetR hold the effects'
    // output.
    std::vector<float> voice, dryL, dryR, delaySend, reverbSend, wetL, wetR, duck;
    explicit RowBuffers(size_t n)
        : voice(n), dryL(n), dryR(n), delaySend(n), reverbSend(n), wetL(n), wetR(n), duck(n) {}
};

// Every channel's voices for `n` samples, ducked, into the dry mix and the sends.
void mixChannels(std::vector<ChannelState>& chans, RowBuffers& b, size_t n) {
    std::fill_n(b.dryL.begin(), n, 0.0f);
    std::fill_n(b.dryR.begin(), n, 0.0f);
    std::fill_n(b.delaySend.begin(), n, 0.0f);
    std::fill_n(b.reverbSend.begin(), n, 0.0f);
    for (ChannelState& ch : chans) {
        bool any = false;
        for (const Voice& v : ch.voices) any |= v.active;
        if (!any) continue;
        std::fill_n(b.voice.begin(), n, 0.0f);
        for (Voice& v : ch.voices)
            if (v.active) renderVoice(v, b.voice.data(), n);
        const score::ChannelSetup& cs = ch.setup;
        // With duck 0.8 and the curve at 1, the channel keeps 20% of its level.
        if (cs.duck > 0)
            for (size_t i = 0; i < n; ++i) b.voice[i] *= 1.0f - cs.duck * b.duck[i];
        const float gl = cs.volume * ch.pan.left, gr = cs.volume * ch.pan.right;
        const float sd = cs.volume * cs.delay, sr = cs.volume * cs.reverb;
        for (size_t i = 0; i < n; ++i) {
            const float x = b.voice[i];
            b.dryL[i] += x * gl;
            b.dryR[i] += x * gr;
            b.delaySend[i] += x * sd;
            b.reverbSend[i] += x * sr;
        }
    }
}

// The ducking: a key hit sets the trigger, which decays; the level follows it
// with a 3 ms lag.
struct Ducker {
    float trigger = 0, level = 0;
    const float decay = decayCoef(0.28f);
    const float smooth = 1.0f - std::exp(-1.0f / (0.003f * kSr));
    void run(bool keyHit, float* curve, size_t n) {
        // Hits are known only per row, so the duck starts at the row's first sample.
        if (keyHit) trigger = 1.0f;
        for (size_t i = 0; i < n; ++i) {
            level += (trigger - level) * smooth;
            trigger *= decay;
            curve[i] = level;
        }
    }
};

}  // namespace

Stereo render(const score::Score& song, size_t length) {
    // A looping song is rendered twice and only the second pass is kept, so tails from the loop's
    // end already sound at its start.
    const int passes = song.loop ? 2 : 1;
    const std::vector<Event> events = flatten(song, passes);
    const int64_t rows = static_cast<int64_t>(song.totalRows()) * passes;
    const size_t offset = song.loop ? static_cast<size_t>(song.lengthSamples()) : 0;  // the pass we keep
    const size_t total = offset + length;

    std::vector<ChannelState> chans = channelsOf(song);
    const std::vector<Instrument> instruments = instrumentsOf(song);

    const double rowSamples = static_cast<double>(song.rowNum) / static_cast<double>(song.rowDen);
    // Delay: three rows (a dotted eighth at four rows a beat), ping-pong.
    dsp::PingPongDelay delay(static_cast<size_t>(std::llround(3.0 * rowSamples)), 0.42f, 2600.0f, kSr);
    dsp::Reverb reverb(2.2f, 4200.0f, kSr);

    Stereo out;
    out.left.assign(length, 0.0f);
    out.right.assign(length, 0.0f);

    // Rounding makes rows one sample longer or shorter than rowSamples, and the 2 extra samples
    // leave room for that.
    const size_t maxSeg = static_cast<size_t>(rowSamples) + 2;
    RowBuffers b(maxSeg);
    Ducker ducker;

    size_t next = 0;
    for (int64_t row = 0;; ++row) {
        const size_t s0 = static_cast<size_t>(song.rowStart(row));
        if (s0 >= total) break;
        // Within the scored rows a segment ends at the next row's start. Past them a segment is
        // floor(rowSamples) long, and either way it ends at total.
        const size_t s1 = row + 1 <= rows ? std::min(total, static_cast<size_t>(song.rowStart(row + 1))) : std::min(total, s0 + maxSeg - 2);
        const size_t n = s1 - s0;
        // The row's cells.
        bool keyHit = false;
        // events is sorted by row, so one index walks through it once over the whole render.
        for (; next < events.size() && events[next].row == row; ++next) {
            const Event& e = events[next];
            ChannelState& ch = chans[static_cast<size_t>(e.channel)];
            // Every cell, a note off included, first releases the channel's current voice.
            if (ch.current >= 0) release(ch.voices[static_cast<size_t>(ch.current)]);
            if (e.cell.note == score::kOff) {
                ch.current = -1;
                continue;
            }
            // A cell's own instrument overrides the channel's default, for this note only.
            const int instrument = e.cell.instrument >= 0 ? e.cell.instrument : ch.setup.instrument;
            play(ch, e, instruments[static_cast<size_t>(instrument)], rowSamples);
            if (ch.setup.key) keyHit = true;
        }
        // Sweeps end with their gate.
        for (ChannelState& ch : chans)
            for (Voice& v : ch.voices)
                if (v.active && v.inst == Instrument::Sweep && v.age >= v.gateLen) release(v);

        ducker.run(keyHit, b.duck.data(), n);
        mixChannels(chans, b, n);
        std::fill_n(b.wetL.begin(), n, 0.0f);
        std::fill_n(b.wetR.begin(), n, 0.0f);
        delay.process(b.delaySend.data(), b.wetL.data(), b.wetR.data(), n);
        // A little of the echoes goes on into the room.
        for (size_t i = 0; i < n; ++i) b.reverbSend[i] += 0.25f * (b.wetL[i] + b.wetR[i]);
        reverb.process(b.reverbSend.data(), b.wetL.data(), b.wetR.data(), n);
        for (size_t i = 0; i < n; ++i) {
            const size_t at = s0 + i;
            // Samples of a looping song's first pass are computed only for the state they leave,
            // not stored.
            if (at < offset) continue;
            out.left[at - offset] = b.dryL[i] + b.wetL[i];
            out.right[at - offset] = b.dryR[i] + b.wetR[i];
        }
    }
    return out;
}

MasterLevels master(std::vector<std::vector<float>*> sides, float targetRms, float knee, float ceiling,
                    std::vector<std::vector<int16_t>*> out) {
    double energy = 0;
    size_t count = 0;
    for (const auto* s : sides) {
        for (float v : *s) energy += static_cast<double>(v) * v;
        count += s->size();
    }
    const double rms = count ? std::sqrt(energy / static_cast<double>(count)) : 0.0;
    MasterLevels lv;
    // The gain brings all sides together to targetRms; silence gives a gain of 0.
    lv.gain = rms > 0 ? static_cast<float>(targetRms / rms) : 0.0f;
    // Above the knee the curve bends smoothly towards the ceiling and never reaches it.
    const float room = ceiling - knee;
    double e2 = 0, peak = 0;
    for (size_t k = 0; k < sides.size(); ++k) {
        const std::vector<float>& s = *sides[k];
        std::vector<int16_t>& o = *out[k];
        o.resize(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            float x = s[i] * lv.gain;
            const float a = std::fabs(x);
            // With knee 0.6 and ceiling 0.9, an input of 0.9 becomes 0.6 + 0.3*tanh(1), about
            // 0.828.
            if (a > knee) x = std::copysign(knee + room * std::tanh((a - knee) / room), x);
            const long q = std::lround(x * 32767.0f);
            // Clamped to ±32767, so -32768 never appears.
            o[i] = static_cast<int16_t>(std::clamp(q, -32767L, 32767L));
            // Peak and RMS are measured on the quantised output, after the soft limiting.
            const double f = o[i] / 32767.0;
            e2 += f * f;
            peak = std::max(peak, std::fabs(f));
        }
    }
    lv.peak = peak;
    lv.rms = count ? std::sqrt(e2 / static_cast<double>(count)) : 0.0;
    return lv;
}

double peakOf(const std::vector<int16_t>& s) {
    int m = 0;
    for (int16_t v : s) m = std::max(m, std::abs(static_cast<int>(v)));
    // The peak as a fraction of 32767.
    return m / 32767.0;
}

double rmsOf(const std::vector<int16_t>& s) {
    double e = 0;
    for (int16_t v : s) e += static_cast<double>(v) * v;
    // An empty input gives 0 rather than dividing by zero.
    return s.empty() ? 0.0 : std::sqrt(e / static_cast<double>(s.size())) / 32767.0;
}

}  // namespace music::synth
