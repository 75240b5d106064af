#include "archive/datagen_build.h"

#include "formats/adpcm_encoder.h"
#include "formats/dancer_writer.h"
#include "formats/font_writer.h"
#include "music/songs.h"
#include "music/score.h"
#include "formats/tga_writer.h"
#include "formats/wav_writer.h"

namespace datagen {
namespace {

constexpr const char* kDefaultFontDir = "/usr/share/fonts/truetype/beteckna";
constexpr const char* kRegularFont = "BetecknaGS.ttf";
constexpr const char* kBoldFont = "BetecknaGS-Bold.ttf";
constexpr const char* kLogoFontDir = "/usr/share/fonts/opentype/league-spartan";
constexpr const char* kLogoFont = "LeagueSpartan-Bold.otf";
constexpr int kScrollerFontMaxSize = 40;
constexpr int kScrollerLineRows = 19;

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
    for (size_t i = 0; i < total; ++i) samples[i] = loop[i % loop.size()];
    // Encode once to learn the decoder's state at the loop point, then again
    // starting from it: the restart's first block continues where the loop ends.
    AdpcmStart atLoop;
    encodeAdpcmMono(samples.data(), total, music::kEndBlocks, AdpcmStart{}, music::kEndLoopSamples, &atLoop);
    return makeWav(1, encodeAdpcmMono(samples.data(), total, music::kEndBlocks, atLoop));
}

}  // namespace

bool findFonts(const std::string& fontDir, content::Fonts& fonts, std::string& error) {
    // A font directory given on the command line replaces the packages' own.
    auto find = [&](const char* packageDir, const char* file, const char* package, std::string& out) {
        const std::string path = (fontDir.empty() ? std::string(packageDir) : fontDir) + "/" + file;
        out = findDataFont({path});
        if (out.empty()) error = "font not found: " + path + " (install the " + package + " package)";
        return !out.empty();
    };
    if (!find(kDefaultFontDir, kRegularFont, "fonts-beteckna", fonts.regular)) return false;
    if (!find(kDefaultFontDir, kBoldFont, "fonts-beteckna", fonts.bold)) return false;
    if (!find(kLogoFontDir, kLogoFont, "fonts-league-spartan", fonts.logo)) return false;
    return true;
}

bool buildArchive(ArchiveWriter& archive, const content::Fonts& fonts, std::string& error, const Progress& progress) {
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
    for (int i = 1; i <= 3; ++i) {
        const std::vector<uint8_t> rgb = content::paletteStrip(i);
        if (!add("pal" + std::to_string(i) + ".tga", encodeTga(256, 256, rgb.data()))) return false;
    }
    for (int n = 2; n <= 7; ++n) {
        DancerFiles files = encodeDancerAnimation(content::dancer(n));
        if (!add("dance" + std::to_string(n) + ".dat", std::move(files.frames))) return false;
        if (!add("dance" + std::to_string(n) + "b.dat", std::move(files.offsets))) return false;
    }
    if (!picture("cloud1.pcx", content::clouds(1))) return false;
    if (!picture("cloud2.pcx", content::clouds(2))) return false;
    if (!picture("kutri.pcx", content::landscape())) return false;
    if (!picture("karhut.pcx", content::silhouettes())) return false;

    // The largest size whose letters fit the scroller's 20-row line spacing;
    // they then also stay inside its 29-row strip.
    BitmapFontLayout layout;
    layout.pageName = "futura.pcx";
    layout.maxLineRows = kScrollerLineRows;
    BitmapFontFiles font;
    int size = 0;
    if (!buildLargestBitmapFont(fonts.regular, kScrollerFontMaxSize, layout, font, size, error)) return false;
    error.clear();
    if (!add("futura.fnt", std::vector<uint8_t>(font.descriptor.begin(), font.descriptor.end()))) return false;
    content::Picture page;
    page.pixels = font.page;
    for (int i = 0; i < 256; ++i) page.palette.set(i, i, i, i);
    return picture(layout.pageName, page);
}

}  // namespace datagen
