/*
 * The constructor loads and checks every picture, palette strip and dancer, and ends the program
 * through badAsset on any bad one. Each render reads the sync order and row and picks a mapping
 * mode from the row. It then sets scrollU and scrollV, which drawTunnelScene reads, and loads the
 * frame palette from one bank row chosen by sines of the tick. Next it draws the texture pass or
 * an interlude, and draws up to two dancers last.
 */
#include "effects/effect_tunnel.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/memory.h"
#include "assets/resource_pack.h"
#include "pc/pc.h"
#include "sync/sync_track.h"
#include "video/modex.h"

namespace {

// Sets video mode 3 before printing the message with name filled in, then exits with 255; it never
// returns, so callers need no fallback path.
[[noreturn]] void badAsset(const char* what, const char* name) {
    setVideoMode(3);
    std::printf(what, name);
    pc::exit(255);
}

// The scene reads its pictures at fixed sizes; a picture too small for that
// is refused here rather than read past its end every frame.
std::unique_ptr<PcxImage> loadPicture(const char* name, int32_t exactWidth, int32_t minHeight,
                                      int64_t minPixels) {
    auto image = std::make_unique<PcxImage>(name);
    const int64_t pixels = static_cast<int64_t>(image->width) * image->height;
    // A limit of 0 turns that check off; karhut2, for instance, must be exactly 320 wide, at least
    // 270 high and at least 86400 pixels.
    if ((exactWidth > 0 && image->width != exactWidth) || image->height < minHeight || pixels < minPixels)
        badAsset("Picture %s has the wrong size\n", name);
    return image;
}

constexpr int64_t kTexturePixels = 256 * 256;
// Eight credits pages of 38 rows; the last page's rows 1 to 36 are shown.
constexpr int32_t kCreditsRows = 7 * 38 + 37;

// Single-precision factors of the sines, as the float values they are.
const double kTenth = static_cast<double>(0.1f);
const double kTwelfth = static_cast<double>(1.0f / 12.0f);
const double kTwentyEighth = static_cast<double>(1.0f / 28.0f);

}  // namespace

EffectTunnel::EffectTunnel() {
    // tunnel.pcx is checked against no size at all.
    tunnelImage = loadPicture("tunnel.pcx", 0, 0, 0);
    tunnel2Image = loadPicture("tunnel2.pcx", 0, 0, kTexturePixels);
    tunnel3Image = loadPicture("tunnel3.pcx", 0, 0, kTexturePixels);
    tunnel4Image = loadPicture("tunnel4.pcx", 0, 0, kTexturePixels);
    smokeImage = loadPicture("smoke.pcx", 0, 0, kTexturePixels);
    creditsImage = loadPicture("credits.pcx", 320, kCreditsRows, 0);
    // The mask loop below reads exactly kKarhutMaskBytes pixels, which this size check has just
    // guaranteed.
    karhut2Image = loadPicture("karhut2.pcx", 320, 270, kKarhutMaskBytes);

    // Value 3 is the see-through key.  The picture then gives up 0, which
    // would show black, for 5.
    karhut2Mask = static_cast<uint8_t*>(allocBlock(kKarhutMaskBytes));
    uint8_t* picture = karhut2Image->pixels;
    for (int32_t k = 0; k < kKarhutMaskBytes; ++k) {
        karhut2Mask[k] = picture[k] == 3 ? 0 : 255;
        if (picture[k] == 0) picture[k] = 5;
    }
    // Smoke never shows index 0.
    for (int32_t k = 0; k < kTexturePixels; ++k)
        if (smokeImage->pixels[k] == 0) smokeImage->pixels[k] = 1;

    ResourcePack* pack = ResourcePack::instance();
    {
        const int32_t size = pack->entrySize("pal.dat");
        FILE* f = pack->open("pal.dat");
        // Reads at most 768 bytes, or fewer if the entry is shorter, and zeroes whatever was not
        // read; a 500-byte entry leaves palDat[500..767] at 0.
        const size_t want = size < 768 ? (size > 0 ? static_cast<size_t>(size) : 0) : 768;
        const size_t got = std::fread(palDat, 1, want, f);
        std::memset(palDat + got, 0, sizeof palDat - got);
    }

    static const char* const kStrips[3] = {"pal1.tga", "pal2.tga", "pal3.tga"};
    for (int k = 0; k < 3; ++k) {
        paletteBanks[k] = static_cast<uint8_t*>(allocBlock(kBankBytes));
        const int32_t size = pack->entrySize(kStrips[k]);
        const int32_t offset = pack->entryOffset(kStrips[k]);
        // Each strip gets its own bank; a strip that is too short ends the program before any
        // frame is drawn.
        if (!readPaletteStrip(pack->open(kStrips[k]), size, offset, paletteBanks[k]))
            badAsset("Palette strip %s is too short\n", kStrips[k]);
    }

    dancers[0].load("dance3.dat", "dance3b.dat");
    dancers[1].load("dance4.dat", "dance4b.dat");
    dancers[2].load("dance5.dat", "dance5b.dat");
    dancers[3].load("dance6.dat", "dance6b.dat");
    dancers[4].load("dance7.dat", "dance7b.dat");

    scrollU = 0;
    scrollV = 0;
    tables.build();
}

