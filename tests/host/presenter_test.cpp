// The window's own scaling into 32-bit pixels, which way the picture goes
// to the screen, and a window surface on SDL's off-screen driver: what it
// holds after frames that change, repeat, and lose the overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/frontends/presenter.h"
#include "host/frontends/window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// SDL's off-screen driver keeps allocations inside the libraries it loads.
bool openIgnoringSdlAllocations(host::WindowFrontEnd& window, std::string& error) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
    const bool opened = window.open(error);
    __lsan_enable();
    return opened;
#else
    return window.open(error);
#endif
}

constexpr int kW = 320, kH = 240;

std::vector<uint8_t> randomPicture(unsigned seed) {
    std::vector<uint8_t> rgb(kW * kH * 3);
    std::mt19937 random(seed);
    for (auto& b : rgb) b = static_cast<uint8_t>(random());
    return rgb;
}

uint32_t packed(const uint8_t* p, host::PixelLayout l) {
    return l.alpha | uint32_t{p[0]} << l.rShift | uint32_t{p[1]} << l.gShift | uint32_t{p[2]} << l.bShift;
}

// An output of outW x outH with a few bytes of padding after each row; the
// padding and anything not drawn start as 0xAB.
struct Output {
    int w, h, pitch;
    std::vector<uint8_t> bytes;
    Output(int w_, int h_) : w(w_), h(h_), pitch(w_ * 4 + 12), bytes(static_cast<size_t>(pitch) * h_, 0xAB) {}
    uint32_t at(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, &bytes[static_cast<size_t>(y) * pitch + x * 4], 4);
        return v;
    }
};

// Every pixel of the picture becomes a k x k block; around it black, the
// row padding untouched; with the components where the surface wants them.
TEST(WindowPicture, WholeFactorsRepeatEachPixelAndBarsAreBlack) {
    const std::vector<uint8_t> rgb = randomPicture(1);
    const host::PixelLayout layouts[] = {{16, 8, 0, 0}, {0, 8, 16, 0xFF000000u}};
    struct Case { int w, h; };
    const Case cases[] = {{320, 240}, {640, 480}, {1000, 1000}, {1280, 1024}, {1920, 1080}};
    for (const auto& layout : layouts)
        for (const auto& c : cases) {
            Output out(c.w, c.h);
            host::Viewport v = host::fitViewport(c.w, c.h);
            host::scalePicture(rgb.data(), kW, kH, out.bytes.data(), c.w, c.h, out.pitch, v, layout, true);
            const uint32_t black = layout.alpha;
            int wrong = 0;
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x) {
                    const bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
                    const uint32_t want =
                        inside ? packed(&rgb[((y - v.y) / v.scale * kW + (x - v.x) / v.scale) * 3], layout) : black;
                    wrong += out.at(x, y) != want;
                }
                for (int i = c.w * 4; i < out.pitch; ++i) wrong += out.bytes[static_cast<size_t>(y) * out.pitch + i] != 0xAB;
            }
            EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " at " << v.scale << "x, red at bit " << layout.rShift;
        }
}

// Without bars only the picture is written: the window keeps its black
// bars from the full repaint and gets only the picture again.
TEST(WindowPicture, WithoutBarsOnlyThePictureIsWritten) {
    const std::vector<uint8_t> first = randomPicture(2), second = randomPicture(3);
    Output out(1000, 800);
    host::Viewport v = host::fitViewport(out.w, out.h);
    ASSERT_EQ(v.scale, 3);
    host::scalePicture(first.data(), kW, kH, out.bytes.data(), out.w, out.h, out.pitch, v, {}, true);
    const std::vector<uint8_t> before = out.bytes;
    host::scalePicture(second.data(), kW, kH, out.bytes.data(), out.w, out.h, out.pitch, v, {}, false);
    int wrong = 0;
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
            uint32_t old;
            std::memcpy(&old, &before[static_cast<size_t>(y) * out.pitch + x * 4], 4);
            const uint32_t want = inside ? packed(&second[((y - v.y) / 3 * kW + (x - v.x) / 3) * 3], {}) : old;
            wrong += out.at(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
}

// A window smaller than the picture: each quarter of the picture stays in
// its quarter of the smaller one.
TEST(WindowPicture, SmallerThanThePictureSamplesTheNearestPixel) {
    std::vector<uint8_t> rgb(kW * kH * 3);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &rgb[(y * kW + x) * 3];
            p[0] = x < kW / 2 ? 200 : 10;
            p[1] = y < kH / 2 ? 200 : 10;
            p[2] = 77;
        }
    for (auto [w, h] : {std::pair{200, 150}, std::pair{300, 100}, std::pair{161, 300}}) {
        Output out(w, h);
        host::Viewport v = host::fitViewport(w, h);
        ASSERT_EQ(v.scale, 0);
        host::scalePicture(rgb.data(), kW, kH, out.bytes.data(), w, h, out.pitch, v, {}, true);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inside = x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h;
                uint32_t want = 0;
                if (inside) {
                    const bool left = (x - v.x) * 2 < v.w, top = (y - v.y) * 2 < v.h;
                    want = uint32_t{left ? 200u : 10u} << 16 | uint32_t{top ? 200u : 10u} << 8 | 77;
                }
                wrong += out.at(x, y) != want;
            }
        EXPECT_EQ(wrong, 0) << w << "x" << h;
    }
}

