/*
 * Builds the show's archive from generated content: findFonts locates the three font files, then
 * buildArchive renders the songs, track data, pictures, palette strips, dancer animations and a
 * bitmap font, adding each as a named entry in a fixed order. buildArchive reads the font paths
 * that findFonts fills, so findFonts must succeed first. Every step stops at the first failure and
 * leaves its message in the shared error string. The optional progress callback sees each entry's
 * name and byte size once it is added.
 */
#include "datagen_build.h"

#include "adpcm_encoder.h"
#include "dancer_writer.h"
#include "font_writer.h"
#include "gen_music.h"
#include "score.h"
#include "tga_writer.h"
#include "wav_writer.h"

namespace datagen {
namespace {

constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/beteckna";
constexpr const char* kRegularFont = "BetecknaGS.ttf";
constexpr const char* kBoldFont = "BetecknaGS-Bold.ttf";
constexpr const char* kLogoFontDir = "/usr/share/fonts/opentype/league-spartan";
constexpr const char* kLogoFont = "LeagueSpartan-Bold.otf";
constexpr int kScrollerFontMaxSize = 24;
constexpr int kScrollerLineRows = 19;

// Encodes kMainBlocks stereo blocks from the default start state; any frames past the rendered
// song are encoded as silence.
std::vector<uint8_t> mainSongWav(const score::Score& s) {
    const music::MainSong song = music::renderMainSong(s);
    const std::vector<uint8_t> blocks =
        encodeAdpcmStereo(song.left.data(), song.right.data(), song.left.size(), music::kMainBlocks);
    return makeWav(2, blocks);
}

std::vector<uint8_t> endSongWav() {
    const std::vector<int16_t> loop = music::renderEndSong(music::endScore());
    // The blocks run a little past the loop point; they hold the loop's start again.
    const size_t total = static_cast<size_t>(music::kEndBlocks) * kMonoSamplesPerBlock;
    std::vector<int16_t> samples(total);
    // Wrapping by the loop length makes the samples past the loop's end repeat it from the start:
    // with a loop of L samples, sample L is loop[0].
    for (size_t i = 0; i < total; ++i) samples[i] = loop[i % loop.size()];
    // Encode once to learn the decoder's state at the loop point, then again
    // starting from it: the restart's first block continues where the loop ends.
    AdpcmStart atLoop;
    // This pass keeps only atLoop, the decoder state after kEndLoopSamples samples; if that point
    // lies beyond the encoded length, atLoop keeps its default zero state.
    encodeAdpcmMono(samples.data(), total, music::kEndBlocks, AdpcmStart{}, music::kEndLoopSamples, &atLoop);
    return makeWav(1, encodeAdpcmMono(samples.data(), total, music::kEndBlocks, atLoop));
}

}  // namespace

// An empty fontDir means the default directory. The regular and bold faces must both be there. On
// failure, fonts may already hold some of the paths.
bool findFonts(const std::string& fontDir, content::Fonts& fonts, std::string& error) {
    const std::string dir = fontDir.empty() ? kDefaultFontDir : fontDir;
    fonts.regular = findDataFont({dir + "/" + kRegularFont});
    fonts.bold = findDataFont({dir + "/" + kBoldFont});
    if (fonts.regular.empty() || fonts.bold.empty()) {
        // When both faces are missing, only the regular one is named.
        error = "font not found: " + dir + "/" + (fonts.regular.empty() ? kRegularFont : kBoldFont) +
                " (install the fonts-beteckna package)";
        return false;
    }
    // The logo's face lives in its own package; a font directory given on the
    // command line is tried first.
    std::vector<std::string> logoCandidates;
    if (!fontDir.empty()) logoCandidates.push_back(fontDir + "/" + kLogoFont);
    logoCandidates.push_back(std::string(kLogoFontDir) + "/" + kLogoFont);
    fonts.logo = findDataFont(logoCandidates);
    if (fonts.logo.empty()) {
        error = std::string("font not found: ") + kLogoFontDir + "/" + kLogoFont +
                " (install the fonts-league-spartan package)";
        return false;
    }
    return true;
}

// The logo and credits generators report failure only through a non-empty error, so error must be
// empty on entry or the logo step returns false.
bool buildArchive(ArchiveWriter& archive, const content::Fonts& fonts, std::string& error, const Progress& progress) {
    // The size is read before the data is moved into the archive, because the moved-from vector
    // can't be relied on for it afterwards.
    auto add = [&](const std::string& name, std::vector<uint8_t> data) {
        const size_t size = data.size();
        if (!archive.add(name, std::move(data))) {
            error = archive.error();
            return false;
        }
        if (progress) progress(name, size);
        return true;
    };
    auto picture = [&](const std::string& name, const content::Picture& p) { return add(name, content::toPcx(p)); };

    const score::Score mainScore = music::mainScore();
    // The same score drives both the rendered song and the encoded track data, so it is built
    // once.
    if (!add("velmorak.wav", mainSongWav(mainScore))) return false;
    if (!add("end.wav", endSongWav())) return false;
    if (!add("trckdata.bin", score::encodeTrackData(mainScore))) return false;

    content::Picture logo = content::logo(fonts, error);
    if (!error.empty()) return false;
    if (!picture("skorvina.pcx", logo)) return false;
    if (!picture("puuro1.pcx", content::porridge(1))) return false;
    if (!picture("puuro2.pcx", content::porridge(2))) return false;
    if (!picture("nalle.pcx", content::teddy())) return false;
    if (!picture("tunnel.pcx", content::tunnelPlain())) return false;
    if (!picture("tunnel2.pcx", content::tunnelRays())) return false;
    if (!picture("tunnel3.pcx", content::tunnelPanels())) return false;
    if (!picture("tunnel4.pcx", content::tunnelWaves())) return false;
    if (!picture("smoke.pcx", content::smoke())) return false;
    content::Picture credits = content::credits(fonts, error);
    if (!error.empty()) return false;
    if (!picture("credits.pcx", credits)) return false;
    if (!picture("karhut2.pcx", content::bearsInFront())) return false;
    if (!add("pal.dat", content::palDat())) return false;
    // Each strip is 256 rows of 256 RGB entries, written as a 256 x 256 image.
    for (int i = 1; i <= 3; ++i) {
        const std::vector<uint8_t> rgb = content::paletteStrip(i);
        if (!add("pal" + std::to_string(i) + ".tga", encodeTga(256, 256, rgb.data()))) return false;
    }
    // Each dancer gives two entries: the frame data as danceN.dat and its offsets as dancenb.dat.
    for (int n = 2; n <= 7; ++n) {
        DancerFiles files = encodeDancerAnimation(content::dancer(n));
        if (!add("dance" + std::to_string(n) + ".dat", std::move(files.frames))) return false;
        if (!add("dance" + std::to_string(n) + "b.dat", std::move(files.offsets))) return false;
    }
    if (!picture("cloud1.pcx", content::clouds(1))) return false;
    if (!picture("cloud2.pcx", content::clouds(2))) return false;
    if (!picture("kutri.pcx", content::landscape())) return false;
    if (!picture("karhut.pcx", content::silhouettes())) return false;

    // The largest size whose letters fit the scroller's 20-row line spacing.
    BitmapFontLayout layout;
    layout.pageName = "futura.pcx";
    layout.maxLineRows = kScrollerLineRows;
    BitmapFontFiles font;
    bool built = false;
    // Sizes are tried from 24 down to 8. A face that fails to open ends the build at once. A
    // layout that doesn't fit leaves an error and tries the next size down.
    for (int size = kScrollerFontMaxSize; size >= 8 && !built; --size) {
        auto face = FontFace::open(fonts.regular, size, error);
        if (!face) return false;
        built = buildBitmapFont(*face, layout, font, error);
    }
    if (!built) return false;
    // Failed sizes before the one that fit may have left messages; they are cleared so the
    // empty-error checks that follow stay meaningful.
    error.clear();
    if (!add("futura.fnt", std::vector<uint8_t>(font.descriptor.begin(), font.descriptor.end()))) return false;
    content::Picture page;
    page.pixels = font.page;
    // A grey ramp: entry i is (i, i, i).
    for (int i = 0; i < 256; ++i) page.palette.set(i, i, i, i);
    return picture(layout.pageName, page);
}

}  // namespace datagen
