// The pictures of the logo, closing, credits, ray and end scenes.
#include <algorithm>
#include <cmath>

#include "content.h"
#include "pcx_writer.h"

namespace content {
namespace {

#include "../content/text.inc"

constexpr double kPi = 3.141592653589793;

// Distance from every pixel to the nearest set pixel of `mask`, capped at
// `limit` (two-pass chamfer).
std::vector<int> distanceTo(const gen::Canvas& mask, int limit) {
    const int w = mask.width, h = mask.height;
    std::vector<int> d(static_cast<size_t>(w) * h, limit * 3);
    auto at = [&](int x, int y) -> int& { return d[static_cast<size_t>(y) * w + x]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (mask.at(x, y)) at(x, y) = 0;
            if (x > 0) at(x, y) = std::min(at(x, y), at(x - 1, y) + 3);
            if (y > 0) at(x, y) = std::min(at(x, y), at(x, y - 1) + 3);
            if (x > 0 && y > 0) at(x, y) = std::min(at(x, y), at(x - 1, y - 1) + 4);
            if (x + 1 < w && y > 0) at(x, y) = std::min(at(x, y), at(x + 1, y - 1) + 4);
        }
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            if (x + 1 < w) at(x, y) = std::min(at(x, y), at(x + 1, y) + 3);
            if (y + 1 < h) at(x, y) = std::min(at(x, y), at(x, y + 1) + 3);
            if (x + 1 < w && y + 1 < h) at(x, y) = std::min(at(x, y), at(x + 1, y + 1) + 4);
            if (x > 0 && y + 1 < h) at(x, y) = std::min(at(x, y), at(x - 1, y + 1) + 4);
        }
    for (int& v : d) v = std::min(limit, v / 3);
    return d;
}

// A lit ball: values lo..hi by the angle to a light from the upper left.
void shadedEllipse(gen::Canvas& c, double cx, double cy, double rx, double ry, int lo, int hi) {
    const int y0 = std::max(0, static_cast<int>(cy - ry)), y1 = std::min(c.height - 1, static_cast<int>(cy + ry) + 1);
    const int x0 = std::max(0, static_cast<int>(cx - rx)), x1 = std::min(c.width - 1, static_cast<int>(cx + rx) + 1);
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double nx = (x + 0.5 - cx) / rx, ny = (y + 0.5 - cy) / ry;
            const double r2 = nx * nx + ny * ny;
            if (r2 > 1.0) continue;
            const double nz = std::sqrt(1.0 - r2);
            const double lambert = std::max(0.0, nx * lx + ny * ly + nz * lz);
            const double shade = 0.25 + 0.75 * lambert;
            c.at(x, y) = static_cast<uint8_t>(lo + std::lround((hi - lo) * std::clamp(shade, 0.0, 1.0)));
        }
}

}  // namespace

std::vector<uint8_t> toPcx(const Picture& p) {
    return encodePcx(p.pixels.width, p.pixels.height, p.pixels.pixels.data(), p.palette.rgb);
}

