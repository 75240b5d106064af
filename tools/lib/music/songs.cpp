/*
 * Builds the two songs from their compiled-in texts and renders them to 16-bit samples. Each text
 * is parsed against the synthesiser's instrument names, and any parse error stops the program.
 * Rendering runs the synthesiser for a fixed number of samples and then masters the result to a
 * target loudness.
 */
#include "music/songs.h"

#include <cstdio>
#include <cstdlib>

#include "formats/adpcm_encoder.h"

namespace music {
namespace {

// The included file supplies the string literal that initialises this array.
const char kMainText[] =
#include "../../content/main_song.inc"
    ;
const char kEndText[] =
#include "../../content/end_song.inc"
    ;

score::Score parseOrDie(const char* text, const char* name) {
    score::Score s;
    const score::ParseResult r = score::parseSong(text, synth::instrumentNames(), s);
    if (!r.ok) {
        std::fprintf(stderr, "%s: %s\n", name, r.error.c_str());
        std::abort();
    }
    return s;
}

}  // namespace

const char* mainSongText() { return kMainText; }
const char* endSongText() { return kEndText; }

score::Score mainScore() { return parseOrDie(kMainText, "main_song.inc"); }
score::Score endScore() { return parseOrDie(kEndText, "end_song.inc"); }

MainSong renderMainSong(const score::Score& s) {
    // The length comes from the block count, not from the score. The render therefore stops at, or
    // runs on past, the last row to fill exactly kMainBlocks blocks.
    const size_t frames = static_cast<size_t>(kMainBlocks) * formats::kStereoFramesPerBlock;
    synth::Stereo st = synth::render(s, frames);
    MainSong song;
    // About -12 dBFS RMS; the kick's peaks are rounded off above -4.4 dBFS and
    // stay below -0.9 dBFS, leaving the ADPCM coder room to overshoot.
    song.levels = synth::master({&st.left, &st.right}, 0.25f, 0.6f, 0.9f, {&song.left, &song.right});
    return song;
}

std::vector<int16_t> renderEndSong(const score::Score& s) {
    synth::Stereo st = synth::render(s, kEndLoopSamples);
    std::vector<float> mono(st.left.size());
    // Averages the two sides into one mono signal.
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * (st.left[i] + st.right[i]);
    std::vector<int16_t> out;
    // Calm: about -17 dBFS RMS.
    synth::master({&mono}, 0.14f, 0.5f, 0.9f, {&out});
    return out;
}

}  // namespace music