EffectTunnel::~EffectTunnel() {
    if (karhut2Mask) freeBlock(karhut2Mask);
    for (uint8_t* bank : paletteBanks)
        if (bank) freeBlock(bank);
}

const char* EffectTunnel::name() { return "tunnel"; }

void EffectTunnel::enter() {
    // The upper half is the lower half lightened: the highlight dancer sets bit 7.
    const uint8_t* base = tunnel3Image->palette->bytes;
    // The 384 bytes are the first 128 entries. Entry 128 + n is entry n with 32 added to each
    // channel and capped at 63, so 20 becomes 52 and 40 becomes 63.
    for (int i = 0; i < 384; ++i) {
        enterPalette.bytes[i] = base[i];
        const int lighter = base[i] + 32;
        enterPalette.bytes[384 + i] = static_cast<uint8_t>(lighter > 63 ? 63 : lighter);
    }
    palette = enterPalette;
    paletteDirty = true;
}

bool EffectTunnel::readPaletteStrip(FILE* file, int32_t entrySize, int32_t entryOffset, uint8_t* bank) {
    // The size is checked before seeking, so all 196608 pixel bytes must lie inside the entry.
    if (entrySize < kTgaHeaderBytes + kBankBytes) return false;
    // The header is not interpreted: the pixels follow its 18 bytes.
    if (std::fseek(file, static_cast<long>(entryOffset) + kTgaHeaderBytes, SEEK_SET) != 0) return false;
    return std::fread(bank, 1, kBankBytes, file) == static_cast<size_t>(kBankBytes);
}

void EffectTunnel::paletteFromBank(const uint8_t* bank, int32_t start, uint8_t out[768]) {
    // A row is 256 pixels of blue, green, red.
    if (start < 0) start = 0;
    // The clamp keeps 768 bytes inside the bank: the largest start is 195840, which is row 255.
    if (start > kBankBytes - 768) start = kBankBytes - 768;
    const uint8_t* p = bank + start;
    for (int i = 0; i < 256; ++i) {
        // A shift of 2 maps the 8-bit channels 0..255 onto 0..63; for example, 255 becomes 63.
        out[3 * i] = static_cast<uint8_t>(p[3 * i + 2] >> 2);
        out[3 * i + 1] = static_cast<uint8_t>(p[3 * i + 1] >> 2);
        out[3 * i + 2] = static_cast<uint8_t>(p[3 * i] >> 2);
    }
}

void EffectTunnel::loadPaletteFromBank(const uint8_t* bank, int32_t start) {
    paletteFromBank(bank, start, palette.bytes);
    paletteDirty = true;
}

void EffectTunnel::drawTunnelScene(const PcxImage& texture, Window window, int mode) {
    // Only the low bytes take part: every texture coordinate is a uint8_t, so it wraps modulo 256
    // and the texture tiles.
    const uint8_t u = static_cast<uint8_t>(scrollU);
    const uint8_t v = static_cast<uint8_t>(scrollV);
    // Texture row and column per mode: rows from depth (0, 1) or radius
    // (2, 3) minus v; columns from radius minus v (0) or an angle plus u.
    const uint8_t* rowTable = mode <= 1 ? tables.depthTable : tables.radiusTable;
    const uint8_t* colTable = mode == 0 ? tables.radiusTable
                              : mode == 3 ? tables.angle2Table
                                          : tables.angle8Table;
    const uint8_t colAdd = mode == 0 ? static_cast<uint8_t>(-v) : u;
    const uint8_t* tex = texture.pixels;

    for (int y = kBandTop; y < kBandEnd; ++y) {
        // The window point is the table entry under the left edge of band row y; the code then
        // reads that row's 320 entries at consecutive addresses from there.
        const int32_t at = TunnelTables::index(window.a, window.b + y - kBandTop);
        const uint8_t* rows = rowTable + at;
        const uint8_t* cols = colTable + at;
        uint8_t* out[4] = {&frame.planes[0][y * 80], &frame.planes[1][y * 80], &frame.planes[2][y * 80],
                           &frame.planes[3][y * 80]};
        for (int k = 0; k < 80; ++k) {
            for (int p = 0; p < 4; ++p) {
                const int x = 4 * k + p;
                const uint8_t r = static_cast<uint8_t>(rows[x] - v);
                const uint8_t c = static_cast<uint8_t>(cols[x] + colAdd);
                // r picks the texture row and c the column, so the texture must hold 256 x 256
                // pixels, the size loadPicture checks for tunnel3 and tunnel4.
                out[p][k] = tex[(r << 8) | c];
            }
        }
    }
}

