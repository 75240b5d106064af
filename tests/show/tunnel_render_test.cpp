/*
 * Checks the tunnel scene's main render against a reference built independently. tunnelBand maps
 * every pixel of rows 30-209 through the scene's tables into a fixture texture in one of four
 * modes, drawFixtureDancer lays the dancers over it, and differences compares the whole 320 x 240
 * frame. The case table ties each order and row to its mode, window, scroll bytes, dancer frames
 * and palette start. Further tests pin down the white-out of order 21, the holding of palette
 * starts within the strip, and the palettes and masks the constructor prepares. They also cover
 * the one-line refusal of damaged assets in a death test.
 */
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/tunnel_fixture.h"

namespace {



using scenes2::TunnelTest;
// The band as the fixture texture looks through the tables; u and v are the
// scroll bytes.
PlanarFrame tunnelBand(const TunnelTables& t, uint8_t (*texel)(int, int), EffectTunnel::Window w, int mode,
                       uint8_t u, uint8_t v) {
    PlanarFrame f;
    // Rows outside the band stay 0, as the scene leaves them black.
    std::memset(f.planes, 0, sizeof f.planes);
    for (int y = 30; y < 210; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int32_t i = TunnelTables::index(w.a + x, w.b + y - 30);
            int row = 0, col = 0;
            // The mode picks the table pair. The texture row always scrolls by -v, and the column
            // by +u, except in mode 0, where the column comes from the radius and also scrolls by
            // -v.
            switch (mode) {
            case 0: row = t.depthTable[i] - v; col = t.radiusTable[i] - v; break;
            case 1: row = t.depthTable[i] - v; col = t.angle8Table[i] + u; break;
            case 2: row = t.radiusTable[i] - v; col = t.angle8Table[i] + u; break;
            case 3: row = t.radiusTable[i] - v; col = t.angle2Table[i] + u; break;
            }
            // Masking with 255 wraps the 256 x 256 texture in both directions.
            f.at(x, y) = texel(col & 255, row & 255);
        }
    }
    return f;
}

// The fixture dancer N at frame k, drawn the way the scene draws it.
void drawFixtureDancer(PlanarFrame& f, int n, int k, int offset, bool black) {
    // Row one is 1 plus the low four bits of the frame number, and row two is 1 plus the high
    // bits; frame 164 gives 5 and 11 pixels.
    const int lengths[2] = {1 + (k & 15), 1 + (k >> 4)};
    for (int r = 0; r < 2; ++r) {
        for (int x = 100 + offset; x < 100 + offset + lengths[r]; ++x) {
            uint8_t& p = f.at(x, scenes2::dancerRow(n) + r);
            // The first dancer is cut out in black; the second keeps the band pixel and sets its
            // top bit.
            p = black ? 0 : static_cast<uint8_t>(p | 0x80);
        }
    }
}

// Counts mismatches over the full frame and reports the first in row order; with none, firstX and
// firstY keep the caller's -1.
int differences(const PlanarFrame& a, const PlanarFrame& b, int& firstX, int& firstY) {
    int n = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (a.at(x, y) != b.at(x, y) && n++ == 0) {
                firstX = x;
                firstY = y;
            }
    return n;
}

using scenes2::expectBankPalette;

struct SceneCase {
    const char* what;
    int order, row, ticks;
    int mode;
    bool tunnel4;      // tunnel4 through the low window, else tunnel3 centred
    int u, v;          // scroll bytes
    int firstDancer;   // animation number, or 0 for none
    int frameA;
    int secondDancer;  // animation number, or 0 for none
    int frameB;
    int bank;
    int32_t paletteStart;
};

