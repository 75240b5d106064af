/*
 * Out-of-line members of the canvas helpers: the seeded generator's step, shape fills that write
 * one value into a canvas, and clamped palette entries. Each fill clips its work to the canvas and
 * tests pixel centres at x + 0.5, y + 0.5, so a pixel is set only when its centre falls inside the
 * shape. Later fills overwrite earlier ones.
 */
#include "art/canvas.h"

#include <algorithm>
#include <cmath>

namespace art {

// The state advances by a fixed increment and the sum is scrambled by shift-xor-multiply rounds,
// so the state alone determines each output.
uint64_t Rng::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The rectangle is half-open; after clamping, an empty or outside rectangle makes a loop run zero
// times.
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
        // Skips rows whose centre lies outside the ellipse, which also keeps the square root's
        // argument non-negative.
        if (dy * dy > 1.0) continue;
        const double half = rx * std::sqrt(1.0 - dy * dy);
        // Picks the columns whose centres fall within cx ± half: cx = 10, half = 3 gives ceil(6.5)
        // = 7 to floor(12.5) = 12.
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
            // Projects the centre onto the segment and clamps the projection to its ends; a
            // zero-length segment gives t = 0, so the capsule becomes a disc around the first
            // point.
            double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - t * dx, ey = py - t * dy;
            if (ex * ex + ey * ey <= r2) at(x, y) = v;
        }
    }
}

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
            // This half-open test counts a vertex shared by two edges once and never accepts a
            // horizontal edge, so by - ay is never zero in the division.
            if ((ay <= sy && by > sy) || (by <= sy && ay > sy))
                crossings.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
        }
        // Sorted crossings pair up into inside spans under the even-odd rule; an odd leftover
        // crossing is ignored.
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

}  // namespace art
