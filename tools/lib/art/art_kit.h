// Drawing pieces the pictures and textures share: noise that tiles, signed
// distance shapes with anti-aliased coverage, an exact distance transform,
// hue-shifted colour ramps, ordered dithering and a height-map lighter.
// Everything is deterministic and works in double precision.
#pragma once

#include <cstdint>
#include <vector>

#include "art/canvas.h"

namespace art {

// ---- colour -------------------------------------------------------------

struct Colour {
    double r = 0, g = 0, b = 0;  // 0..255
};
Colour mix(const Colour& a, const Colour& b, double t);
// HSL with h in turns, s and l in 0..1.
Colour hsl(double h, double s, double l);
// Hue a fraction w of the shorter way from h1 to h2 (turns).
double mixHue(double h1, double h2, double w);

// A shading ramp the way pixel artists build one: shadows lean toward blue,
// highlights toward yellow, saturation is highest in the middle tones.
struct Ramp {
    double hue = 0.6;         // the middle tone's hue, in turns
    double saturation = 0.6;  // the middle tone's saturation
    double dark = 0.04;       // lightness at t = 0
    double light = 0.92;      // lightness at t = 1
    double shift = 0.35;      // how far the ends lean toward blue / yellow (0..1)
};
constexpr double kShadowHue = 0.66;     // blue-violet
constexpr double kHighlightHue = 0.14;  // warm yellow
Colour rampColour(const Ramp& ramp, double t);
// Entries first .. first + count - 1 take the ramp from t = 0 to t = 1.
void fillRamp(art::Palette8& pal, int first, int count, const Ramp& ramp);
// Entries first .. last as a gradient through evenly spaced colour stops.
void fillGradient(art::Palette8& pal, int first, int last, const std::vector<Colour>& stops);
void setColour(art::Palette8& pal, int index, const Colour& c);
// A colour stop at a position 0..1 along a gradient.
struct Stop {
    double at;
    Colour colour;
};
// The colour at t of a gradient through stops sorted by position (the end
// stops hold beyond the first and last positions).
Colour gradientAt(const std::vector<Stop>& stops, double t);
// Entries first .. last as that gradient from t = 0 to t = 1.
void fillStops(art::Palette8& pal, int first, int last, const std::vector<Stop>& stops);

// ---- ordered dithering --------------------------------------------------

// The 8 x 8 Bayer threshold for a pixel, in (0, 1).
double bayer8(int x, int y);
// A continuous level quantised to an integer: the fraction decides, through
// the Bayer matrix, how many pixels of an area round up.  Averaged over an
// 8 x 8 tile the result equals the level within 1/64.
int dither(double level, int x, int y);

// ---- signed distance shapes (negative inside, in pixels) ----------------

double sdCircle(double px, double py, double cx, double cy, double r);
double sdEllipse(double px, double py, double cx, double cy, double rx, double ry);  // approximate
double sdBox(double px, double py, double cx, double cy, double hx, double hy, double radius = 0);
double sdSegment(double px, double py, double ax, double ay, double bx, double by);  // unsigned
double sdCapsule(double px, double py, double ax, double ay, double bx, double by, double r);
// A capsule whose radius runs from ra at a to rb at b.
double sdTaperedCapsule(double px, double py, double ax, double ay, double bx, double by, double ra, double rb);
double sdTriangle(double px, double py, double ax, double ay, double bx, double by, double cx, double cy);
// Smooth minimum (union with a fillet of size k).
double smoothUnion(double a, double b, double k);
// Pixel coverage from a distance at the pixel's centre: 1 inside, 0 outside,
// a one-pixel ramp across the edge.
double coverage(double d);
// Hermite step from 0 at e0 to 1 at e1 (e1 below e0 steps down), clamped.
double smoothstep(double e0, double e1, double x);

// ---- distance transform -------------------------------------------------

// Exact Euclidean distance (in pixels) from each pixel centre to the nearest
// pixel whose mask value is nonzero; 0 on such pixels.
std::vector<double> distanceToSet(const art::Canvas& mask);
// Signed: positive outside the set, negative inside (distance to the nearest
// unset pixel), with the edge between the two at about 0.
std::vector<double> signedDistance(const art::Canvas& mask);

// ---- noise that tiles ---------------------------------------------------

// Gradient noise, periodic with `period` lattice cells in x and y: the value
// at (x + period, y) equals the value at (x, y).  About -1..1.
double gradientNoise(double x, double y, int period, uint64_t seed);
struct Fbm {
    int period = 4;     // lattice cells of the first octave across the tile
    int octaves = 5;
    double gain = 0.5;  // amplitude of each octave against the last
    uint64_t seed = 1;
};
// Fractal sum over a tile of unit size: (u, v) in [0, 1) covers the tile once
// and the result repeats with period 1.  About -1..1.
double fbm(double u, double v, const Fbm& f);
// Ridged variant: sharp crests where the noise crosses zero.  0..1.
double ridged(double u, double v, const Fbm& f);
// fbm() and ridged() with every octave's lattice gradients worked out once:
// the same values, several times faster when a picture samples one Fbm at
// every pixel.
class FbmTable {
public:
    explicit FbmTable(const Fbm& f);
    double fbm(double u, double v) const;
    double ridged(double u, double v) const;

private:
    struct Octave {
        int period;
        std::vector<double> gx, gy;  // period x period, row after row
        double noise(double x, double y) const;
    };
    std::vector<Octave> octaves_;
    double gain_;
};
// A size x size field of fbm (or ridged) sampled at pixel centres: joins
// itself at both edges.
std::vector<double> fbmField(int size, const Fbm& f, bool ridge = false);

// 1D midpoint displacement: `width` heights (0 at the mean) for a mountain
// ridge; roughness 0..1 is how much each halving keeps.  Not periodic.
std::vector<double> midpointLine(int width, double amplitude, double roughness, uint64_t seed);

// ---- lighting -----------------------------------------------------------

struct Light {
    double x = -0.5, y = -0.6, z = 0.62;  // toward the light; normalised on use
    double ambient = 0.2;
    double specular = 0.5;
    double shininess = 24;
};
struct Lit {
    std::vector<double> diffuse;   // ambient + Lambert, 0..1
    std::vector<double> specular;  // Blinn-Phong highlight, 0..1
    std::vector<double> nz;        // the normal's z (1 on flat ground), for environment mapping
    std::vector<double> nx, ny;
};
// Lights a height map (w x h, heights in pixels times `scale`) through its
// normals; `wrap` reads the neighbours of edge pixels across the opposite edge.
Lit lightHeightMap(const std::vector<double>& height, int w, int h, double scale, const Light& light, bool wrap);

}  // namespace art
