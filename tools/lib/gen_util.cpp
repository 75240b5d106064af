/*
 * Deterministic helpers for the generators: a seeded random generator, wrapping multi-octave value
 * noise, range normalisation, clipped 8-bit canvas fills, palette entries and HSV conversion.
 * `tileableNoise` draws each octave's lattice from its own `Rng`, so a given seed always yields
 * the same texture. The canvas fills sample at pixel centres (+0.5) and clip to the canvas, which
 * lets shapes run off its edges. `Palette8::ramp` builds on `set`, which clamps each channel to
 * 0..255.
 */
#include "gen_util.h"

#include <algorithm>
#include <cmath>

namespace gen {

uint64_t Rng::next() {
    // The state advances by a fixed constant, then xor-shifts and multiplies mix it. The same
    // starting state always repeats the same sequence.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {
// This curve maps 0 to 0 and 1 to 1 with zero slope at both ends, so interpolated noise shows no
// creases at lattice cell borders.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }
}  // namespace

std::vector<float> tileableNoise(int size, int period, int octaves, uint64_t seed, float persistence) {
    std::vector<float> out(static_cast<size_t>(size) * size, 0.0f);
    float amplitude = 1.0f;
    float total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed derived from the seed and the octave index, so octaves are
        // independent but reproducible.
        Rng rng(seed * 7919 + static_cast<uint64_t>(o) * 104729 + 1);
        std::vector<float> lattice(static_cast<size_t>(period) * period);
        for (float& v : lattice) v = static_cast<float>(rng.uniform());
        const float cell = static_cast<float>(size) / static_cast<float>(period);
        for (int y = 0; y < size; ++y) {
            const float fy = static_cast<float>(y) / cell;
            const int y0 = static_cast<int>(fy);
            const float ty = smooth(fy - static_cast<float>(y0));
            // Lattice indices wrap modulo period. The last cell therefore blends back into the
            // first row and column, and the texture tiles seamlessly.
            const int ya = y0 % period, yb = (y0 + 1) % period;
            for (int x = 0; x < size; ++x) {
                const float fx = static_cast<float>(x) / cell;
                const int x0 = static_cast<int>(fx);
                const float tx = smooth(fx - static_cast<float>(x0));
                const int xa = x0 % period, xb = (x0 + 1) % period;
                const float a = lattice[static_cast<size_t>(ya) * period + xa];
                const float b = lattice[static_cast<size_t>(ya) * period + xb];
                const float c = lattice[static_cast<size_t>(yb) * period + xa];
                const float d = lattice[static_cast<size_t>(yb) * period + xb];
                const float top = a + (b - a) * tx;
                const float bottom = c + (d - c) * tx;
                // Bilinear interpolation of the four surrounding lattice values, weighted by this
                // octave's amplitude.
                out[static_cast<size_t>(y) * size + x] += amplitude * (top + (bottom - top) * ty);
            }
        }
        total += amplitude;
        amplitude *= persistence;
        period *= 2;
        // Each octave doubles the frequency and scales the amplitude by persistence. The loop
        // stops after the octave whose period equals size: with size 256, period 16 and 6 octaves,
        // only periods 16..256 (5 octaves) run.
        if (period > size) break;
    }
    // Dividing by the summed amplitudes makes the result a weighted average of lattice values.
    for (float& v : out) v /= total;
    return out;
}

void normalize(std::vector<float>& v, float lo, float hi) {
    // An empty vector is left alone, and a constant vector (scale 0) becomes all lo.
    if (v.empty()) return;
    auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    const float a = *mn, b = *mx;
    const float scale = b > a ? (hi - lo) / (b - a) : 0.0f;
    for (float& x : v) x = lo + (x - a) * scale;
}

// The rectangle is half-open: x1 and y1 are excluded.
void Canvas::fillRect(int x0, int y0, int x1, int y1, uint8_t v) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) at(x, y) = v;
}