Picture logo(const Fonts& fonts, std::string& error) {
    Picture pic;
    pic.pixels = gen::Canvas(320, 200, 0);
    // 0 black; 1..47 the glow; 48..63 the line; 64..191 the letters, dark
    // violet at the top through orange to pale yellow at the bottom.
    const int black[3] = {0, 0, 0}, glow[3] = {40, 60, 170};
    const int violet[3] = {90, 20, 120}, orange[3] = {250, 120, 30}, pale[3] = {255, 245, 190};
    const int lineA[3] = {30, 30, 60}, lineB[3] = {180, 200, 255};
    pic.palette.ramp(0, 47, black, glow);
    pic.palette.ramp(48, 63, lineA, lineB);
    pic.palette.ramp(64, 127, violet, orange);
    pic.palette.ramp(128, 191, orange, pale);
    const int white[3] = {255, 255, 255};
    pic.palette.ramp(192, 255, pale, white);

    auto face = FontFace::open(fonts.bold, 64, error);
    if (!face) return pic;
    gen::Canvas cover(320, 200, 0);
    const int width = face->textWidth(kLogoText);
    const int baseline = 100;
    face->drawText(cover, 160 - width / 2, baseline, kLogoText, 0, 255);
    gen::Canvas mask(320, 200, 0);
    int top = 200, bottom = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (cover.at(x, y) >= 110) {
                mask.at(x, y) = 1;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const std::vector<int> dist = distanceTo(mask, 12);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int d = dist[static_cast<size_t>(y) * 320 + x];
            if (d == 0) {
                const double t = static_cast<double>(y - top) / std::max(1, bottom - top);
                int v = 64 + static_cast<int>(std::lround(127 * t));
                if (y % 4 == 3) v = std::max(64, v - 10);  // scanlines through the letters
                pic.pixels.at(x, y) = static_cast<uint8_t>(v);
            } else if (d < 12) {
                pic.pixels.at(x, y) = static_cast<uint8_t>(47 - d * 4);
            }
        }
    // A thin line under the name with the tagline set into it.
    const int lineY = bottom + 14;
    for (int x = 20; x < 300; ++x) {
        const double fade = std::sin(kPi * (x - 20) / 280.0);
        pic.pixels.at(x, lineY) = static_cast<uint8_t>(48 + std::lround(15 * fade));
    }
    auto small = FontFace::open(fonts.regular, 14, error);
    if (!small) return pic;
    const int tw = small->textWidth(kLogoTagline);
    pic.pixels.fillRect(160 - tw / 2 - 6, lineY, 160 + tw / 2 + 6, lineY + 1, 0);
    small->drawText(pic.pixels, 160 - tw / 2, lineY + 5, kLogoTagline, 48, 63);
    return pic;
}

Picture porridge(int which) {
    Picture pic;
    const int h = which == 1 ? 240 : 200;
    pic.pixels = gen::Canvas(320, h, 0);
    // One palette for both: 1..63 the tablecloth, 64..127 porridge, 128..159
    // butter, 160..223 the blue bowl, 224..255 the spoon.
    const int clothA[3] = {40, 10, 20}, clothB[3] = {160, 50, 60};
    const int oatA[3] = {110, 80, 50}, oatB[3] = {250, 230, 190};
    const int butterA[3] = {200, 140, 20}, butterB[3] = {255, 250, 170};
    const int bowlA[3] = {10, 30, 80}, bowlB[3] = {150, 200, 255};
    const int spoonA[3] = {60, 60, 70}, spoonB[3] = {240, 240, 250};
    pic.palette.ramp(1, 63, clothA, clothB);
    pic.palette.ramp(64, 127, oatA, oatB);
    pic.palette.ramp(128, 159, butterA, butterB);
    pic.palette.ramp(160, 223, bowlA, bowlB);
    pic.palette.ramp(224, 255, spoonA, spoonB);

    // A checked tablecloth.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool a = (x / 20) % 2, b = ((y + 5 * which) / 20) % 2;
            const int base = a && b ? 55 : (a || b ? 35 : 15);
            pic.pixels.at(x, y) = static_cast<uint8_t>(base + ((x + y) % 3));
        }
    const std::vector<float> oat = gen::tileableNoise(256, 16, 4, 11 + static_cast<uint64_t>(which));
    const double cx = which == 1 ? 160 : 180, cy = which == 1 ? 125 : 95;
    const double rim = which == 1 ? 100 : 130, inner = rim * 0.82;
    shadedEllipse(pic.pixels, cx, cy, rim, rim * 0.8, 160, 223);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 320; ++x) {
            const double dx = (x - cx) / inner, dy = (y - cy) / (inner * 0.8);
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r > 1.0) continue;
            // The stirred swirl: noise sampled along a spiral.
            const double ang = std::atan2(dy, dx) + r * 5.0;
            const int u = static_cast<int>(128 + 100 * r * std::cos(ang)) & 255;
            const int v = static_cast<int>(128 + 100 * r * std::sin(ang)) & 255;
            const double n = oat[static_cast<size_t>(v) * 256 + u];
            const double shade = 0.55 + 0.35 * n - 0.25 * r * r;
            pic.pixels.at(x, y) = static_cast<uint8_t>(64 + std::clamp(static_cast<int>(63 * shade), 0, 63));
        }
    // The butter eye in the middle.
    shadedEllipse(pic.pixels, cx + 4, cy - 2, rim * 0.14, rim * 0.11, 128, 159);
    if (which == 2) {
        // A spoon reaching in from the right.
        gen::Canvas spoon(320, h, 0);
        spoon.fillCapsule(330, 190, cx + 40, cy + 25, 7, 1);
        spoon.fillEllipse(cx + 30, cy + 18, 22, 14, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 320; ++x)
                if (spoon.at(x, y))
                    pic.pixels.at(x, y) = static_cast<uint8_t>(224 + std::clamp((x + 2 * y) / 20 % 32, 0, 31));
    }
    return pic;
}

