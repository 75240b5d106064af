/*
 * Produces every entry of the show's archive in a fixed order and adds each to an ArchiveWriter as
 * soon as it is made, reporting its name and size through the optional progress callback. The
 * songs are rendered and ADPCM-encoded into WAV data, pictures are stored as PCX, palette strips
 * as TGA and each dancer as a frames entry plus an offsets entry. The bitmap font comes last
 * because its page is stored as a picture under the name its descriptor refers to. Any failure
 * stops the build at once with the reason in `error`.
 */
#include "archive/datagen_build.h"

#include "formats/adpcm_encoder.h"
#include "formats/dancer_writer.h"
#include "formats/font_writer.h"
#include "music/songs.h"
#include "music/score.h"
#include "formats/tga_writer.h"
#include "formats/wav_writer.h"

namespace archive {
namespace {

// Without a given directory, the regular and bold files are looked for in one package directory
// and the logo font in another; a given directory must hold all three.
constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/beteckna";
constexpr const char* kRegularFont = "BetecknaGS.ttf";
constexpr const char* kBoldFont = "BetecknaGS-Bold.ttf";
constexpr const char* kLogoFontDir = "/usr/share/fonts/opentype/league-spartan";
constexpr const char* kLogoFont = "LeagueSpartan-Bold.otf";
constexpr int kScrollerFontMaxSize = 40;
constexpr int kScrollerLineRows = 19;

// The song's frames go into exactly kMainBlocks blocks from the zero decoder state; frames past
// the song's end become silence.
std::vector<uint8_t> mainSongWav(const music::score::Score& s) {
    const music::MainSong song = music::renderMainSong(s);
    const std::vector<uint8_t> blocks =
        formats::encodeAdpcmStereo(song.left.data(), song.right.data(), song.left.size(), music::kMainBlocks);
    return formats::makeWav(2, blocks);
}

std::vector<uint8_t> endSongWav() {
    const std::vector<int16_t> loop = music::renderEndSong(music::endScore());
    // The blocks run a little past the loop point; they hold the loop's start again.
    const size_t total = static_cast<size_t>(music::kEndBlocks) * formats::kMonoSamplesPerBlock;
    std::vector<int16_t> samples(total);
    // The loop is repeated by index: with a loop of 5000 samples, sample 5003 is loop[3].
    for (size_t i = 0; i < total; ++i) samples[i] = loop[i % loop.size()];
    // Encode once to learn the decoder's state at the loop point, then again
    // starting from it: the restart's first block continues where the loop ends.
    formats::AdpcmStart atLoop;
    // The bytes of this pass are discarded; only atLoop is kept, the state after kEndLoopSamples
    // samples.
    formats::encodeAdpcmMono(samples.data(), total, music::kEndBlocks, formats::AdpcmStart{}, music::kEndLoopSamples,
                             &atLoop);
    return formats::makeWav(1, formats::encodeAdpcmMono(samples.data(), total, music::kEndBlocks, atLoop));
}

}  // namespace

bool findFonts(const std::string& fontDir, generators::Fonts& fonts, std::string& error) {
    // A font directory given on the command line replaces the packages' own.
    auto find = [&](const char* packageDir, const char* file, const char* package, std::string& out) {
        // Each file is looked for at exactly one path, and the message names that path and the
        // package to install.
        const std::string path = (fontDir.empty() ? std::string(packageDir) : fontDir) + "/" + file;
        out = art::findDataFont({path});
        if (out.empty()) error = "font not found: " + path + " (install the " + package + " package)";
        return !out.empty();
    };
    if (!find(kDefaultFontDir, kRegularFont, "fonts-beteckna", fonts.regular)) return false;
    if (!find(kDefaultFontDir, kBoldFont, "fonts-beteckna", fonts.bold)) return false;
    if (!find(kLogoFontDir, kLogoFont, "fonts-league-spartan", fonts.logo)) return false;
    return true;
}

bool buildArchive(formats::ArchiveWriter& archive, const generators::Fonts& fonts, std::string& error,
                  const Progress& progress) {
    // The size is taken before `data` is moved into the archive, and progress is reported only for
    // entries that were added.
    auto add = [&](const std::string& name, std::vector<uint8_t> data) {
        const size_t size = data.size();
        if (!archive.add(name, std::move(data))) {
            error = archive.error();
            return false;
        }
        if (progress) progress(name, size);
        return true;
    };
    auto picture = [&](const std::string& name, const generators::Picture& p) {
        return add(name, generators::toPcx(p));
    };

    // One score feeds both the main song's audio and its track data, so the sync track follows the
    // same music.
    const music::score::Score mainScore = music::mainScore();
    if (!add("velmorak.wav", mainSongWav(mainScore))) return false;
    if (!add("end.wav", endSongWav())) return false;
    if (!add("trckdata.bin", music::score::encodeTrackData(mainScore))) return false;

    // The logo and credits generators report failure by leaving text in `error` rather than by a
    // return value.
    generators::Picture logo = generators::logo(fonts, error);
    if (!error.empty()) return false;
    if (!picture("skorvina.pcx", logo)) return false;
    if (!picture("puuro1.pcx", generators::porridge(1))) return false;
    if (!picture("puuro2.pcx", generators::porridge(2))) return false;
    if (!picture("nalle.pcx", generators::teddy())) return false;
    if (!picture("tunnel.pcx", generators::tunnelPlain())) return false;
    if (!picture("tunnel2.pcx", generators::tunnelRays())) return false;
    if (!picture("tunnel3.pcx", generators::tunnelPanels())) return false;
    if (!picture("tunnel4.pcx", generators::tunnelWaves())) return false;
    if (!picture("smoke.pcx", generators::smoke())) return false;
    generators::Picture credits = generators::credits(fonts, error);
    if (!error.empty()) return false;
    if (!picture("credits.pcx", credits)) return false;
    if (!picture("karhut2.pcx", generators::bearsInFront())) return false;
    if (!add("pal.dat", generators::palDat())) return false;
    // Each strip is 256 rows of 256 RGB entries, stored as a 256 x 256 TGA image.
    for (int i = 1; i <= 3; ++i) {
        const std::vector<uint8_t> rgb = generators::paletteStrip(i);
        if (!add("pal" + std::to_string(i) + ".tga", formats::encodeTga(256, 256, rgb.data()))) return false;
    }
    for (int n = 2; n <= 7; ++n) {
        // Dancers 2 to 7 each give two entries: danceN.dat with the frames and danceNb.dat with
        // their offsets.
        formats::DancerFiles files = formats::encodeDancerAnimation(generators::dancer(n));
        if (!add("dance" + std::to_string(n) + ".dat", std::move(files.frames))) return false;
        if (!add("dance" + std::to_string(n) + "b.dat", std::move(files.offsets))) return false;
    }
    if (!picture("cloud1.pcx", generators::clouds(1))) return false;
    if (!picture("cloud2.pcx", generators::clouds(2))) return false;
    if (!picture("kutri.pcx", generators::landscape())) return false;
    if (!picture("karhut.pcx", generators::silhouettes())) return false;

    // The largest size whose letters fit the scroller's 20-row line spacing;
    // they then also stay inside its 29-row strip.
    formats::BitmapFontLayout layout;
    layout.pageName = "futura.pcx";
    layout.maxLineRows = kScrollerLineRows;
    formats::BitmapFontFiles font;
    int size = 0;
    // Tries sizes up to kScrollerFontMaxSize and returns the one chosen in `size`; the clear below
    // leaves a successful search with no message in `error`.
    if (!formats::buildLargestBitmapFont(fonts.regular, kScrollerFontMaxSize, layout, font, size, error)) return false;
    error.clear();
    // The descriptor's elements are copied one by one into a byte vector.
    if (!add("futura.fnt", std::vector<uint8_t>(font.descriptor.begin(), font.descriptor.end()))) return false;
    generators::Picture page;
    page.pixels = font.page;
    // The page gets a grey ramp, entry i being (i, i, i), and is stored under layout.pageName, the
    // name the descriptor was built with.
    for (int i = 0; i < 256; ++i) page.palette.set(i, i, i, i);
    return picture(layout.pageName, page);
}

}  // namespace archive
