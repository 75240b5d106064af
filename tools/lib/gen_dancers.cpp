// Dancers: a figure posed on a skeleton, frame by frame, each animation its
// own dance.  Every motion turns a whole number of times in 256 frames, so
// the animations loop.  The figure stands around column 135 so that the
// scenes' offsets (-40, +90, +20) keep it on screen, and within rows 30..209.
#include <algorithm>
#include <cmath>

#include "content.h"

namespace content {
namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kFrames = 256;
constexpr double kCentreX = 135;
constexpr double kGround = 204;
constexpr int kTopRow = 30, kEndRow = 210;

// Angles from straight down; positive turns towards +x.
struct Pose {
    double sway = 0;            // hip shift in pixels
    double lift = 0;            // pixels off the ground (jumps)
    double lean = 0;            // torso
    double head = 0;            // head tilt relative to the torso
    double armUpper[2] = {-0.3, 0.3}, armFore[2] = {-0.2, 0.2};  // [0] left, [1] right
    double thigh[2] = {-0.12, 0.12}, shin[2] = {-0.05, 0.05};
};

struct Dir {
    double x, y;
};
Dir dir(double a) { return {std::sin(a), std::cos(a)}; }

constexpr double kThigh = 36, kShin = 35, kTorso = 46, kUpperArm = 25, kForeArm = 24, kHeadR = 10;

void drawPose(const Pose& p, gen::Mask& m) {
    // Stand the lower foot on the ground.
    double legDrop[2];
    for (int s = 0; s < 2; ++s) legDrop[s] = kThigh * dir(p.thigh[s]).y + kShin * dir(p.shin[s]).y;
    const double hipY = kGround - p.lift - std::max(legDrop[0], legDrop[1]);
    const double hipX = kCentreX + p.sway;
    const Dir up = {std::sin(p.lean), -std::cos(p.lean)};
    const double neckX = hipX + kTorso * up.x, neckY = hipY + kTorso * up.y;
    // Torso and pelvis.
    m.fillCapsule(hipX, hipY, neckX, neckY, 10, 1);
    m.fillEllipse(hipX, hipY + 2, 12, 8, 1);
    // Head on a short neck.
    const Dir hd = {std::sin(p.lean + p.head), -std::cos(p.lean + p.head)};
    m.fillCapsule(neckX, neckY, neckX + 6 * hd.x, neckY + 6 * hd.y, 4, 1);
    m.fillCircle(neckX + (6 + kHeadR) * hd.x, neckY + (6 + kHeadR) * hd.y, kHeadR, 1);
    for (int s = 0; s < 2; ++s) {
        const double side = s == 0 ? -1.0 : 1.0;
        // Arms from the shoulders.
        const double sx = neckX + side * 10 * std::cos(p.lean) + 3 * up.x, sy = neckY + side * 10 * std::sin(p.lean) + 3 * up.y + 3;
        const Dir u = dir(p.armUpper[s]), f = dir(p.armFore[s]);
        const double ex = sx + kUpperArm * u.x, ey = sy + kUpperArm * u.y;
        const double hx = ex + kForeArm * f.x, hy = ey + kForeArm * f.y;
        m.fillCapsule(sx, sy, ex, ey, 4.5, 1);
        m.fillCapsule(ex, ey, hx, hy, 3.5, 1);
        m.fillCircle(hx, hy, 4, 1);
        // Legs from the hips.
        const double px = hipX + side * 7, py = hipY + 3;
        const Dir t = dir(p.thigh[s]), n = dir(p.shin[s]);
        const double kx = px + kThigh * t.x, ky = py + kThigh * t.y;
        const double fx = kx + kShin * n.x, fy = ky + kShin * n.y;
        m.fillCapsule(px, py, kx, ky, 6.5, 1);
        m.fillCapsule(kx, ky, fx, fy, 5, 1);
        m.fillCapsule(fx, fy, fx + side * 9, fy + 1, 3.5, 1);  // foot
    }
    // Nothing outside the band the scenes redraw.
    for (int y = 0; y < m.height; ++y)
        if (y < kTopRow || y >= kEndRow)
            for (int x = 0; x < m.width; ++x) m.at(x, y) = 0;
}

// Phases of frame k: `beat` turns 20 times in 256 frames (about one beat of
// the song at the scenes' frame rate), `bar` 10 times, `slow` twice.
struct Phase {
    double beat, bar, slow;
};
Phase phaseOf(int k) {
    return {kTwoPi * 20 * k / kFrames, kTwoPi * 10 * k / kFrames, kTwoPi * 2 * k / kFrames};
}

Pose dance(int n, int k) {
    const Phase ph = phaseOf(k);
    const double b = std::sin(ph.beat), bb = std::fabs(std::sin(ph.beat / 2)), s = std::sin(ph.bar), c = std::cos(ph.bar);
    Pose p;
    switch (n) {
    case 2:  // a calm sway
        p.sway = 8 * s;
        p.lean = 0.08 * s;
        p.head = -0.1 * s;
        p.armUpper[0] = -0.35 - 0.2 * s;
        p.armUpper[1] = 0.35 - 0.2 * s;
        p.armFore[0] = p.armUpper[0] + 0.4;
        p.armFore[1] = p.armUpper[1] - 0.4;
        break;
    case 3:  // side steps with claps overhead
        p.sway = 14 * s;
        p.lean = -0.1 * s;
        p.armUpper[0] = -2.6 + 0.5 * bb;
        p.armUpper[1] = 2.6 - 0.5 * bb;
        p.armFore[0] = p.armUpper[0] - 0.6 + 0.8 * bb;
        p.armFore[1] = p.armUpper[1] + 0.6 - 0.8 * bb;
        p.thigh[0] = -0.15 - 0.25 * std::max(0.0, s);
        p.thigh[1] = 0.15 - 0.25 * std::min(0.0, s);
        p.shin[0] = p.thigh[0] * 0.6;
        p.shin[1] = p.thigh[1] * 0.6;
        break;
    case 4:  // arms up in turn, bouncing on the beat
        p.lift = 3 * bb;
        p.head = 0.15 * s;
        p.armUpper[0] = -1.2 - 1.4 * std::max(0.0, s);
        p.armUpper[1] = 1.2 + 1.4 * std::max(0.0, -s);
        p.armFore[0] = p.armUpper[0] - 0.3 - 0.4 * b;
        p.armFore[1] = p.armUpper[1] + 0.3 + 0.4 * b;
        p.thigh[0] = -0.2 + 0.15 * b;
        p.thigh[1] = 0.2 + 0.15 * b;
        p.shin[0] = -0.1 - 0.2 * b;
        p.shin[1] = 0.1 - 0.2 * b;
        break;
    case 5:  // running man: knees up in turn, arms pumping
        p.lean = 0.1;
        p.thigh[0] = -0.1 + 1.3 * std::max(0.0, s);
        p.thigh[1] = 0.1 + 1.3 * std::max(0.0, -s);
        p.shin[0] = p.thigh[0] - 1.2 * std::max(0.0, s);
        p.shin[1] = p.thigh[1] - 1.2 * std::max(0.0, -s);
        p.armUpper[0] = -0.3 - 0.6 * s;
        p.armUpper[1] = 0.3 + 0.6 * s;
        p.armFore[0] = p.armUpper[0] + 1.6;
        p.armFore[1] = p.armUpper[1] - 1.6;
        p.lift = 2 * bb;
        break;
    case 6:  // pointing up and down across the body, hips swaying
        p.sway = 10 * c;
        p.lean = 0.12 * c;
        p.armUpper[1] = s > 0 ? 2.5 : 0.6;
        p.armFore[1] = p.armUpper[1] + (s > 0 ? 0.1 : -0.2);
        p.armUpper[0] = -0.5 - 0.2 * b;
        p.armFore[0] = 0.6;
        p.thigh[0] = -0.25 + 0.1 * c;
        p.thigh[1] = 0.25 + 0.1 * c;
        p.shin[0] = p.thigh[0] + 0.1;
        p.shin[1] = p.thigh[1] - 0.1;
        break;
    default:  // 7: jumping jacks, with a slow side to side drift
        p.sway = 12 * std::sin(ph.slow);
        p.lift = 10 * bb;
        p.armUpper[0] = -0.3 - 2.3 * bb;
        p.armUpper[1] = 0.3 + 2.3 * bb;
        p.armFore[0] = p.armUpper[0] - 0.2;
        p.armFore[1] = p.armUpper[1] + 0.2;
        p.thigh[0] = -0.08 - 0.35 * bb;
        p.thigh[1] = 0.08 + 0.35 * bb;
        p.shin[0] = p.thigh[0];
        p.shin[1] = p.thigh[1];
        break;
    }
    return p;
}

}  // namespace

std::vector<gen::Mask> dancer(int n) {
    std::vector<gen::Mask> frames;
    frames.reserve(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        gen::Mask m(320, 240, 0);
        drawPose(dance(n, k), m);
        frames.push_back(std::move(m));
    }
    return frames;
}

}  // namespace content