Picture teddy() {
    Picture pic;
    pic.pixels = gen::Canvas(320, 200, 0);
    // 1..63 a violet evening sky; 64..127 the brown fur; 128..159 the muzzle;
    // 160..175 eyes and nose.
    const int skyA[3] = {20, 10, 50}, skyB[3] = {150, 90, 160};
    const int furA[3] = {50, 25, 10}, furB[3] = {220, 150, 80};
    const int muzA[3] = {120, 90, 60}, muzB[3] = {250, 220, 180};
    const int eyeA[3] = {5, 5, 5}, eyeB[3] = {90, 90, 110};
    pic.palette.ramp(1, 63, skyA, skyB);
    pic.palette.ramp(64, 127, furA, furB);
    pic.palette.ramp(128, 159, muzA, muzB);
    pic.palette.ramp(160, 175, eyeA, eyeB);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const double glow = std::exp(-((x - 160.0) * (x - 160.0) + (y - 90.0) * (y - 90.0)) / 12000.0);
            pic.pixels.at(x, y) = static_cast<uint8_t>(1 + std::clamp(static_cast<int>(20 + 42 * glow), 0, 62));
        }
    // Back to front: legs, arms, body, ears, head, muzzle, face.
    shadedEllipse(pic.pixels, 125, 170, 24, 20, 64, 120);
    shadedEllipse(pic.pixels, 195, 170, 24, 20, 64, 120);
    shadedEllipse(pic.pixels, 95, 125, 18, 30, 64, 118);
    shadedEllipse(pic.pixels, 225, 125, 18, 30, 64, 118);
    shadedEllipse(pic.pixels, 160, 135, 50, 52, 64, 127);
    shadedEllipse(pic.pixels, 160, 140, 28, 30, 128, 150);  // belly
    shadedEllipse(pic.pixels, 118, 38, 18, 18, 64, 122);
    shadedEllipse(pic.pixels, 202, 38, 18, 18, 64, 122);
    shadedEllipse(pic.pixels, 118, 38, 9, 9, 128, 145);
    shadedEllipse(pic.pixels, 202, 38, 9, 9, 128, 145);
    shadedEllipse(pic.pixels, 160, 70, 46, 40, 64, 127);
    shadedEllipse(pic.pixels, 160, 84, 20, 15, 128, 159);
    shadedEllipse(pic.pixels, 142, 62, 5, 6, 160, 175);
    shadedEllipse(pic.pixels, 178, 62, 5, 6, 160, 175);
    shadedEllipse(pic.pixels, 160, 78, 7, 5, 160, 175);
    // A stitched smile.
    for (int k = -10; k <= 10; ++k) pic.pixels.set(160 + k, 96 - static_cast<int>(std::lround(0.04 * k * k)), 162);
    return pic;
}

