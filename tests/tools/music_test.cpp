// The soundtrack's pieces: the song text parser, the row grid the
// synthesiser plays on, trckdata.bin from the score, the band-limited saw,
// the ducking, and the loop rendering of the end song.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "music/dsp.h"
#include "music/songs.h"
#include "music/score.h"
#include "music/synth.h"

namespace {

using namespace music;

const std::vector<std::string>& known() { return synth::instrumentNames(); }

score::Score parseOk(const std::string& text) {
    score::Score s;
    const score::ParseResult r = score::parseSong(text, known(), s);
    EXPECT_TRUE(r.ok) << r.error;
    return s;
}

const char* const kTiny = R"(song tiny   # a comment
channels 3
rows 8
row_ms 107
instrument 00 kick
instrument 01 pad
channel 0 k 00 key
channel 1 p 01 vol 0.5 pan -0.25 delay 0.1 reverb 0.2 duck 0.4
pattern 00 5
0 | C-4 | .       | D#2 01 v20 A37
4 | .   | ===
pattern 01 8
2 |     | B-9     # too high?
order 0 1 0
)";

TEST(SongText, ParsesCellsChannelsAndOrders) {
    // B-9 is MIDI 131: not a note.
    score::Score bad;
    const score::ParseResult r = score::parseSong(kTiny, known(), bad);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "line 13: channel 1: bad note 'B-9'");

    std::string text = kTiny;
    text.replace(text.find("B-9"), 3, "G-9");
    const score::Score s = parseOk(text);
    EXPECT_EQ(s.name, "tiny");
    EXPECT_EQ(s.channels, 3);
    EXPECT_EQ(s.rowsPerPattern, 8);
    ASSERT_EQ(s.patterns.size(), 2u);
    EXPECT_EQ(s.orders, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(s.totalRows(), 18);
    const score::Cell& c4 = s.patterns[0].rows[0][0];
    EXPECT_EQ(c4.note, score::note(60));
    EXPECT_EQ(c4.instrument, -1);
    const score::Cell& ds2 = s.patterns[0].rows[0][2];
    EXPECT_EQ(ds2.note, score::note(39));
    EXPECT_EQ(ds2.instrument, 1);
    EXPECT_EQ(ds2.volume, 0x20);
    EXPECT_EQ(ds2.effect, 'A');
    EXPECT_EQ(ds2.param, 0x37);
    EXPECT_EQ(s.patterns[0].rows[4][1].note, score::kOff);
    EXPECT_EQ(s.patterns[1].rows[2][1].note, score::note(127));
    EXPECT_EQ(s.patterns[1].rows[2][0].note, score::kEmpty);
    EXPECT_EQ(s.patterns[0].rows[1][0], score::Cell{});
    ASSERT_EQ(s.setup.size(), 3u);
    EXPECT_TRUE(s.setup[0].key);
    EXPECT_EQ(s.setup[1].instrument, 1);
    EXPECT_FLOAT_EQ(s.setup[1].volume, 0.5f);
    EXPECT_FLOAT_EQ(s.setup[1].pan, -0.25f);
    EXPECT_FLOAT_EQ(s.setup[1].duck, 0.4f);
    EXPECT_FALSE(s.loop);
}

TEST(SongText, ErrorsNameTheLine) {
    const std::string head = "channels 2\nrows 16\nrow_ms 107\ninstrument 00 kick\n";
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {head + "pattern 00 4\n0 | C-4 | C-4 | C-4\norder 0\n", "line 6: 3 cells, but the song has 2 channels"},
        {head + "pattern 00 4\n2 | C-4\n1 | C-4\norder 0\n", "line 7: row 1 is not after row 2"},
        {head + "pattern 00 4\n4 | C-4\norder 0\n", "line 6: row 4 is past the pattern's 4 rows"},
        {head + "pattern 00 4\n0 | H-4\norder 0\n", "line 6: channel 0: bad note 'H-4'"},
        {head + "pattern 00 4\n0 | . | C-4 v41\norder 0\n", "line 6: channel 1: volume v41 above v40"},
        {head + "pattern 00 4\n0 | C-4 07\norder 0\n", "line 6: channel 0: instrument 07 is not defined"},
        {head + "pattern 00 4\n0 | === v20\norder 0\n", "line 6: channel 0: a note off takes no volume or effect"},
        {head + "pattern 00 4\n0 | C-4 Z12\norder 0\n", "line 6: channel 0: bad field 'Z12'"},
        {head + "pattern 01 4\n", "line 5: pattern 01 out of sequence (expected 0)"},
        {head + "pattern 00 17\n", "line 5: pattern length must be 1..16"},
        {head + "pattern 00 4\norder 0 1\n", "line 6: order names pattern 1, which is not defined"},
        {head + "instrument 01 theremin\n", "line 5: unknown instrument 'theremin'"},
        {head + "channel 2 x 00\n", "line 5: channel 2 out of range"},
        {head + "channel 0 x 00 pan 2\n", "line 5: pan must be -1..1"},
        {head + "channel 0 x 00 wobble 1\n", "line 5: unknown channel setting 'wobble'"},
        {head + "tempo 140\n", "line 5: unknown keyword 'tempo'"},
        {"channels 35\n", "line 1: channels must be 1..34"},
        {"rows 129\n", "line 1: rows must be 1..128"},
        {"0 | C-4\n", "line 1: row outside a pattern"},
        {head + "pattern 00 4\n", "the song has no order list"},
        // Found by fuzzing: a row length whose samples overflow the row grid.
        {"row_ms 111111111111111111111\n", "line 1: row_ms must be 1..10000"},
        {"loop_samples 79380001\n", "line 1: loop_samples must be 1..79380000"},
        // Found by fuzzing: a line of only a form feed is blank, not a line of no words.
        {head + "\f\x0b\npattern 00 4\n", "the song has no order list"},
        {"channels 1\nrows 4\ninstrument 00 kick\npattern 00 4\norder 0\n", "the song sets neither row_ms nor loop_samples"},
    };
    for (const Case& c : cases) {
        score::Score s;
        const score::ParseResult r = score::parseSong(c.text, known(), s);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
}