void Canvas::fillEllipse(double cx, double cy, double rx, double ry, uint8_t v) {
    if (rx <= 0 || ry <= 0) return;
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - ry)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(cy + ry)));
    for (int y = y0; y <= y1; ++y) {
        const double dy = (y + 0.5 - cy) / ry;
        if (dy * dy > 1.0) continue;
        const double half = rx * std::sqrt(1.0 - dy * dy);
        // The span covers the pixels whose centres lie inside the ellipse. With cx 10 and half 3,
        // it fills x = 7..12, whose centres 7.5..12.5 fall within 7..13.
        const int xa = std::max(0, static_cast<int>(std::ceil(cx - half - 0.5)));
        const int xb = std::min(width - 1, static_cast<int>(std::floor(cx + half - 0.5)));
        for (int x = xa; x <= xb; ++x) at(x, y) = v;
    }
}

void Canvas::fillCapsule(double x0, double y0, double x1, double y1, double radius, uint8_t v) {
    const int ya = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - radius)));
    const int yb = std::min(height - 1, static_cast<int>(std::ceil(std::max(y0, y1) + radius)));
    const int xa = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - radius)));
    const int xb = std::min(width - 1, static_cast<int>(std::ceil(std::max(x0, x1) + radius)));
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    const double r2 = radius * radius;
    for (int y = ya; y <= yb; ++y) {
        for (int x = xa; x <= xb; ++x) {
            const double px = x + 0.5 - x0, py = y + 0.5 - y0;
            // Projects the pixel centre onto the segment and clamps it to the ends, giving round
            // caps. A zero-length segment becomes a disc.
            double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey <= r2) at(x, y) = v;
        }
    }
}

// Takes flat x,y pairs and fills using the even-odd rule on each pixel-centre scanline. Fewer than
// three points draws nothing.
void Canvas::fillPolygon(const std::vector<double>& xy, uint8_t v) {
    const size_t n = xy.size() / 2;
    if (n < 3) return;
    std::vector<double> crossings;
    for (int y = 0; y < height; ++y) {
        const double sy = y + 0.5;
        crossings.clear();
        for (size_t i = 0; i < n; ++i) {
            const double ax = xy[2 * i], ay = xy[2 * i + 1];
            const double bx = xy[2 * ((i + 1) % n)], by = xy[2 * ((i + 1) % n) + 1];
            // The half-open test counts a vertex lying on the scanline only once and skips
            // horizontal edges, which also avoids dividing by zero.
            if ((ay <= sy && by > sy) || (by <= sy && ay > sy))
                crossings.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
        }
        std::sort(crossings.begin(), crossings.end());
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const int xa = std::max(0, static_cast<int>(std::ceil(crossings[k] - 0.5)));
            const int xb = std::min(width - 1, static_cast<int>(std::floor(crossings[k + 1] - 0.5)));
            for (int x = xa; x <= xb; ++x) at(x, y) = v;
        }
    }
}

void Palette8::set(int i, int r, int g, int b) {
    rgb[3 * i] = static_cast<uint8_t>(std::clamp(r, 0, 255));
    rgb[3 * i + 1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
    rgb[3 * i + 2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
}

void Palette8::ramp(int a, int b, const int ca[3], const int cb[3]) {
    for (int i = a; i <= b; ++i) {
        // Both ends are inclusive, and a single-entry ramp gets ca. For ramp(1, 63), entry 32 sits
        // at t = 0.5.
        const double t = b > a ? static_cast<double>(i - a) / (b - a) : 0.0;
        set(i, static_cast<int>(std::lround(ca[0] + (cb[0] - ca[0]) * t)),
            static_cast<int>(std::lround(ca[1] + (cb[1] - ca[1]) * t)),
            static_cast<int>(std::lround(ca[2] + (cb[2] - ca[2]) * t)));
    }
}

void hsvToRgb(double h, double s, double v, int out[3]) {
    // The hue wraps into [0, 1), so negative or larger hues cycle around. For example, -0.1 acts
    // like 0.9.
    h = h - std::floor(h);
    const double hh = h * 6.0;
    const int sector = static_cast<int>(hh) % 6;
    const double f = hh - std::floor(hh);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    // Sector 3 at h = 0.5 gives f = 0, r = p and g = b = v, so full saturation yields cyan.
    switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
    }
    out[0] = static_cast<int>(std::lround(r * 255));
    out[1] = static_cast<int>(std::lround(g * 255));
    out[2] = static_cast<int>(std::lround(b * 255));
}

}  // namespace gen