Picture credits(const Fonts& fonts, std::string& error) {
    Picture pic;
    pic.pixels = gen::Canvas(320, 8 * 38, 0);
    for (int i = 0; i < 256; ++i) pic.palette.set(i, i, i, i);
    auto head = FontFace::open(fonts.regular, 13, error);
    auto name = FontFace::open(fonts.bold, 19, error);
    if (!head || !name) return pic;
    // Rows 1..36 of each page are shown; the heading's baseline at 13, the
    // name's at 31 keep every letter inside them.
    for (int page = 0; page < 8; ++page) {
        const int top = page * 38;
        const std::string h = kCreditPages[page][0], n = kCreditPages[page][1];
        head->drawText(pic.pixels, 160 - head->textWidth(h) / 2, top + 13, h, 0, 200);
        name->drawText(pic.pixels, 160 - name->textWidth(n) / 2, top + 31, n, 0, 255);
    }
    return pic;
}

Picture bearsInFront() {
    Picture pic;
    pic.pixels = gen::Canvas(320, 270, 3);
    // Entries 4..31 a warm brown ramp; 1 and 2 near black.  3 is the key.
    const int darkA[3] = {20, 10, 5}, lightB[3] = {230, 170, 110};
    pic.palette.ramp(4, 31, darkA, lightB);
    pic.palette.set(1, 5, 3, 2);
    pic.palette.set(2, 12, 8, 5);
    pic.palette.set(3, 255, 0, 255);  // never shown
    gen::Canvas shape(320, 270, 0);
    // Three standing bears on a rise; the ground is opaque.
    struct Bear { double x, y, s; };
    const Bear bears[3] = {{80, 150, 1.0}, {175, 130, 1.25}, {265, 160, 0.85}};
    for (const Bear& b : bears) {
        const double s = b.s;
        shape.fillEllipse(b.x, b.y, 30 * s, 45 * s, 1);                        // body
        shape.fillCircle(b.x, b.y - 55 * s, 20 * s, 1);                          // head
        shape.fillCircle(b.x - 15 * s, b.y - 72 * s, 7 * s, 1);                  // ears
        shape.fillCircle(b.x + 15 * s, b.y - 72 * s, 7 * s, 1);
        shape.fillEllipse(b.x, b.y - 45 * s, 10 * s, 8 * s, 1);                  // snout
        shape.fillCapsule(b.x - 26 * s, b.y - 20 * s, b.x - 40 * s, b.y + 15 * s, 9 * s, 1);  // arms
        shape.fillCapsule(b.x + 26 * s, b.y - 20 * s, b.x + 42 * s, b.y - 50 * s, 9 * s, 1);  // a wave
        shape.fillCapsule(b.x - 14 * s, b.y + 30 * s, b.x - 16 * s, b.y + 70 * s, 11 * s, 1);  // legs
        shape.fillCapsule(b.x + 14 * s, b.y + 30 * s, b.x + 16 * s, b.y + 70 * s, 11 * s, 1);
    }
    for (int x = 0; x < 320; ++x) {
        const int ground = 225 + static_cast<int>(12 * std::sin(x * 0.02) + 6 * std::sin(x * 0.07));
        for (int y = ground; y < 270; ++y) shape.at(x, y) = 2;
    }
    const std::vector<float> fur = gen::tileableNoise(256, 32, 3, 77);
    for (int y = 0; y < 270; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t s = shape.at(x, y);
            if (s == 1) {
                const double n = fur[static_cast<size_t>(y % 256) * 256 + (x % 256)];
                const double light = 0.8 - 0.5 * y / 270.0 + 0.3 * (n - 0.5);
                pic.pixels.at(x, y) = static_cast<uint8_t>(4 + std::clamp(static_cast<int>(27 * light), 0, 27));
            } else if (s == 2) {
                pic.pixels.at(x, y) = static_cast<uint8_t>(((x + y) & 7) ? 1 : 2);
            }
        }
    return pic;
}

