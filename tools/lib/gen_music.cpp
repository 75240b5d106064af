/*
 * Builds two tracker-style songs and renders them to 16-bit samples. The main song's `plan` lists
 * one `Section` per order; `mainScore` turns each into a pattern of its own length through
 * `writeSection` and plays them in order. The end song, from `endScore`, is eight 64-row patterns
 * over a repeating eight-chord progression with a bell melody. The channel lists must follow the
 * same channel order as the scores that use them, because `synth::render` pairs them by index. The
 * render functions fix the row length and the total length, then normalise the mixed output before
 * converting it to PCM.
 */
#include "gen_music.h"

#include <array>

#include "adpcm_encoder.h"

namespace music {
namespace {

using score::note;

// Channels of the main song.
enum MainChannel { kKick, kSnare, kHat, kBass, kPadA, kPadB, kPadC, kArp, kMainChannels };

// Sixteen rows make a bar, so every pattern position below is an offset inside a bar starting at
// r0.
constexpr int kBarRows = 16;

// `root` drives the bass channel, and each of the three `pad` notes drives one pad channel.
// Neighbouring chords share voices, so the pads only restrike the voices that change.
struct Chord {
    int root;               // bass note
    std::array<int, 3> pad;  // close voicing around middle C
};
// A minor: i, VI, III, VII, v, iv.
constexpr Chord kAm{33, {57, 60, 64}};
constexpr Chord kF{29, {57, 60, 65}};
constexpr Chord kC{36, {55, 60, 64}};
constexpr Chord kG{31, {55, 59, 62}};
constexpr Chord kEm{28, {55, 59, 64}};
constexpr Chord kDm{38, {57, 62, 65}};

const std::array<Chord, 4> kVerse{kAm, kF, kC, kG};
const std::array<Chord, 4> kBridge{kDm, kF, kAm, kEm};

// The flags switch instruments on per section, and `chords` picks the four-chord cycle. A `Roll`
// fill replaces the snare groove from `rollFrom` to the end with a roll.
struct Section {
    int rows;
    bool kick, snare, hats, bass, pad, arp;
    const std::array<Chord, 4>* chords;
    enum Fill { None, LastBar, Roll } fill;
    int rollFrom;  // first row of the snare roll
};

// The song's plan, one section a order.
std::vector<Section> plan() {
    const auto* V = &kVerse;
    const auto* B = &kBridge;
    using F = Section::Fill;
    return {
        {64, false, false, false, false, true, true, V, F::None, 0},     // 0 logo
        {64, false, false, true, false, true, true, V, F::LastBar, 0},   // 1
        {64, true, false, true, true, true, false, V, F::None, 0},       // 2 pictures
        {64, true, true, true, true, true, false, V, F::LastBar, 0},     // 3
        {96, true, true, true, true, true, false, V, F::None, 0},        // 4 tunnel
        {64, true, true, true, true, true, true, V, F::None, 0},         // 5
        {64, true, true, true, true, false, true, V, F::None, 0},        // 6
        {96, true, true, true, true, true, true, V, F::LastBar, 0},      // 7
        {128, false, false, true, true, true, true, B, F::None, 0},      // 8 smoke and credits
        {128, true, false, true, true, true, true, B, F::LastBar, 0},    // 9
        {96, true, true, true, true, true, false, B, F::None, 0},        // 10 rays
        {128, true, true, true, true, true, true, V, F::Roll, 112},      // 11
        {64, true, true, true, true, false, true, B, F::None, 0},        // 12 plasma
        {96, true, true, true, true, true, true, B, F::LastBar, 0},      // 13
        {64, true, true, true, true, true, true, V, F::None, 0},         // 14 rotozoom
        {96, true, true, true, true, true, true, V, F::LastBar, 0},      // 15
        {64, true, true, true, true, true, false, V, F::None, 0},        // 16 tunnel
        {64, true, true, true, true, true, true, V, F::LastBar, 0},      // 17
        {128, false, false, false, false, true, true, B, F::None, 0},    // 18 closing picture
        {96, true, false, true, true, true, false, V, F::Roll, 80},      // 19 clouds
        {64, true, true, true, true, true, true, V, F::None, 0},         // 20 tunnel
        {128, true, true, true, true, true, true, V, F::Roll, 104},      // 21 white-out at row 111
        {65, false, false, false, false, true, false, V, F::None, 0},    // 22 end picture
    };
}

// Writes that fall outside the pattern are dropped. This lets bar loops run past a short last bar,
// for example the 65-row order whose fifth bar has only row 64.
void put(score::Pattern& p, int row, int ch, uint8_t v) {
    if (row >= 0 && row < p.length) p.rows[static_cast<size_t>(row)][static_cast<size_t>(ch)] = v;
}

void writeSection(score::Pattern& p, const Section& s, int order) {
    // Rounds up so a partial bar is still written: 65 rows gives 5 bars, and 96 rows gives 6.
    const int bars = (s.rows + kBarRows - 1) / kBarRows;
    // Instruments a section leaves out are silenced at its start.
    if (!s.pad)
        for (int v = 0; v < 3; ++v) put(p, 0, kPadA + v, score::kOff);
    if (!s.arp) put(p, 0, kArp, score::kOff);
    if (!s.bass) put(p, 0, kBass, score::kOff);
    // Every bar takes its chord from bar % 4, so the four-chord cycle restarts every 64 rows
    // regardless of section length.
    for (int bar = 0; bar < bars; ++bar) {
        const int r0 = bar * kBarRows;
        const Chord& chord = (*s.chords)[static_cast<size_t>(bar % 4)];
        const bool lastBar = bar == bars - 1;
        // A bar counts as a roll bar if any of its rows reach rollFrom. With 128 rows and rollFrom
        // 104, bar 6 (rows 96..111) and bar 7 both qualify, so their regular snare pattern is left
        // out.
        const bool rollBar = s.fill == Section::Roll && r0 + kBarRows > s.rollFrom;
        if (s.kick) {
            put(p, r0 + 0, kKick, note(36));
            put(p, r0 + 10, kKick, note(36));
            if (bar % 2 == 1) put(p, r0 + 7, kKick, note(36));
        }
        if (s.snare && !rollBar) {
            put(p, r0 + 4, kSnare, note(38));
            put(p, r0 + 12, kSnare, note(38));
            put(p, r0 + 7, kSnare, note(37));
            if (bar % 2 == 0) put(p, r0 + 15, kSnare, note(37));
            // The three straight hits at rows 13..15 overwrite the lighter note 37 placed at row
            // 15 on even bars.
            if (s.fill == Section::LastBar && lastBar) {
                put(p, r0 + 13, kSnare, note(38));
                put(p, r0 + 14, kSnare, note(38));
                put(p, r0 + 15, kSnare, note(38));
            }
        }
        if (s.hats) {
            for (int r = 0; r < kBarRows; r += 2) put(p, r0 + r, kHat, note(42));
            if (bar % 2 == 1) put(p, r0 + 14, kHat, note(46));
        }
        if (s.bass) {
            put(p, r0 + 0, kBass, note(chord.root));
            put(p, r0 + 4, kBass, score::kOff);
            put(p, r0 + 6, kBass, note(chord.root + 12));
            put(p, r0 + 7, kBass, score::kOff);
            put(p, r0 + 10, kBass, note(chord.root));
            // The pickup note alternates between the octave (even bars) and the fifth (odd bars),
            // and row 15 cuts it off before the next root.
            put(p, r0 + 14, kBass, note(chord.root + (bar % 2 ? 7 : 12)));
            put(p, r0 + 15, kBass, score::kOff);
        }
        if (s.pad) {
            // A pad voice is written only when it differs from the previous bar's chord, so held
            // notes sustain. Going from Am to F, only the third voice changes, from 64 to 65. At
            // bar 0 there is no previous chord, so all three voices strike.
            const Chord* prev = bar > 0 ? &(*s.chords)[static_cast<size_t>((bar - 1) % 4)] : nullptr;
            for (int v = 0; v < 3; ++v)
                if (!prev || prev->pad[static_cast<size_t>(v)] != chord.pad[static_cast<size_t>(v)])
                    put(p, r0, kPadA + v, note(chord.pad[static_cast<size_t>(v)]));
        }
        if (s.arp) {
            // Chord tones an octave up, rising then falling, on eighths.
            static const int kShape[8] = {0, 1, 2, 3, 2, 1, 2, 0};
            for (int k = 0; k < 8; ++k) {
                // Adding the order index rotates where the shape starts, so each section's
                // arpeggio begins on a different step. Index 3 stands for the root two octaves up:
                // for Am, 57 + 24 = 81.
                const int i = kShape[(k + order) % 8];
                const int n = i < 3 ? chord.pad[static_cast<size_t>(i)] + 12 : chord.pad[0] + 24;
                put(p, r0 + 2 * k, kArp, note(n));
            }
        }
    }
    if (s.fill == Section::Roll) {
        for (int r = s.rollFrom; r < s.rows; ++r) {
            // Eighths, then sixteenths in the last bar.
            if (r >= s.rows - kBarRows || (r - s.rollFrom) % 2 == 0) put(p, r, kSnare, note(r % 2 ? 37 : 38));
        }
    }
    // The song's last order: one last hit, the pads fade out before the end.
    if (order == 22) {
        // The last order has no kick or bass flags, so these hits are written by hand. The pads
        // restrike A minor at row 0 and are released at row 48, before the pattern's 65th row.
        put(p, 0, kKick, note(36));
        put(p, 0, kHat, note(49));
        put(p, 0, kBass, note(33));
        put(p, 24, kBass, score::kOff);
        for (int v = 0; v < 3; ++v) put(p, 0, kPadA + v, note(kAm.pad[static_cast<size_t>(v)]));
        for (int v = 0; v < 3; ++v) put(p, 48, kPadA + v, score::kOff);
    }
    // A crash on the downbeat of every full section.
    if (s.kick && s.snare && s.hats) put(p, 0, kHat, note(49));
}

}  // namespace

// Each section gets its own pattern sized to its rows, and orders simply play pattern 0, 1, 2 and
// so on. Reordering `plan` therefore reorders the song, but `writeSection` also singles out order
// 22 by number.
score::Score mainScore() {
    score::Score s;
    s.channels = kMainChannels;
    s.rowsPerPattern = 128;
    const std::vector<Section> sections = plan();
    for (size_t i = 0; i < sections.size(); ++i) {
        score::Pattern& p = s.addPattern(sections[i].rows);
        writeSection(p, sections[i], static_cast<int>(i));
        s.orders.push_back(static_cast<int>(i));
    }
    return s;
}

// The entries follow the MainChannel order; the three pad voices and the pluck sit at different
// pan-like third values.
std::vector<synth::Channel> mainChannels() {
    using synth::Instrument;
    return {
        {Instrument::Kick, 0.8f, 0.0f},  {Instrument::Snare, 0.6f, 0.05f}, {Instrument::Hat, 0.3f, 0.3f},
        {Instrument::Bass, 0.75f, 0.0f}, {Instrument::Pad, 0.22f, -0.3f}, {Instrument::Pad, 0.22f, 0.3f},
        {Instrument::Pad, 0.2f, 0.0f},   {Instrument::Pluck, 0.24f, -0.35f},
    };
}

// The end song: calm, 32 bars of 16 rows whose rows last 3016 samples, so
// the loop is exactly kEndLoopSamples long.
score::Score endScore() {
    enum { kBassCh, kPad1, kPad2, kPad3, kBellCh, kEndChannels };
    score::Score s;
    s.channels = kEndChannels;
    s.rowsPerPattern = 64;
    static const std::array<Chord, 8> kChords{kAm, kF, kC, kG, kAm, kF, kEm, kAm};
    // Bell melody per bar: scale degrees in A minor (MIDI), one per beat; 0 rests.
    static const int kMelody[8][4] = {{76, 0, 72, 0}, {77, 0, 76, 72}, {76, 0, 79, 0}, {74, 0, 71, 0},
                                      {72, 0, 76, 0}, {72, 74, 77, 0}, {71, 0, 67, 0}, {69, 0, 0, 0}};
    for (int pat = 0; pat < 8; ++pat) {
        score::Pattern& p = s.addPattern(64);
        for (int bar = 0; bar < 4; ++bar) {
            // The progression is eight bars long and each pattern holds four, so even patterns
            // play chords 0..3 and odd ones play chords 4..7.
            const int b = (pat * 4 + bar) % 8;
            const Chord& c = kChords[static_cast<size_t>(b)];
            const int r0 = bar * 16;
            put(p, r0, kBassCh, note(c.root + 12));
            put(p, r0 + 12, kBassCh, score::kOff);
            // Only the lowest pad voice drops an octave: for Am the voices become 45, 60 and 64.
            for (int v = 0; v < 3; ++v) put(p, r0, kPad1 + v, note(c.pad[static_cast<size_t>(v)] - 12 * (v == 0)));
            // The bells come in after the first eight bars.
            if (pat >= 2) {
                for (int beat = 0; beat < 4; ++beat) {
                    const int m = kMelody[b][beat];
                    // Patterns 6 and 7, the last eight bars, repeat the melody an octave lower; a
                    // zero entry leaves the row empty.
                    if (m) put(p, r0 + 4 * beat, kBellCh, note(m - (pat >= 6 ? 12 : 0)));
                }
            }
        }
        s.orders.push_back(pat);
    }
    return s;
}

std::vector<synth::Channel> endChannels() {
    using synth::Instrument;
    return {
        {Instrument::Bell, 0.35f, 0.0f}, {Instrument::Pad, 0.2f, 0.0f}, {Instrument::Pad, 0.2f, 0.0f},
        {Instrument::Pad, 0.2f, 0.0f},   {Instrument::Bell, 0.25f, 0.0f},
    };
}

MainSong renderMainSong(const score::Score& s) {
    synth::RenderPlan plan;
    // 107 ms at 22050 Hz gives about 2359.35 samples per row. The value is fractional, so the
    // length is left to the renderer's accumulation rather than rounded.
    plan.rowSamples = kRowMs / 1000.0 * 22050.0;
    plan.length = static_cast<size_t>(kMainBlocks) * kStereoFramesPerBlock;
    synth::Stereo st = synth::render(s, mainChannels(), plan);
    // Normalise, round off the kick's peaks so the rest can be louder, normalise again.
    const float unit = synth::gainForPeak({&st.left, &st.right}, 1.0f) / 32767.0f;
    for (auto* b : {&st.left, &st.right}) {
        for (float& v : *b) v *= unit;
        synth::softClip(*b, 1.8f);
    }
    const float gain = synth::gainForPeak({&st.left, &st.right}, 0.9f);
    return MainSong{synth::toPcm16(st.left, gain), synth::toPcm16(st.right, gain)};
}

std::vector<int16_t> renderEndSong(const score::Score& s) {
    synth::RenderPlan plan;
    // With 512 rows in the end score this is 3016 samples per row. Looping makes the tail wrap
    // back into the start of the buffer.
    plan.rowSamples = static_cast<double>(kEndLoopSamples) / s.totalRows();
    plan.length = kEndLoopSamples;
    plan.loop = true;
    synth::Stereo st = synth::render(s, endChannels(), plan);
    std::vector<float> mono(st.left.size());
    // Both channels are averaged to one mono stream, which is peak-normalised to 0.8.
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (st.left[i] + st.right[i]);
    return synth::toPcm16(mono, synth::gainForPeak({&mono}, 0.8f));
}

}  // namespace music
