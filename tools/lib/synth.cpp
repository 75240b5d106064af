/*
 * Renders a score to float stereo and prepares it for 16-bit output. render walks the order list
 * to turn cells into note events, each lasting until its channel's next non-empty cell. It then
 * synthesises every note into scratch buffers with renderNote and mixes it in at its start sample
 * with the channel's gain and pan, wrapping past the end when the plan loops. softClip,
 * gainForPeak and toPcm16 then shape, scale and convert the mixed sides.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

#include "gen_util.h"

namespace synth {
namespace {

constexpr double kTwoPi = 6.283185307179586;

double midiHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Band-limited saw by polynomial smoothing of its jump.
struct Saw {
    double phase = 0, dt = 0;
    explicit Saw(double hz, double sr, double start = 0) : phase(start), dt(hz / sr) {}
    double next() {
        double v = 2.0 * phase - 1.0;
        // Within one sample either side of the wrap, a quadratic correction is subtracted to round
        // off the jump from +1 to -1.
        if (phase < dt) {
            const double t = phase / dt;
            v -= t + t - t * t - 1.0;
        } else if (phase > 1.0 - dt) {
            const double t = (phase - 1.0) / dt;
            v -= t * t + t + t + 1.0;
        }
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};

// One-pole low-pass.  The coefficient costs an exponential, so filters
// whose cutoff moves recompute it every kCutoffStride samples.
constexpr size_t kCutoffStride = 16;
struct OnePole {
    double y = 0, a = 0;
    // Example: 1200 Hz at 22050 Hz gives a = 1 - exp(-0.342) ≈ 0.29; a higher cutoff makes y
    // follow x faster.
    void cutoff(double hz, double sr) { a = 1.0 - std::exp(-kTwoPi * hz / sr); }
    double step(double x) {
        y += a * (x - y);
        return y;
    }
};

// Release envelope factor after the gate closes.
double releaseGain(size_t n, size_t gate, double releaseSec, double sr) {
    if (n < gate) return 1.0;
    // Example: releaseSec 0.06 at 22050 Hz gives a time constant of about 192 samples.
    return std::exp(-static_cast<double>(n - gate) / (releaseSec * sr / 6.9));  // -60 dB after releaseSec
}

double attackGain(size_t n, double attackSec, double sr) {
    const double a = attackSec * sr;
    // A linear ramp from 0 to 1; 0.004 s at 22050 Hz takes about 88 samples.
    return n < a ? static_cast<double>(n) / a : 1.0;
}

// One note into left/right (already sized), gain and pan not yet applied.
void renderNote(Instrument inst, int midi, size_t gate, double sr, gen::Rng& rng, std::vector<float>& l,
                std::vector<float>& r) {
    // len is gate plus tail for tonal notes and only the fixed tail for drums; samples past gate
    // are the release.
    const size_t len = l.size();
    switch (inst) {
    case Instrument::Kick: {
        double phase = 0;
        for (size_t n = 0; n < len; ++n) {
            const double t = n / sr;
            // Frequency starts at 161 Hz and falls toward 46 Hz; accumulating it into phase keeps
            // the sine continuous while the pitch bends.
            phase += (46.0 + 115.0 * std::exp(-t * 32.0)) / sr;
            // The min term fades the body in over 1.5 ms; the noise added below dies within a few
            // milliseconds as the click.
            double v = std::sin(kTwoPi * phase) * std::exp(-t * 6.0) * std::min(1.0, t / 0.0015);
            v += rng.signedUnit() * 0.2 * std::exp(-t * 350.0);
            l[n] = r[n] = static_cast<float>(v);
        }
        break;
    }
    case Instrument::Snare: {
        // A midi value of 37 plays the snare at 0.3 of its level.
        const double level = midi == 37 ? 0.3 : 1.0;
        OnePole lp;
        OnePole body;
        lp.cutoff(1200.0, sr);
        body.cutoff(6500.0, sr);
        for (size_t n = 0; n < len; ++n) {
            const double t = n / sr;
            const double noise = rng.signedUnit();
            // Subtracting the low-pass output leaves noise above about 1200 Hz; body then rolls it
            // off above 6500 Hz.
            const double bright = noise - lp.step(noise);
            const double tone = std::sin(kTwoPi * 185.0 * t) * std::exp(-t * 28.0) * 0.55;
            const double v = (tone + body.step(bright) * 0.9 * std::exp(-t * 17.0)) * level;
            l[n] = r[n] = static_cast<float>(v);
        }
        break;
    }
    case Instrument::Hat: {
        // The midi value selects the decay rate: 49 rings longest, 46 medium, anything else short.
        const double decay = midi == 49 ? 2.5 : (midi == 46 ? 11.0 : 65.0);
        OnePole lp1, lp2;
        lp1.cutoff(5000.0, sr);
        lp2.cutoff(3000.0, sr);
        for (size_t n = 0; n < len; ++n) {
            const double t = n / sr;
            const double noise = rng.signedUnit();
            double v = noise - lp1.step(noise);
            v = v - lp2.step(v) * 0.5;
            v *= std::exp(-t * decay) * 0.5;
            l[n] = r[n] = static_cast<float>(v);
        }
        break;
    }
    case Instrument::Bass: {
        const double hz = midiHz(midi);
        Saw saw(hz, sr);
        OnePole f1, f2;
        for (size_t n = 0; n < len; ++n) {
            const double t = n / sr;
            if (n % kCutoffStride == 0) {
                // Cutoff starts at 1260 Hz and settles toward 160 Hz; copying a into f2 makes both
                // cascaded poles share one cutoff.
                f1.cutoff(160.0 + 1100.0 * std::exp(-t * 9.0), sr);
                f2.a = f1.a;
            }
            double v = saw.next() * 0.7;
            v = f2.step(f1.step(v));
            v += std::sin(kTwoPi * hz * t) * 0.55;
            v *= attackGain(n, 0.004, sr) * releaseGain(n, gate, 0.06, sr);
            l[n] = r[n] = static_cast<float>(v);
        }
        break;
    }
    case Instrument::Pad: {
        const double hz = midiHz(midi);
        // Four saws detuned by under half a percent with different start phases; a and b feed the
        // left side, c and d the right.
        Saw a(hz * 0.9965, sr, 0.1), b(hz * 1.002, sr, 0.6), c(hz * 1.0035, sr, 0.35), d(hz * 0.998, sr, 0.85);
        OnePole fl1, fl2, fr1, fr2;
        for (size_t n = 0; n < len; ++n) {
            const double t = n / sr;
            if (n % kCutoffStride == 0) {
                // A 0.15 Hz sine moves the cutoff between 400 and 1400 Hz, and all four filters
                // share the coefficient.
                fl1.cutoff(900.0 + 500.0 * std::sin(kTwoPi * 0.15 * t), sr);
                fl2.a = fr1.a = fr2.a = fl1.a;
            }
            const double env = attackGain(n, 0.35, sr) * releaseGain(n, gate, 1.0, sr);
            const double vl = fl2.step(fl1.step(a.next() + b.next()));
            const double vr = fr2.step(fr1.step(c.next() + d.next()));
            l[n] = static_cast<float>(vl * env * 0.5);
            r[n] = static_cast<float>(vr * env * 0.5);
        }
        break;
    }
    case Instrument::Pluck: {
        const double hz = midiHz(midi);
        Saw saw(hz, sr);
        OnePole f1, f2;
        for (size_t n = 0; n < len; ++n) {
            const double t = n / sr;
            if (n % kCutoffStride == 0) {
                // Cutoff falls from 3550 Hz toward 350 Hz at rate 14, faster than the amplitude
                // decay of 4.5, so the note darkens as it fades.
                f1.cutoff(350.0 + 3200.0 * std::exp(-t * 14.0), sr);
                f2.a = f1.a;
            }
            double v = f2.step(f1.step(saw.next()));
            v *= std::exp(-t * 4.5) * attackGain(n, 0.002, sr) * releaseGain(n, gate, 0.12, sr);
            l[n] = r[n] = static_cast<float>(v);
        }
        break;
    }
    case Instrument::Bell: {
        const double hz = midiHz(midi);
        for (size_t n = 0; n < len; ++n) {
            const double t = n / sr;
            double v = std::sin(kTwoPi * hz * t) * std::exp(-t * 1.6);
            v += 0.25 * std::sin(kTwoPi * hz * 2.0 * t) * std::exp(-t * 3.5);
            v += 0.08 * std::sin(kTwoPi * hz * 3.01 * t) * std::exp(-t * 6.0);
            v *= attackGain(n, 0.004, sr) * releaseGain(n, gate, 1.5, sr);
            l[n] = r[n] = static_cast<float>(v);
        }
        break;
    }
    }
}

// How long a note sounds in seconds beyond its gate (drums: fixed length).
double noteTail(Instrument inst, int midi) {
    switch (inst) {
    case Instrument::Kick: return 0.5;
    case Instrument::Snare: return 0.4;
    // Each hat is cut once its exp(-decay·t) envelope from renderNote has fallen below about
    // 0.002.
    case Instrument::Hat: return midi == 49 ? 2.5 : (midi == 46 ? 0.6 : 0.12);
    case Instrument::Bass: return 0.06;
    case Instrument::Pad: return 1.0;
    case Instrument::Pluck: return 0.12;
    case Instrument::Bell: return 1.5;
    }
    return 0.1;
}

bool isDrum(Instrument inst) {
    return inst == Instrument::Kick || inst == Instrument::Snare || inst == Instrument::Hat;
}

struct NoteEvent {
    int channel;
    int midi;
    long startRow;
    long endRow;
};

}  // namespace

Stereo render(const score::Score& song, const std::vector<Channel>& channels, const RenderPlan& plan) {
    // Notes from the score: a note lasts until the next cell of its channel.
    std::vector<NoteEvent> events;
    // open[ch] is the index in events of the channel's sounding note, or -1 when none is open.
    std::vector<long> open(static_cast<size_t>(song.channels), -1);
    long row = 0;
    for (int p : song.orders) {
        const score::Pattern& pat = song.patterns[static_cast<size_t>(p)];
        for (int r = 0; r < pat.length; ++r, ++row) {
            for (int ch = 0; ch < song.channels; ++ch) {
                const uint8_t cell = pat.rows[static_cast<size_t>(r)][static_cast<size_t>(ch)];
                if (cell == score::kEmpty) continue;
                // Any non-empty cell ends the open note at this row; a kOff cell only ends it,
                // while a note cell then starts a new one.
                if (open[static_cast<size_t>(ch)] >= 0) events[static_cast<size_t>(open[static_cast<size_t>(ch)])].endRow = row;
                open[static_cast<size_t>(ch)] = -1;
                if (cell == score::kOff) continue;
                open[static_cast<size_t>(ch)] = static_cast<long>(events.size());
                events.push_back(NoteEvent{ch, score::midiOf(cell), row, -1});
            }
        }
    }
    for (NoteEvent& e : events)
        if (e.endRow < 0) e.endRow = row;

    Stereo out;
    out.left.assign(plan.length, 0.0f);
    out.right.assign(plan.length, 0.0f);
    const double sr = plan.sampleRate;
    std::vector<float> l, r;
    for (size_t i = 0; i < events.size(); ++i) {
        const NoteEvent& e = events[i];
        const Channel& c = channels[static_cast<size_t>(e.channel)];
        // Example: with rowSamples 2756.25, row 3 starts at llround(8268.75) = 8269.
        const size_t start = static_cast<size_t>(std::llround(e.startRow * plan.rowSamples));
        const size_t end = static_cast<size_t>(std::llround(e.endRow * plan.rowSamples));
        const size_t gate = end - start;
        const size_t tail = static_cast<size_t>(noteTail(c.instrument, e.midi) * sr);
        const size_t len = isDrum(c.instrument) ? tail : gate + tail;
        l.assign(len, 0.0f);
        r.assign(len, 0.0f);
        // Seeding from the event index makes each note's noise repeat identically between renders
        // yet differ from note to note.
        gen::Rng rng(0x5EED0000ull + i * 7777ull);
        renderNote(c.instrument, e.midi, gate, sr, rng, l, r);
        // Pan 0 gives both sides the full gain; pan 0.5 gives the left 0.5·gain and the right the
        // full gain.
        const float gl = c.gain * std::min(1.0f, 1.0f - c.pan);
        const float gr = c.gain * std::min(1.0f, 1.0f + c.pan);
        for (size_t n = 0; n < len; ++n) {
            size_t at = start + n;
            if (at >= plan.length) {
                if (!plan.loop) break;
                // With a looping plan the tail wraps to the start and overlaps the opening;
                // otherwise it is cut at plan.length.
                at %= plan.length;
            }
            out.left[at] += l[n] * gl;
            out.right[at] += r[n] * gr;
        }
    }
    return out;
}

void softClip(std::vector<float>& samples, float drive) {
    // Dividing by tanh(drive) maps an input of 1 to an output of 1; with drive 2 the factor is
    // about 1.037.
    const float norm = 1.0f / std::tanh(drive);
    for (float& v : samples) v = std::tanh(v * drive) * norm;
}

float gainForPeak(const std::vector<const std::vector<float>*>& buffers, float peak) {
    float m = 0.0f;
    for (const auto* b : buffers)
        for (float v : *b) m = std::max(m, std::fabs(v));
    // Example: a largest magnitude of 0.5 and peak 0.9 give 0.9·32767/0.5 ≈ 58981; all-silent
    // buffers give 0.
    return m > 0.0f ? peak * 32767.0f / m : 0.0f;
}

std::vector<int16_t> toPcm16(const std::vector<float>& samples, float gain) {
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const long v = std::lround(samples[i] * gain);
        // The clamp is symmetric, so -32768 is never produced.
        out[i] = static_cast<int16_t>(std::clamp(v, -32767L, 32767L));
    }
    return out;
}

}  // namespace synth
