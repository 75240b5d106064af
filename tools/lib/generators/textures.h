// Pieces the texture generators share: the palette strips' rows (so a
// texture's own palette previews it with the colours the scene gives it) and
// the small helpers every texture uses.
#pragma once

#include <cstdint>
#include <vector>

#include "art/art_kit.h"
#include "art/canvas.h"

namespace generators::tex {

constexpr int kSize = 256;  // every texture is kSize x kSize
constexpr double kTwoPi = 6.283185307179586;

// Row `row` (0..255) of palette strip `which` (1, 2 or 3) as a palette.
// Strips 1 and 3: entries 0..127 a hue-shifted ramp, 128 + i a lighter i.
// Strip 2: a brightness ramp over all 256 entries, every channel rising.
art::Palette8 stripRow(int which, int row);

// A lighter version of c: every channel at least as high as in c and in
// `toward`, and the three together at least 100 higher, or white.
art::Colour lighter(const art::Colour& c, const art::Colour& toward);

// A continuous level, dithered and kept to lo..hi.
uint8_t level(double v, int x, int y, int lo, int hi);

}  // namespace generators::tex