Picture clouds(int which) {
    Picture pic;
    pic.pixels = gen::Canvas(256, 256, 0);
    // The zoom scene colours these itself; this palette previews them.
    for (int i = 0; i < 256; ++i) {
        const int v = std::min(255, i * 4);
        pic.palette.set(i, v, v * 3 / 4, 255 - v / 2);
    }
    std::vector<float> n = gen::tileableNoise(256, 4, 6, 300 + static_cast<uint64_t>(which), 0.55f);
    gen::normalize(n, 0.0f, 1.0f);
    for (size_t i = 0; i < n.size(); ++i) {
        // Soft-edged clouds over a faint haze; the sum of two stays below 128.
        const double c = std::clamp((n[i] - 0.35) / 0.65, 0.0, 1.0);
        pic.pixels.pixels[i] = static_cast<uint8_t>(std::lround(4 + 59 * std::pow(c, 1.3)));
    }
    return pic;
}

Picture landscape() {
    Picture pic;
    pic.pixels = gen::Canvas(320, 300, 1);
    // 1..63 sky, 64..79 the sun, 80..127 mountains, 128..191 the lake,
    // 192..253 the near shore; 254 the silhouettes; 255 the first colour seen.
    const int skyTop[3] = {30, 40, 110}, skyLow[3] = {250, 170, 120};
    const int sunA[3] = {255, 200, 120}, sunB[3] = {255, 250, 220};
    const int mtnA[3] = {40, 40, 80}, mtnB[3] = {150, 120, 160};
    const int lakeA[3] = {20, 30, 70}, lakeB[3] = {220, 160, 130};
    const int shoreA[3] = {20, 40, 20}, shoreB[3] = {90, 140, 60};
    pic.palette.ramp(1, 63, skyTop, skyLow);
    pic.palette.ramp(64, 79, sunA, sunB);
    pic.palette.ramp(80, 127, mtnA, mtnB);
    pic.palette.ramp(128, 191, lakeA, lakeB);
    pic.palette.ramp(192, 253, shoreA, shoreB);
    pic.palette.set(254, 10, 8, 20);
    pic.palette.set(255, 255, 255, 255);
    const int horizon = 200;
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < 320; ++x)
            pic.pixels.at(x, y) = static_cast<uint8_t>(1 + std::clamp(y * 62 / horizon, 0, 62));
    // The low sun.
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < 320; ++x) {
            const double d = std::hypot(x - 225.0, y - 112.0);
            if (d < 22) pic.pixels.at(x, y) = static_cast<uint8_t>(79 - std::min(15, static_cast<int>(d / 1.5)));
        }
    // Two mountain ranges.
    for (int range = 0; range < 2; ++range) {
        gen::Rng rng(900 + static_cast<uint64_t>(range));
        double h = 0, slope = 0;
        for (int x = 0; x < 320; ++x) {
            slope = std::clamp(slope + rng.signedUnit() * 0.35, -1.2, 1.2);
            h = std::clamp(h + slope, -40.0, 40.0);
            const int top = (range == 0 ? 150 : 175) + static_cast<int>(h * (range == 0 ? 1.0 : 0.5));
            for (int y = std::max(0, top); y < horizon; ++y)
                pic.pixels.at(x, y) = static_cast<uint8_t>(range == 0 ? 110 - (y - top) / 4 : 90 - (y - top) / 6);
        }
    }
    // The lake mirrors the sky and the mountains, darker and rippled.
    for (int y = horizon; y < 300; ++y)
        for (int x = 0; x < 320; ++x) {
            const int mirror = 2 * horizon - y - 1 + static_cast<int>(2 * std::sin(y * 0.9 + x * 0.05));
            const uint8_t m = pic.pixels.at(x, std::clamp(mirror, 0, horizon - 1));
            int v;
            if (m < 64) v = 128 + m * 3 / 4;
            else if (m < 80) v = 185;
            else v = 128 + (m - 80) / 3;
            pic.pixels.at(x, y) = static_cast<uint8_t>(std::clamp(v, 128, 191));
        }
    // The near shore at the bottom.
    for (int x = 0; x < 320; ++x) {
        const int top = 270 + static_cast<int>(8 * std::sin(x * 0.03) + 4 * std::sin(x * 0.11));
        for (int y = top; y < 300; ++y) pic.pixels.at(x, y) = static_cast<uint8_t>(192 + std::min(61, (y - top) * 2 + (x % 7)));
    }
    return pic;
}