TEST(SongText, BothSongsParse) {
    for (const char* text : {music::mainSongText(), music::endSongText()}) {
        score::Score s;
        const score::ParseResult r = score::parseSong(text, known(), s);
        EXPECT_TRUE(r.ok) << r.error;
    }
}

// The show's grid: row k starts at sample round(k * 0.107 * 22050), exactly,
// with no drift over the whole song.  Found in rendered audio: isolated kicks
// (no sends) make the output jump from exact silence at their first sample.
TEST(RowGrid, NotesStartOnTheirRowsSample) {
    std::string text = "channels 1\nrows 100\nrow_ms 107\ninstrument 00 kick\nchannel 0 k 00\n"
                       "pattern 00 100\n0 | A-1\n10 | A-1\n30 | A-1\n53 | A-1\n"
                       "pattern 01 100\n"
                       "pattern 02 100\n90 | A-1\n"
                       "order 0";
    for (int i = 0; i < 18; ++i) text += " 1";
    text += " 2\n";
    const score::Score s = parseOk(text);
    ASSERT_EQ(s.totalRows(), 2000);
    const synth::Stereo out = synth::render(s, static_cast<size_t>(s.lengthSamples()));
    std::vector<size_t> onsets;
    for (size_t i = 0; i < out.left.size(); ++i)
        if (out.left[i] != 0.0f && (i == 0 || out.left[i - 1] == 0.0f)) onsets.push_back(i);
    const std::vector<int64_t> rows = {0, 10, 30, 53, 1990};
    ASSERT_EQ(onsets.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        // k * 2359.35 rounded, halves up: in hundredths of a sample.
        const int64_t expected = (rows[i] * 235935 + 50) / 100;
        EXPECT_EQ(static_cast<int64_t>(onsets[i]), expected) << "row " << rows[i];
    }
    // Row 10 lands on a half sample (23593.5) and rounds up.
    EXPECT_EQ(onsets[1], 23594u);
    EXPECT_EQ(onsets[4], 4695107u);
}

// trckdata.bin carries the main song's notes: read back from the bytes,
// every cell is the score's note (v = note + 1, 255 for a note off).
TEST(TrackData, MainSongCellsAreTheScoresNotes) {
    const score::Score s = music::mainScore();
    const std::vector<uint8_t> bin = score::encodeTrackData(s);
    size_t at = 0;
    auto get = [&]() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bin.at(at++)) << (8 * i);
        return static_cast<int32_t>(v);
    };
    get();
    const int channels = get(), rows = get();
    get();
    const int patterns = get(), orders = get();
    EXPECT_LE(channels, 34);
    EXPECT_EQ(channels, s.channels);
    EXPECT_EQ(rows, 128);
    EXPECT_LE(patterns, 25);
    ASSERT_EQ(orders, 23);
    std::vector<int> lengths;
    int notes = 0, offs = 0;
    for (int p = 0; p < patterns; ++p) {
        lengths.push_back(get());
        for (int r = 0; r < rows; ++r)
            for (int ch = 0; ch < channels; ++ch) {
                const uint8_t v = bin.at(at++);
                const score::Cell& c = s.patterns[static_cast<size_t>(p)].rows[static_cast<size_t>(r)][static_cast<size_t>(ch)];
                ASSERT_EQ(v, c.note) << "pattern " << p << " row " << r << " channel " << ch;
                notes += v != 0 && v != 255;
                offs += v == 255;
            }
    }
    std::vector<int> played;
    for (int o = 0; o < orders; ++o) played.push_back(lengths.at(static_cast<size_t>(get())));
    EXPECT_EQ(at, bin.size());
    // The scenes' lengths.
    const std::vector<int> expected = {64, 64, 64, 64, 96, 64, 64, 96, 128, 128, 96, 128,
                                       64, 96, 64, 96, 64, 64, 128, 96, 64, 128, 65};
    EXPECT_EQ(played, expected);
    EXPECT_GT(notes, 3000);
    EXPECT_GT(offs, 50);
    // The text's first kick, A-1 in order 2, is MIDI 33: byte 34.
    const score::Pattern& p2 = s.patterns[static_cast<size_t>(s.orders[2])];
    EXPECT_EQ(p2.rows[0][0].note, 34);
}