// Frame numbers, palette rows and scroll bytes worked out from the scene's
// formulas by hand / independent arithmetic.
const SceneCase kSceneCases[] = {
    {"order 4 at T 0: mode 0, no dancers", 4, 0, 0, 0, false, 0, 0, 0, 0, 0, 0, 1, 128 * 768},
    {"order 5: bank 3, scrollV +4T, no dancers", 5, 0, 5, 0, false, 10, 20, 0, 0, 0, 0, 3, 178 * 768},
    {"order 6 row 8: mode 1, first dancer only (dance5)", 6, 8, 0, 1, false, 0, 0, 5, 164, 0, 0, 1, 128 * 768},
    {"order 7 row 48: no byte shift yet", 7, 48, 0, 2, false, 0, 0, 7, 8, 4, 4, 3, 128 * 768},
    {"order 7 row 49: palette one byte on", 7, 49, 0, 2, false, 0, 0, 7, 8, 4, 4, 3, 128 * 768 + 1},
    {"order 7 row 63: fifteen bytes on", 7, 63, 0, 3, false, 0, 0, 3, 108, 5, 134, 3, 128 * 768 + 15},
    {"order 11 row 116: normal speed", 11, 116, 10, 2, false, 20, 216, 7, 21, 4, 9, 1, 233 * 768},
    {"order 11 row 117: double speed", 11, 117, 10, 2, false, 20, 216, 7, 98, 4, 15, 1, 233 * 768},
    {"order 16: mode 3, both dancers", 16, 30, 100, 3, false, 200, 112, 3, 153, 5, 184, 1, 60 * 768},
    {"order 17: tunnel4, low window", 17, 24, 3, 3, true, 6, 12, 3, 111, 5, 135, 3, 158 * 768},
    {"order 17 mode 0: rings centred low", 17, 0, 0, 0, true, 0, 0, 3, 64, 4, 0, 3, 128 * 768},
    {"order 20: mode 2", 20, 16, 7, 2, false, 14, 228, 7, 17, 4, 7, 1, 208 * 768},
    {"order 21 row 110: still a normal frame", 21, 110, 0, 1, false, 0, 0, 5, 164, 6, 130, 3, 128 * 768},
};

TEST_F(TunnelTest, RendersEachOrderWithItsModeWindowScrollDancersAndPalette) {
    for (const SceneCase& c : kSceneCases) {
        SCOPED_TRACE(c.what);
        at(c.order, c.row);
        tunnel->render(c.ticks);

        // tunnel4 is seen through the low window and tunnel3 through the centre window; the
        // dancers start at x = 60 and x = 190.
        PlanarFrame expected =
            c.tunnel4 ? tunnelBand(tunnel->tables, scenes2::tunnel4Texel, EffectTunnel::kLowWindow, c.mode, c.u, c.v)
                      : tunnelBand(tunnel->tables, scenes2::tunnel3Texel, EffectTunnel::kCentreWindow, c.mode, c.u, c.v);
        if (c.firstDancer) drawFixtureDancer(expected, c.firstDancer, c.frameA, -40, true);
        if (c.secondDancer) drawFixtureDancer(expected, c.secondDancer, c.frameB, 90, false);
        int x = -1, y = -1;
        EXPECT_EQ(differences(tunnel->frame, expected, x, y), 0) << "first at (" << x << ", " << y << ")";
        EXPECT_EQ(static_cast<uint8_t>(tunnel->scrollU), c.u);
        EXPECT_EQ(static_cast<uint8_t>(tunnel->scrollV), c.v);
        EXPECT_TRUE(tunnel->paletteDirty);
        expectBankPalette(tunnel->palette, c.bank, c.paletteStart);
        // Cleared after each case, so the next render has to mark the palette again.
        tunnel->paletteDirty = false;
    }
}

TEST_F(TunnelTest, LowWindowCentresTheRingsOnPixel160_216) {
    // In mode 0 without scroll a pixel shows the texel (radius, depth) of its
    // offset from the centre; the column under x = 160 is the centre line.
    at(17, 0);
    tunnel->render(0);
    for (int y = 30; y < 210; ++y) {
        // In mode 0 without scroll, x = 160 shows texel (radius, depth), with the radius taken as
        // the distance above row 216, capped at 255. For example, y = 30 gives b = -186 and radius
        // 186.
        const int b = y - 216;
        const uint8_t radius = static_cast<uint8_t>(-b < 255 ? -b : 255);
        const uint8_t depth = tunnel->tables.depthTable[TunnelTables::index(0, b)];
        ASSERT_EQ(tunnel->frame.at(160, y), scenes2::tunnel4Texel(radius, depth)) << "row " << y;
    }
}