TEST(WindowPicture, SoftwareOpenGlIsRecognised) {
    struct Case { const char* renderer; bool software; };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"SWR (LLVM 12.0.0, 256 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(host::softwareGl(c.renderer), c.software) << c.renderer;
}

// The window surface on the off-screen driver, read back after each frame.
class SurfaceWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("VELMORAK_PRESENT", "surface", 1);
        host::WindowOptions o;
        o.scale = 2;
        o.sound = false;
        window_ = std::make_unique<host::WindowFrontEnd>(machine_, o);
        std::string error;
        if (!openIgnoringSdlAllocations(*window_, error)) GTEST_SKIP() << "no off-screen SDL video: " << error;
    }
    void TearDown() override {
        window_.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("VELMORAK_PRESENT");
    }
    void frame(const std::vector<uint8_t>& rgb, host::Time time = 0) {
        host::VideoFrame f;
        f.number = n_++;
        f.time = time;
        f.rgb = rgb.data();
        window_->onFrame(f);
    }
    // Whether the window shows `rgb` at 2x, pixel for pixel.
    bool shows(const std::vector<uint8_t>& rgb) {
        SDL_Surface* s = SDL_GetWindowSurface(window_->sdlWindow());
        if (!s || s->w != 2 * kW || s->h != 2 * kH || s->format->BytesPerPixel != 4) return false;
        host::PixelLayout l{s->format->Rshift, s->format->Gshift, s->format->Bshift, s->format->Amask};
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                uint32_t v;
                std::memcpy(&v, static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch + x * 4, 4);
                if (v != packed(&rgb[((y / 2) * kW + x / 2) * 3], l)) return false;
            }
        return true;
    }

    host::Machine machine_;
    std::unique_ptr<host::WindowFrontEnd> window_;
    uint64_t n_ = 0;
};

// A frame like the one before is not presented again, unless what is on
// screen differs from it: the overlay just switched off.
TEST_F(SurfaceWindow, RepeatedFramesAreNotPresentedButTheOverlayGoesAway) {
    const std::vector<uint8_t> a = randomPicture(4), b = randomPicture(5);
    frame(a);
    EXPECT_TRUE(shows(a));
    const uint64_t first = window_->stats().framesPresented;  // showing the window may add one
    frame(a);
    frame(a);
    EXPECT_EQ(window_->stats().framesPresented, first);
    frame(b);
    EXPECT_TRUE(shows(b));
    window_->toggleOverlay();
    frame(b);
    EXPECT_FALSE(shows(b));  // the panel is over it
    window_->toggleOverlay();
    frame(b);
    EXPECT_TRUE(shows(b));
    frame(b);
    EXPECT_EQ(window_->stats().framesPresented, first + 3);
}

// After a stall the late frames are not shown; when the next, timely frame
// has the same picture as the last late one, it is shown all the same.
TEST_F(SurfaceWindow, ALateFramesPictureIsShownWhenTheNextRepeatsIt) {
    const std::vector<uint8_t> a = randomPicture(6), b = randomPicture(7);
    frame(a);
    ASSERT_TRUE(shows(a));
    machine_.waitUntil(1'000'000'000);  // one second of emulated time
    machine_.setRealTime(true);
    frame(b, 0);                        // a second late
    EXPECT_TRUE(shows(a));
    frame(b, machine_.now());
    EXPECT_TRUE(shows(b));
}

}  // namespace
