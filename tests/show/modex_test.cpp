// The emulated VGA driven through the show's own display layer.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <random>
#include <tuple>

#include "pc/pc.h"
#include "support/vga_pc.h"
#include "video/effect.h"
#include "video/modex.h"

namespace {

using testpc::rgb;
using testpc::VgaPcTest;

constexpr uint32_t kPageBytes = 19200;

// Reads Input Status 1 until (value & mask) == want; the emulated time then.
host::Time waitStatus(host::Machine& m, uint8_t mask, uint8_t want) {
    while ((pc::inp(0x3DA) & mask) != want) {
    }
    return m.now();
}

class VgaTest : public VgaPcTest {};

TEST_F(VgaTest, ModeXSequenceProgramsA480LineRasterAtAbout60Hz) {
    initModeX();
    EXPECT_TRUE(vga_.unchained256());
    EXPECT_EQ(vga_.totalLines(), 527);
    EXPECT_EQ(vga_.displayLines(), 480);
    EXPECT_EQ(vga_.retraceStart(), 490);
    EXPECT_EQ(vga_.retraceEnd(), 492);
    EXPECT_EQ(vga_.frameWidth(), 320);
    EXPECT_EQ(vga_.frameHeight(), 240);
    auto [num, den] = vga_.refreshRate();
    EXPECT_EQ(num * 421600, den * 25175000) << num << "/" << den;
}

TEST_F(VgaTest, BiosModesHaveTheirOwnRefreshRates) {
    struct Case { uint8_t mode; uint64_t clock, dotsPerFrame; bool unchained; };
    const Case cases[] = {
        {0x03, 28322000, 900ull * 449, false},  // 9-dot text on the 28 MHz crystal
        {0x13, 25175000, 800ull * 449, false},  // chained 256 colours
    };
    for (const Case& c : cases) {
        setVideoMode(c.mode);
        auto [num, den] = vga_.refreshRate();
        EXPECT_EQ(num * c.dotsPerFrame, den * c.clock) << "mode " << int(c.mode);
        EXPECT_EQ(vga_.unchained256(), c.unchained) << "mode " << int(c.mode);
    }
}

TEST_F(VgaTest, ProtectedCrtcRegistersIgnoreTheVerticalTiming) {
    setVideoMode(0x13);
    // Mode 13h leaves registers 0-7 protected: Vertical Total and Overflow
    // writes without lifting the protection change nothing.
    pc::outpw(0x3D4, 0x0D06);
    pc::outpw(0x3D4, 0x3E07);
    EXPECT_EQ(vga_.crtc(0x06), 0xBF);
    EXPECT_EQ(vga_.crtc(0x07), 0x1F);
    pc::outpw(0x3D4, 0x2C11);
    pc::outpw(0x3D4, 0x0D06);
    pc::outpw(0x3D4, 0x3E07);
    EXPECT_EQ(vga_.crtc(0x06), 0x0D);
    EXPECT_EQ(vga_.crtc(0x07), 0x3E);
}

TEST_F(VgaTest, RetraceBitLastsTwoLinesOncePerFrame) {
    initModeX();
    const double lineNs = 800 * 1e9 / 25175000;
    const host::Time start = waitStatus(machine_, 0x08, 0x08);
    EXPECT_EQ(pc::inp(0x3DA) & 0x01, 0x01);  // display is off in retrace
    const host::Time end = waitStatus(machine_, 0x08, 0x00);
    const host::Time displayOn = waitStatus(machine_, 0x01, 0x00);
    const host::Time next = waitStatus(machine_, 0x08, 0x08);
    // Each wait sees the change within a port access of when it happens.
    const double port = 1000;
    EXPECT_NEAR(end - start, 2 * lineNs, port);
    EXPECT_NEAR(displayOn - start, 37 * lineNs, port);
    EXPECT_NEAR(next - start, 527 * lineNs, port);
}

TEST_F(VgaTest, RetraceWaitInVirtualTimeJumpsInsteadOfSpinning) {
    initModeX();
    showPage(0);
    const host::Time before = machine_.now();
    const uint64_t reads = machine_.portAccesses();
    showPage(1);
    const host::Time elapsed = machine_.now() - before;
    // A whole frame passes, in a handful of port accesses (a spin at one
    // access a microsecond would take over sixteen thousand).
    EXPECT_NEAR(static_cast<double>(elapsed), 527 * 800 * 1e9 / 25175000, 10'000);
    EXPECT_LT(machine_.portAccesses() - reads, 12u);
}

TEST_F(VgaTest, ShowPageWritesTheStartAddressBytes) {
    initModeX();
    struct Case { uint8_t page; uint16_t high, low; uint32_t start; };
    const Case cases[] = {
        {1, 0x4B0C, 0x000D, 19200},
        {0, 0x000C, 0x000D, 0},
        {0x80, 0x4B0C, 0x000D, 19200},  // any nonzero page is page 1
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> words;
        machine_.setPortObserver([&](uint16_t port, uint16_t value, bool write, int width) {
            if (write && port == 0x3D4 && width == 16) words.push_back(value);
        });
        showPage(c.page);
        machine_.setPortObserver(nullptr);
        EXPECT_EQ(words, (std::vector<uint16_t>{c.high, c.low})) << "page " << int(c.page);
        EXPECT_EQ(vga_.crtc(0x0C), c.high >> 8);
        EXPECT_EQ(vga_.crtc(0x0D), c.low >> 8);
        // showPage returns in the retrace that latched the new start.
        EXPECT_EQ(vga_.latchedStart(), c.start);
        EXPECT_EQ(pc::inp(0x3DA) & 0x08, 0x08);
    }
}

TEST_F(VgaTest, InitModeXClearsBothPagesInEveryPlane) {
    initModeX();
    pc::outpw(0x3C4, 0x0F02);
    pc::vgaFill(0, 0xAA, 0x10000);
    // The BIOS mode set alone clears only every fourth byte of each plane.
    initModeX();
    for (int p = 0; p < 4; ++p) {
        const uint8_t* plane = vga_.plane(p);
        size_t dirty = 0;
        for (uint32_t i = 0; i < 2 * kPageBytes; ++i) dirty += plane[i] != 0;
        EXPECT_EQ(dirty, 0u) << "plane " << p;
    }
    EXPECT_EQ(vga_.displayStart(), 0u);
}

TEST_F(VgaTest, WindowWritesLandInThePlanesOfTheMapMask) {
    initModeX();
    const uint8_t data[3] = {7, 8, 9};
    pc::outpw(0x3C4, 0x0502);  // planes 0 and 2
    pc::vgaWrite(0x4B00 + 10, data, 3);
    for (int p = 0; p < 4; ++p) {
        const bool enabled = p == 0 || p == 2;
        EXPECT_EQ(vga_.plane(p)[kPageBytes + 11], enabled ? 8 : 0) << "plane " << p;
    }
}

TEST_F(VgaTest, PageFlipTakesEffectAtTheRetraceAndFramesShowTheirStep) {
    initModeX();
    // Page 1 all colour 5; page 0 stays colour 0.
    pc::outpw(0x3C4, 0x0F02);
    pc::vgaFill(0x4B00, 5, kPageBytes);
    setDacColor(5, 63, 32, 1);
    pc::StepReport report;
    report.ticks = 7;
    report.effect = "probe";
    report.drawPage = 19200;
    pc::reportStep(report);

    pc::delay(40);  // frames of page 0
    const size_t before = recorder_.frames.size();
    ASSERT_GE(before, 2u);
    // Written outside the retrace, the start shows from the next retrace on.
    waitStatus(machine_, 0x08, 0x00);
    pc::outpw(0x3D4, 0x4B0C);
    pc::outpw(0x3D4, 0x000D);
    EXPECT_EQ(vga_.latchedStart(), 0u);
    pc::delay(40);
    ASSERT_GE(recorder_.frames.size(), before + 2);
    EXPECT_EQ(vga_.latchedStart(), 19200u);
    // The frame under way when the start was written showed page 0; the
    // next one, after the retrace, shows page 1.
    EXPECT_EQ(recorder_.frames[before - 1].pixel(0, 0), rgb(0, 0, 0));
    EXPECT_EQ(recorder_.frames[before].pixel(0, 0), rgb(255, 130, 4));
    for (size_t i = 0; i < recorder_.frames.size(); ++i) {
        const auto& f = recorder_.frames[i];
        EXPECT_EQ(f.number, i);
        const bool page1 = f.pixel(100, 100) == rgb(255, 130, 4);
        if (!page1) {
            EXPECT_EQ(f.pixel(100, 100), rgb(0, 0, 0)) << "frame " << i;
            EXPECT_FALSE(f.hasStep);
        } else {
            EXPECT_TRUE(f.hasStep);
            EXPECT_EQ(f.step.ticks, 7);
        }
        if (i + 1 < recorder_.frames.size()) {
            EXPECT_NEAR(static_cast<double>(recorder_.frames[i + 1].time - f.time),
                        527 * 800 * 1e9 / 25175000, 1.0);
        }
    }
    EXPECT_EQ(recorder_.frames.back().pixel(319, 239), rgb(255, 130, 4));
}

// The VGA scans a picture out again only when something it shows changed:
// whatever the program does between frames (draw on either page, across
// the planes' wrap, change colours or the pixel mask, flip, only select
// planes), each frame is what a fresh scan-out gives, and drawing on the
// hidden page alone costs no scan.
TEST_F(VgaTest, AFramesPictureIsAlwaysWhatAFreshScanOutGives) {
    initModeX();
    std::mt19937 rng(7);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    std::vector<uint8_t> fresh(320 * 240 * 3 + 1), data(4000);
    uint32_t shown = 0;
    int scans = 0, hiddenOnly = 0;
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        const uint32_t hidden = shown ? 0 : kPageBytes;
        const int what = static_cast<int>(below(8));
        pc::outpw(0x3C4, static_cast<uint16_t>(((below(15) + 1) << 8) | 0x02));  // some planes
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const auto size = static_cast<size_t>(below(4000) + 1);
        switch (what) {
        case 0: pc::vgaWrite(hidden + below(kPageBytes - 4000), data.data(), size); break;
        case 1: pc::vgaFill(hidden + below(kPageBytes - 4000), static_cast<uint8_t>(rng()), size); break;
        case 2: pc::vgaWrite(shown + below(kPageBytes), data.data(), size); break;
        case 3: pc::vgaFill(0x10000 - below(2000) - 1, static_cast<uint8_t>(rng()), size); break;  // wraps to 0
        case 4: setDacColor(static_cast<uint8_t>(rng()), below(64), below(64), below(64)); break;
        case 5: pc::outp(0x3C6, static_cast<uint8_t>(below(2) ? 0xFF : 0x7F)); break;
        case 6:
            shown = hidden;
            pc::outpw(0x3D4, static_cast<uint16_t>(((shown >> 8) << 8) | 0x0C));
            pc::outpw(0x3D4, static_cast<uint16_t>(((shown & 0xFF) << 8) | 0x0D));
            break;
        default: break;  // only the map mask
        }
        const size_t before = recorder_.frames.size();
        const uint64_t lastId = before ? recorder_.frames.back().pictureId : 0;
        pc::delay(40);
        ASSERT_GE(recorder_.frames.size(), before + 2);
        ASSERT_EQ(vga_.latchedStart(), shown);
        vga_.scanOut(shown, fresh.data());
        const auto& f = recorder_.frames.back();
        ASSERT_TRUE(std::equal(f.rgb.begin(), f.rgb.end(), fresh.begin())) << "kind " << what;
        if (f.pictureId != lastId) ++scans;
        if (before && (what <= 1 || what == 7)) {
            ++hiddenOnly;
            EXPECT_EQ(f.pictureId, lastId) << "drawing on the hidden page scanned again";
        }
    }
    EXPECT_GT(hiddenOnly, 50);
    EXPECT_LT(scans, 300 - 50);
}

TEST_F(VgaTest, FramesAreCountedFromModeXAndOnlyShownInIt) {
    setVideoMode(0x13);
    pc::delay(100);
    EXPECT_TRUE(recorder_.frames.empty());
    initModeX();
    pc::delay(100);  // 5.97 frames
    ASSERT_EQ(recorder_.frames.size(), 5u);
    for (size_t i = 0; i < recorder_.frames.size(); ++i) EXPECT_EQ(recorder_.frames[i].number, i);
    setVideoMode(3);
    pc::delay(100);
    EXPECT_EQ(recorder_.frames.size(), 5u);
    initModeX();
    pc::delay(20);
    ASSERT_EQ(recorder_.frames.size(), 6u);
    EXPECT_EQ(recorder_.frames.back().number, 0u);
}

TEST_F(VgaTest, PaletteUploadAndSingleEntriesReachTheDac) {
    initModeX();
    Palette palette;
    for (int i = 0; i < 768; ++i) palette.bytes[i] = static_cast<uint8_t>((i * 7) % 64);
    uploadPalette(palette);
    for (int i = 0; i < 256; ++i) {
        auto e = vga_.dacEntry(i);
        ASSERT_EQ(e[0], palette.bytes[3 * i]) << i;
        ASSERT_EQ(e[1], palette.bytes[3 * i + 1]) << i;
        ASSERT_EQ(e[2], palette.bytes[3 * i + 2]) << i;
    }
    // A single entry changes at once, without waiting for a retrace.
    const host::Time before = machine_.now();
    setDacColor(0, 63, 0, 0);
    EXPECT_LT(machine_.now() - before, 10'000);
    EXPECT_EQ(vga_.dacEntry(0), (std::array<uint8_t, 3>{63, 0, 0}));
    EXPECT_EQ(vga_.dacEntry(1), (std::array<uint8_t, 3>{palette.bytes[3], palette.bytes[4], palette.bytes[5]}));
    // Read back through 0x3C7/0x3C9.
    pc::outp(0x3C7, 1);
    EXPECT_EQ(pc::inp(0x3C9), palette.bytes[3]);
    EXPECT_EQ(pc::inp(0x3C9), palette.bytes[4]);
    EXPECT_EQ(pc::inp(0x3C9), palette.bytes[5]);
    EXPECT_EQ(pc::inp(0x3C9), palette.bytes[6]);
}

TEST_F(VgaTest, ScanOutScalesSixBitComponentsAndHonoursThePixelMask) {
    initModeX();
    struct Case { uint8_t c6, c8; };
    const Case cases[] = {{0, 0}, {1, 4}, {16, 65}, {32, 130}, {62, 251}, {63, 255}};
    // Pixel (x, 0) of page 0 has colour x.
    for (int p = 0; p < 4; ++p) {
        uint8_t row[80];
        for (int i = 0; i < 80; ++i) row[i] = static_cast<uint8_t>(i * 4 + p);
        pc::outpw(0x3C4, static_cast<uint16_t>((0x100 << p) | 0x02));
        pc::vgaWrite(0, row, sizeof row);
    }
    for (size_t k = 0; k < std::size(cases); ++k)
        setDacColor(static_cast<uint8_t>(k + 1), cases[k].c6, 0, cases[k].c6);
    setDacColor(0x41, 0, 63, 0);
    std::vector<uint8_t> out(320 * 240 * 3 + 1);
    vga_.scanOut(0, out.data());
    for (size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(out[(k + 1) * 3], cases[k].c8) << int(cases[k].c6);
        EXPECT_EQ(out[(k + 1) * 3 + 2], cases[k].c8) << int(cases[k].c6);
    }
    pc::outp(0x3C6, 0x3F);  // index 0x41 now shows entry 1
    vga_.scanOut(0, out.data());
    EXPECT_EQ(out[0x41 * 3 + 1], 0);
    EXPECT_EQ(out[0x41 * 3], cases[0].c8);
}

class VgaRealTimeTest : public VgaPcTest {
protected:
    static host::MachineConfig realTime() {
        host::MachineConfig c;
        c.realTime = true;
        return c;
    }
    VgaRealTimeTest() : VgaPcTest(realTime()) {}
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

TEST_F(VgaRealTimeTest, RetraceWaitsSleepInsteadOfSpinning) {
    initModeX();
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = cpuSeconds();
    for (int i = 0; i < 12; ++i) showPage(static_cast<uint8_t>(i & 1));
    const double cpu = cpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    // Twelve frames at the display's pace; the process slept through them.
    EXPECT_GE(vga_.framesEmitted(), 10u);
    EXPECT_LT(cpu, wall / 4) << "cpu " << cpu << " s, wall " << wall << " s";
}

}  // namespace