TEST_F(TunnelTest, WhiteOutAfterRow110OfOrder21) {
    at(21, 110);
    tunnel->render(50);
    const Palette before = tunnel->palette;
    const PlanarFrame normal = tunnel->frame;
    const int16_t u = tunnel->scrollU, v = tunnel->scrollV;
    tunnel->paletteDirty = false;

    // Row 111 is past the white-out threshold. Entry 255 becomes 63 white and entry 1 black, the
    // band fills with 255, and the scroll bytes keep their row-110 values.
    at(21, 111);
    tunnel->render(51);
    EXPECT_TRUE(tunnel->paletteDirty);
    for (int i = 0; i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t want = i == 255 ? 63 : i == 1 ? 0 : before.bytes[3 * i + c];
            ASSERT_EQ(tunnel->palette.bytes[3 * i + c], want) << "entry " << i;
        }
    }
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(tunnel->frame.at(x, y), y >= 30 && y < 210 ? 255 : normal.at(x, y)) << x << ", " << y;
    // Nothing else moves in a white frame.
    EXPECT_EQ(tunnel->scrollU, u);
    EXPECT_EQ(tunnel->scrollV, v);
}

TEST_F(TunnelTest, BandRowsOnlyRowsOutsideItStayBlack) {
    for (const SceneCase& c : kSceneCases) {
        at(c.order, c.row);
        tunnel->render(c.ticks);
    }
    // No case writes rows 0-29 or 210-239, so after all of them the edge rows are still 0.
    for (int y : {0, 29, 210, 239})
        for (int x = 0; x < 320; ++x) ASSERT_EQ(tunnel->frame.at(x, y), 0) << x << ", " << y;
}

// A start past the strip's last palette (or before its first) is held at it:
// the slide of order 7 must never read past the 196 608-byte bank.
TEST_F(TunnelTest, PaletteStartIsHeldWithinTheStrip) {
    // Every byte of palette row r holds r, and 768 zero bytes follow, so a read past the bank
    // would show as row 0 rather than row 255.
    std::vector<uint8_t> bank(EffectTunnel::kBankBytes + 768, 0);  // bytes past the bank would show as 0
    for (int32_t i = 0; i < EffectTunnel::kBankBytes; ++i) bank[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 768);
    const struct {
        int32_t start;
        int shown;  // the palette row whose entries appear (each byte = row, 6-bit = row >> 2)
    } cases[] = {{-5, 0}, {0, 0}, {255 * 768, 255}, {255 * 768 + 1, 255}, {EffectTunnel::kBankBytes, 255}};
    for (const auto& c : cases) {
        tunnel->loadPaletteFromBank(bank.data(), c.start);
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(tunnel->palette.bytes[i], c.shown >> 2) << "start " << c.start << " byte " << i;
    }
}

TEST_F(TunnelTest, EnterLightensTheUpperHalfOfTunnel3sPalette) {
    const std::vector<uint8_t> p8 = scenes2::tunnel3Palette();
    for (int i = 0; i < 128; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int base = p8[3 * i + c] >> 2;
            ASSERT_EQ(tunnel->enterPalette.bytes[3 * i + c], base) << i;
            // Entries 128-255 are 32 levels lighter than the lower half, capped at 63: a base of
            // 10 becomes 42, and a base of 40 becomes 63.
            ASSERT_EQ(tunnel->enterPalette.bytes[3 * (128 + i) + c], std::min(base + 32, 63)) << i;
        }
    }
    EXPECT_EQ(std::memcmp(tunnel->palette.bytes, tunnel->enterPalette.bytes, 768), 0);
    EXPECT_TRUE(tunnel->paletteDirty);
}