void EffectTunnel::render(int32_t ticks) {
    const uint32_t t = static_cast<uint32_t>(ticks);
    SyncTrack* sync = SyncTrack::instance();
    const int32_t order = sync->currentOrder();
    const int32_t row = sync->currentRow();

    // Late in order 21 the band is filled with entry 255, which is made white, and the method
    // returns before loading a palette row or drawing any dancer.
    if (order == 21 && row > 110) {
        palette.bytes[3 * 255] = palette.bytes[3 * 255 + 1] = palette.bytes[3 * 255 + 2] = 63;
        palette.bytes[3] = palette.bytes[4] = palette.bytes[5] = 0;
        paletteDirty = true;
        for (auto& plane : frame.planes) std::memset(plane + kBandTop * 80, 255, (kBandEnd - kBandTop) * 80);
        return;
    }

    // The mode changes every 8 rows and repeats every 32; for example, row 40 gives 5 & 3 = 1.
    const int mode = (row >> 3) & 3;

    const double tt = static_cast<double>(t);
    const double sinTenth = std::sin(tt * kTenth);
    const int32_t s1 = static_cast<int32_t>(sinTenth * 20.0);
    // h = 0 at the end of order 11 drops the halving, so the dancer frames advance every tick
    // instead of every second tick.
    const int h = order == 11 && row > 116 ? 0 : 1;
    // Example: t = 0 in mode 1 gives s1 = 0, frameA = 64 + 100 = 164 and frameB = 130.
    const uint32_t frameA =
        (static_cast<uint32_t>((s1 + 128) >> h) + 100u * static_cast<uint32_t>(mode) + (t >> h)) & 255;
    const uint32_t frameB = ((t >> h) + 130u * static_cast<uint32_t>(mode) + (h == 0 ? 1u : 0u)) & 255;

    // The int16_t casts keep the low 16 bits; orders 5, 7, 17 and 21 reverse the default direction
    // of the v scroll.
    scrollU = static_cast<int16_t>(2 * t);
    scrollV = static_cast<int16_t>(0u - 4 * t);
    if (order == 5 || order == 7 || order == 17 || order == 21) scrollV = static_cast<int16_t>(4 * t);
    if (order == 8 || order == 9) {
        scrollU = static_cast<int16_t>(t);
        scrollV = static_cast<int16_t>(2 * t);
    }

    // r1 and r3 stay within 3..253 and r2 within 11..71, so r * 768 always starts a whole row
    // inside the 256-row bank.
    const int32_t r1 = (static_cast<int32_t>(sinTenth * 125.0) + 128) & 255;
    const int32_t r3 = (static_cast<int32_t>(std::sin(tt * kTwelfth) * 125.0) + 128) & 255;
    const int32_t r2 = (static_cast<int32_t>(sinTenth * std::sin(tt * kTwentyEighth) * 30.0) + 41) & 255;
    switch (order) {
    case 5:
    case 17:
    case 21:
        loadPaletteFromBank(paletteBanks[2], r3 * 768);
        break;
    case 7:
        // From row 49 on the start slides one byte per row: the components
        // roll across entries and channels.
        loadPaletteFromBank(paletteBanks[2], r3 * 768 + (row > 48 ? row - 48 : 0));
        break;
    case 8:
    case 9:
        loadPaletteFromBank(paletteBanks[1], r2 * 768);
        break;
    case 10:
        loadPaletteFromBank(paletteBanks[0], r2 * 768);
        // Entries 0 to 31 then come from karhut2's palette instead of the strip.
        std::memcpy(palette.bytes, karhut2Image->palette->bytes, 96);
        break;
    default:
        loadPaletteFromBank(paletteBanks[0], r1 * 768);
        break;
    }

    if (order == 8 || order == 9) {
        drawSmokeInterlude(t, order, row);
    } else if (order == 10) {
        drawRayInterlude(t);
    } else if (order == 17) {
        drawTunnelScene(*tunnel4Image, kLowWindow, mode);
    } else {
        drawTunnelScene(*tunnel3Image, kCentreWindow, mode);
    }

    // First dancer dance3/5/7/3, second dance4/6/4/5 by mode.
    static constexpr int kFirstDancer[4] = {0, 2, 4, 0};
    static constexpr int kSecondDancer[4] = {1, 3, 1, 2};
    // Orders 4, 5, 8, 9 and 10 draw no dancer, and order 6 draws only the first.
    const bool quiet = order == 4 || order == 5 || order == 8 || order == 9 || order == 10;
    if (!quiet) {
        dancers[kFirstDancer[mode]].draw(static_cast<int>(frameA), frame, -40, DancerInk::Black);
        if (order != 6) dancers[kSecondDancer[mode]].draw(static_cast<int>(frameB), frame, 90, DancerInk::Highlight);
    }
}