// Energy of x at frequency f (cycles per sample) under a Hann window.
double energyAt(const std::vector<float>& x, double f) {
    double re = 0, im = 0;
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / n);
        re += w * x[i] * std::cos(2 * M_PI * f * static_cast<double>(i));
        im += w * x[i] * std::sin(2 * M_PI * f * static_cast<double>(i));
    }
    return re * re + im * im;
}

// A saw of 1234.5 Hz at 22050 Hz: harmonics 9 and up lie above half the
// sample rate and fold back between the true harmonics.  The band-limited
// saw keeps its fundamental and folds far less back than the naive one.
TEST(Oscillators, PolyBlepSawAliasesLessThanANaiveSaw) {
    const double sr = 22050, hz = 1234.5;
    const size_t n = 8192;
    dsp::Saw saw;
    saw.dt = static_cast<float>(hz / sr);
    std::vector<float> blep(n), naive(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        blep[i] = saw.next();
        naive[i] = static_cast<float>(2 * phase - 1);
        phase += hz / sr;
        if (phase >= 1) phase -= 1;
    }
    const double f0 = hz / sr;
    EXPECT_NEAR(energyAt(blep, f0) / energyAt(naive, f0), 1.0, 0.1);
    double aliasBlep = 0, aliasNaive = 0;
    for (int h = 9; h <= 30; ++h) {
        double f = std::fmod(h * f0, 1.0);
        if (f > 0.5) f = 1.0 - f;
        aliasBlep += energyAt(blep, f);
        aliasNaive += energyAt(naive, f);
    }
    EXPECT_LT(10 * std::log10(aliasBlep / aliasNaive), -10.0) << "the folded harmonics are not much weaker";
}

// The state-variable filter: flat below its cutoff, falling above it, and a
// resonant peak at the cutoff when q is high.
TEST(Oscillators, StateVariableFilterShapesTheSpectrum) {
    auto gainAt = [](double hz, float q) {
        dsp::Svf f;
        f.set(1000.0f, q, 22050.0f);
        double in = 0, out = 0;
        for (int i = 0; i < 22050; ++i) {
            const float x = static_cast<float>(std::sin(2 * M_PI * hz * i / 22050.0));
            f.process(x);
            if (i > 4000) {
                in += x * x;
                out += f.low * f.low;
            }
        }
        return std::sqrt(out / in);
    };
    EXPECT_NEAR(gainAt(100, 0.707f), 1.0, 0.02);
    EXPECT_LT(gainAt(4000, 0.707f), 0.08);  // two octaves up: about -24 dB
    EXPECT_GT(gainAt(1000, 8.0f), 6.0);     // resonance
}

// The kick ducks the channels that ask for it: a held bass note is quieter
// just after a kick than just before it.
TEST(Mix, KickDucksTheBass) {
    const char* text = "channels 2\nrows 16\nrow_ms 107\ninstrument 00 kick\ninstrument 01 sub\n"
                       "channel 0 k 00 vol 0 key\nchannel 1 p 01 duck 0.7\n"
                       "pattern 00 16\n0 | . | A-3\n8 | A-1\n12 | A-1\norder 0\n";
    const score::Score s = parseOk(text);
    const synth::Stereo out = synth::render(s, static_cast<size_t>(s.lengthSamples()));
    auto rms = [&](int64_t from, int64_t len) {
        double e = 0;
        for (int64_t i = from; i < from + len; ++i) e += static_cast<double>(out.left[static_cast<size_t>(i)]) * out.left[static_cast<size_t>(i)];
        return std::sqrt(e / static_cast<double>(len));
    };
    const int64_t hit = s.rowStart(12), win = 400;
    const double before = rms(hit - win, win);
    EXPECT_LT(rms(hit + 100, 200), 0.6 * before);
    // And it comes back before the next beat.
    EXPECT_GT(rms(s.rowStart(15), win), 0.9 * before);
    // Without a kick nothing ducks: rows 4..7 hold the same level.
    EXPECT_NEAR(rms(s.rowStart(5), win) / rms(s.rowStart(6), win), 1.0, 0.1);
}