TEST_F(TunnelTest, ConstructorKeysKarhut2AndLiftsSmokeOffZero) {
    int seeThrough = 0, lifted = 0;
    for (int p = 0; p < 270; ++p) {
        for (int x = 0; x < 320; ++x) {
            const uint8_t file = scenes2::karhut2FilePixel(x, p);
            const int k = p * 320 + x;
            // karhut2 is 320 x 270. Its value 3 is the see-through key and is masked 0; its 0
            // pixels are stored as 5 so they draw opaque.
            ASSERT_EQ(tunnel->karhut2Mask[k], file == 3 ? 0 : 255) << x << ", " << p;
            ASSERT_EQ(tunnel->karhut2Image->pixels[k], file == 0 ? 5 : file) << x << ", " << p;
            seeThrough += file == 3;
        }
    }
    for (int r = 0; r < 256; ++r) {
        for (int c = 0; c < 256; ++c) {
            const uint8_t file = scenes2::smokeFileTexel(c, r);
            ASSERT_EQ(tunnel->smokeImage->pixels[r * 256 + c], file == 0 ? 1 : file);
            lifted += file == 0;
        }
    }
    EXPECT_GT(seeThrough, 0);
    EXPECT_GT(lifted, 0);
    EXPECT_STREQ(tunnel->name(), "tunnel");
}

TEST_F(TunnelTest, KeepsTheStripPixelsAfterTheirHeadersAndPalDat) {
    for (int bank = 1; bank <= 3; ++bank)
        for (int32_t j : {0, 1, 767, 98304, 196607})
            ASSERT_EQ(tunnel->paletteBanks[bank - 1][j], scenes2::bankByte(bank, j)) << bank << " " << j;
    EXPECT_TRUE(std::all_of(std::begin(tunnel->palDat), std::end(tunnel->palDat), [](uint8_t v) { return v == 7; }));
}

// Archives with one asset damaged: the scene refuses them with one line.
class TunnelAssetTest : public testpc::PcTest {
protected:
    // Writes every tunnel asset, swapping in the given bytes for the one named entry.
    void writeWith(const std::string& replaced, std::vector<uint8_t> data) {
        for (auto& [name, bytes] : scenes2::tunnelEntries()) addEntry(name, name == replaced ? data : bytes);
        writeArchive();
    }
};

TEST_F(TunnelAssetTest, RefusesPicturesTooSmallToReadAndShortStrips) {
    // The child runs this test alone: nothing an earlier test left behind
    // can change how it ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Damage {
        const char* entry;
        std::vector<uint8_t> data;
        const char* message;
    };
    // Each damage breaks one size: credits 300 rows high, karhut2 256 wide instead of 320, and
    // smoke 255 rows. pal2.tga is one byte short of an 18-byte TGA header plus 196608 strip bytes.
    const Damage cases[] = {
        {"credits.pcx", scenes2::picture(320, 300, scenes2::creditsPixel), "Picture credits.pcx has the wrong size"},
        {"karhut2.pcx", scenes2::picture(256, 270, scenes2::karhut2FilePixel), "Picture karhut2.pcx has the wrong size"},
        {"smoke.pcx", scenes2::picture(256, 255, scenes2::smokeFileTexel), "Picture smoke.pcx has the wrong size"},
        {"pal2.tga", std::vector<uint8_t>(18 + 196607, 1), "Palette strip pal2.tga is too short"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.entry);
        // A fresh writer per case, so the entries of the case before do not carry over.
        archive_ = formats::ArchiveWriter();
        writeWith(d.entry, d.data);
        // Drops the loaded resource pack so the child reads the archive just written.
        ResourcePack::destroy();
        // The death test matches its pattern against standard error, hence the dup2 inside the
        // child; exit code 255 with the message is the refusal.
        EXPECT_EXIT(
            {
                ::dup2(STDERR_FILENO, STDOUT_FILENO);  // the message goes to standard output
                EffectTunnel t;
                std::exit(0);
            },
            testing::ExitedWithCode(255), d.message);
    }
}

}  // namespace