Picture silhouettes() {
    Picture pic;
    pic.pixels = gen::Canvas(320, 400, 255);
    pic.palette.set(0, 10, 8, 20);
    for (int i = 1; i < 256; ++i) pic.palette.set(i, 255, 255, 255);
    gen::Canvas& c = pic.pixels;
    // A hill whose crest lies near row 245, solid below it.
    std::vector<int> crest(320);
    for (int x = 0; x < 320; ++x) {
        crest[static_cast<size_t>(x)] = 250 - static_cast<int>(18 * std::sin((x - 40) * 0.012) + 5 * std::sin(x * 0.05));
        for (int y = crest[static_cast<size_t>(x)]; y < 400; ++y) c.at(x, y) = 0;
    }
    // Spruces along the crest.
    gen::Rng rng(4242);
    for (int i = 0; i < 9; ++i) {
        const int x = 10 + i * 36 + rng.below(16);
        if (x > 120 && x < 230) continue;  // leave room for the bears
        const int base = crest[static_cast<size_t>(std::clamp(x, 0, 319))] + 4;
        const int height = 60 + rng.below(50);
        for (int k = 0; k < 6; ++k) {
            const double t = k / 6.0;
            const double w = (1.0 - t) * height * 0.28 + 3;
            const double y0 = base - t * height;
            c.fillPolygon({x - w, y0, x + w, y0, static_cast<double>(x), y0 - height * 0.3}, 0);
        }
        c.fillRect(x - 2, base - 10, x + 3, base + 2, 0);
    }
    // A bear and two cubs walking on the crest.
    struct Walker { double x, s; };
    const Walker walkers[3] = {{150, 1.0}, {190, 0.55}, {215, 0.5}};
    for (const Walker& w : walkers) {
        const double s = w.s;
        const double ground = crest[static_cast<size_t>(w.x)] + 2;
        const double by = ground - 28 * s;
        c.fillEllipse(w.x, by, 32 * s, 15 * s, 0);
        c.fillCircle(w.x + 30 * s, by - 6 * s, 11 * s, 0);
        c.fillEllipse(w.x + 42 * s, by - 3 * s, 7 * s, 5 * s, 0);
        c.fillCircle(w.x + 26 * s, by - 16 * s, 4 * s, 0);
        c.fillCapsule(w.x - 22 * s, by + 5 * s, w.x - 26 * s, ground, 6 * s, 0);
        c.fillCapsule(w.x - 8 * s, by + 5 * s, w.x - 4 * s, ground, 6 * s, 0);
        c.fillCapsule(w.x + 12 * s, by + 5 * s, w.x + 16 * s, ground, 6 * s, 0);
        c.fillCapsule(w.x + 24 * s, by + 5 * s, w.x + 22 * s, ground, 6 * s, 0);
    }
    // Birds high up.
    for (int i = 0; i < 5; ++i) {
        const double x = 60 + i * 47 + rng.below(20), y = 110 + rng.below(60);
        c.fillCapsule(x - 6, y - 3, x, y, 1.2, 0);
        c.fillCapsule(x, y, x + 6, y - 3, 1.2, 0);
    }
    return pic;
}

}  // namespace content