// Open and closed hats share a channel: a closed hat cuts the open one's
// ring short, as on the machines they imitate.
TEST(Mix, ClosedHatChokesTheOpenHat) {
    auto tail = [](const char* rows) {
        const std::string text = std::string("channels 1\nrows 16\nrow_ms 107\ninstrument 00 hat\ninstrument 01 openhat\n"
                                             "channel 0 h 00\npattern 00 16\n") + rows + "order 0\n";
        const score::Score s = parseOk(text);
        const synth::Stereo out = synth::render(s, static_cast<size_t>(s.lengthSamples()));
        double e = 0;
        for (int64_t i = s.rowStart(2); i < s.rowStart(4); ++i) e += static_cast<double>(out.left[static_cast<size_t>(i)]) * out.left[static_cast<size_t>(i)];
        return e;
    };
    const double open = tail("0 | F#5 01\n");
    const double choked = tail("0 | F#5 01\n1 | F#5\n");
    EXPECT_GT(open, 0.01);
    EXPECT_LT(choked, open * 1e-4) << open << " " << choked;
}

// The reverb's tail dies away (no feedback above unity) but is there.
TEST(Mix, ReverbTailDecays) {
    dsp::Reverb reverb(2.0f, 5000.0f, 22050.0f);
    const size_t n = 22050 * 4;
    std::vector<float> in(n, 0.0f), l(n, 0.0f), r(n, 0.0f);
    in[0] = 1.0f;
    reverb.process(in.data(), l.data(), r.data(), n);
    auto energy = [&](double from, double to) {
        double e = 0;
        for (size_t i = static_cast<size_t>(from * 22050); i < static_cast<size_t>(to * 22050); ++i) e += l[i] * l[i] + r[i] * r[i];
        return e;
    };
    const double early = energy(0.0, 0.25), late = energy(3.0, 3.25);
    EXPECT_GT(early, 0.01);
    EXPECT_GT(energy(0.5, 0.75), early * 1e-3) << "no tail";
    EXPECT_LT(late, early * 1e-4) << "the tail does not decay";
}

// A looping song is rendered twice and the second pass kept: a note in the
// last row sounds on over the loop's start, and the loop ends where it begins.
TEST(Loop, TailsRunAcrossTheLoopPoint) {
    const char* text = "channels 1\nrows 16\nloop_samples 160000\ninstrument 00 pad\nchannel 0 p 00 reverb 0.5\n"
                       "pattern 00 16\n0 | ===\n15 | A-3\norder 0\n";
    score::Score s = parseOk(text);
    ASSERT_TRUE(s.loop);
    EXPECT_EQ(s.lengthSamples(), 160000);
    EXPECT_EQ(s.rowStart(15), 150000);
    const synth::Stereo looped = synth::render(s, 160000);
    double head = 0;
    for (size_t i = 0; i < 2000; ++i) head += std::fabs(looped.left[i]);
    EXPECT_GT(head, 10.0) << "the note's tail is missing at the start";
    float maxStep = 0;
    for (size_t i = 1; i < looped.left.size(); ++i) maxStep = std::max(maxStep, std::fabs(looped.left[i] - looped.left[i - 1]));
    EXPECT_LE(std::fabs(looped.left[0] - looped.left.back()), maxStep);
    s.loop = false;
    const synth::Stereo once = synth::render(s, 160000);
    for (size_t i = 0; i < 150000; ++i) ASSERT_EQ(once.left[i], 0.0f) << i;
}

// The end song's loop is exactly the stream's 754 decode calls, and its last
// sample leads into its first with no bigger step than it takes anywhere.
TEST(Loop, EndSongJoinsItself) {
    const score::Score s = music::endScore();
    EXPECT_EQ(s.lengthSamples(), static_cast<int64_t>(music::kEndLoopSamples));
    EXPECT_EQ(s.totalRows() % 8, 0);  // whole bars of eight rows
    const std::vector<int16_t> pcm = music::renderEndSong(s);
    ASSERT_EQ(pcm.size(), music::kEndLoopSamples);
    int maxStep = 0;
    for (size_t i = 1; i < pcm.size(); ++i) maxStep = std::max(maxStep, std::abs(pcm[i] - pcm[i - 1]));
    EXPECT_LE(std::abs(pcm.front() - pcm.back()), maxStep);
    EXPECT_LT(synth::peakOf(pcm), 0.95);
    EXPECT_GT(synth::rmsOf(pcm), 0.05);
}

}  // namespace
