/*
 * Turns a Pose of joint angles into joint positions, draws them into a mask, and interpolates
 * poses from a looping list of keys. solve() first hangs the legs from a hip at height 0. It then
 * drops them until the lowest foot edge meets the ground and builds the torso, head and arms
 * upward from the moved hip. Last, it lifts the whole figure no higher than the ceiling.
 * drawFigure() reads only the solved Skeleton, and poseAt() interpolates a flat array of channels.
 */
#include "art/skeleton.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace art::dance {
namespace {

// Segment lengths and thicknesses in pixels: about 152 pixels from the top of
// the head to the soles.  The thinnest part, the forearm, is 8 pixels wide.
constexpr double kPi = 3.14159265358979;
constexpr double kTorso = 46, kNeck = 6, kHeadRx = 9.5, kHeadRy = 11;
constexpr double kThigh = 37, kShin = 36, kFoot = 8, kUpperArm = 24, kForeArm = 22;
constexpr double kHipHalf = 7.5, kShoulderHalf = 12, kHipJointDrop = 3;
constexpr double kThighR = 7, kShinR = 5.5, kFootR = 3.5, kUpperArmR = 5, kForeArmR = 4, kHandR = 4.6, kNeckR = 4.5;

// Angles run from straight down, with y growing downward: angle 0 adds the length to y, kPi
// subtracts it, and positive angles move right.
Point along(Point from, double angle, double length) {
    return {from.x + length * std::sin(angle), from.y + length * std::cos(angle)};
}

// Limb 0 is the left one and gets -1, so an angle multiplied by the side turns away from the body
// on either side.
double sideOf(int s) { return s == 0 ? -1.0 : 1.0; }

// Everything of the figure that can be highest, with its radius.
double topOf(const Skeleton& k) {
    double top = k.head.y - kHeadRy;
    for (int s = 0; s < 2; ++s) {
        top = std::min({top, k.hand[s].y - kHandR, k.wrist[s].y - kForeArmR, k.elbow[s].y - kUpperArmR,
                        k.shoulder[s].y - kUpperArmR, k.knee[s].y - kThighR, k.ankle[s].y - kShinR,
                        k.toe[s].y - kFootR});
    }
    return top;
}

// Moves every joint by dy, so the whole figure rises or falls as one.
void shift(Skeleton& k, double dy) {
    for (Point* p : {&k.hip, &k.neck, &k.head}) p->y += dy;
    for (int s = 0; s < 2; ++s)
        for (Point* p : {&k.shoulder[s], &k.elbow[s], &k.wrist[s], &k.hand[s], &k.hipJoint[s], &k.knee[s], &k.ankle[s],
                         &k.toe[s]})
            p->y += dy;
}

}  // namespace

Pose mirrored(const Pose& p) {
    Pose m = p;
    // Sideways quantities change sign and the limbs swap slots; limb angles stay unchanged because
    // sideOf() already turns them outward on each side.
    m.sway = -p.sway;
    m.lean = -p.lean;
    m.head = -p.head;
    std::swap(m.arm[0], m.arm[1]);
    std::swap(m.leg[0], m.leg[1]);
    return m;
}

Skeleton solve(const Pose& p, const Stage& stage) {
    Skeleton k;
    // The turn narrows shoulders and hips: turn 0 gives 1, pi/2 gives 0.7 and pi gives 0.4.
    k.width = 0.7 + 0.3 * std::cos(p.turn);
    // Legs hang from a hip at height 0 first; the ground then sets the height.
    k.hip = {stage.centreX + p.sway, 0};
    double lowest = 0;
    for (int s = 0; s < 2; ++s) {
        const double side = sideOf(s);
        const Limb& l = p.leg[s];
        k.hipJoint[s] = {k.hip.x + side * kHipHalf * k.width, kHipJointDrop};
        const double thigh = side * l.swing, shin = thigh + side * l.bend;
        k.knee[s] = along(k.hipJoint[s], thigh, kThigh * std::cos(l.pitch));
        k.ankle[s] = along(k.knee[s], shin, kShin * std::cos(l.pitch2));
        // The foot points outwards, square to the shin and a little down.
        k.toe[s] = along(k.ankle[s], shin + side * 1.45, kFoot);
        // This is the lowest ankle or toe edge including its radius; it starts at 0, so legs
        // raised above the hip line are never pulled upward.
        lowest = std::max({lowest, k.ankle[s].y + kShinR, k.toe[s].y + kFootR});
    }
    // Moving the hip and legs by this amount sets the lowest foot edge on stage.ground; the torso
    // is built afterwards, so it follows.
    const double drop = stage.ground - lowest;
    k.hip.y += drop;
    for (int s = 0; s < 2; ++s)
        for (Point* q : {&k.hipJoint[s], &k.knee[s], &k.ankle[s], &k.toe[s]}) q->y += drop;

    // Torso, neck and head above the hips.
    k.neck = along(k.hip, kPi - p.lean, kTorso);
    const double headAngle = kPi - p.lean - p.head;
    k.head = along(k.neck, headAngle, kNeck + kHeadRy);
    // The shoulder line is perpendicular to the spine; upright it is (1, 0).
    const double perpX = std::cos(p.lean), perpY = std::sin(p.lean);
    for (int s = 0; s < 2; ++s) {
        const double side = sideOf(s);
        const Limb& l = p.arm[s];
        const Point base = along(k.neck, -p.lean, 2);  // a little below the neck's base
        k.shoulder[s] = {base.x + side * kShoulderHalf * k.width * perpX, base.y + side * kShoulderHalf * k.width * perpY};
        // Arm angles count from the torso's down direction (-lean), so the arms tilt with a
        // leaning torso.
        const double upper = -p.lean + side * l.swing, fore = upper + side * l.bend;
        k.elbow[s] = along(k.shoulder[s], upper, kUpperArm * std::cos(l.pitch));
        k.wrist[s] = along(k.elbow[s], fore, kForeArm * std::cos(l.pitch2));
        k.hand[s] = along(k.wrist[s], fore, 2.5);
    }

    // Jump: as high as asked, but never through the ceiling.
    const double room = std::max(0.0, topOf(k) - stage.ceiling);
    shift(k, -std::clamp(p.lift, 0.0, room));
    return k;
}

void drawFigure(const Skeleton& k, art::Mask& m) {
    const double w = k.width;
    // Torso: a tapered outline along the spine, wide at the chest, narrow at
    // the waist, widening again to the hips.
    const double ux = (k.neck.x - k.hip.x) / kTorso, uy = (k.neck.y - k.hip.y) / kTorso;  // up the spine
    const double px = -uy, py = ux;                                                        // to the right
    struct Section {
        double at, half;
    };
    // Each section is a position along the spine in torso lengths, running from just below the hip
    // to just above the neck, with a half width that the turn factor scales.
    const Section sections[] = {{-0.08, 12.5}, {0.35, 9.5}, {0.72, 13.5}, {0.92, 13.0}, {1.02, 10.0}};
    std::vector<double> outline;
    for (const Section& s : sections) {
        outline.push_back(k.hip.x + s.at * kTorso * ux + s.half * w * px);
        outline.push_back(k.hip.y + s.at * kTorso * uy + s.half * w * py);
    }
    // The outline runs up the right side and back down the left, closing one polygon.
    for (int i = static_cast<int>(std::size(sections)) - 1; i >= 0; --i) {
        outline.push_back(k.hip.x + sections[i].at * kTorso * ux - sections[i].half * w * px);
        outline.push_back(k.hip.y + sections[i].at * kTorso * uy - sections[i].half * w * py);
    }
    m.fillPolygon(outline, 1);
    m.fillEllipse(k.hip.x, k.hip.y + 3, 13.5 * w, 8.5, 1);
    m.fillCapsule(k.shoulder[0].x, k.shoulder[0].y, k.shoulder[1].x, k.shoulder[1].y, kUpperArmR, 1);
    // Neck and head.
    m.fillCapsule(k.neck.x, k.neck.y, k.head.x + (k.neck.x - k.head.x) * 0.4, k.head.y + (k.neck.y - k.head.y) * 0.4,
                  kNeckR, 1);
    m.fillEllipse(k.head.x, k.head.y, kHeadRx, kHeadRy, 1);
    for (int s = 0; s < 2; ++s) {
        m.fillCapsule(k.hipJoint[s].x, k.hipJoint[s].y, k.knee[s].x, k.knee[s].y, kThighR, 1);
        m.fillCapsule(k.knee[s].x, k.knee[s].y, k.ankle[s].x, k.ankle[s].y, kShinR, 1);
        m.fillCapsule(k.ankle[s].x, k.ankle[s].y, k.toe[s].x, k.toe[s].y, kFootR, 1);
        m.fillCapsule(k.shoulder[s].x, k.shoulder[s].y, k.elbow[s].x, k.elbow[s].y, kUpperArmR, 1);
        m.fillCapsule(k.elbow[s].x, k.elbow[s].y, k.wrist[s].x, k.wrist[s].y, kForeArmR, 1);
        m.fillCircle(k.hand[s].x, k.hand[s].y, kHandR, 1);
    }
}

double Choreography::totalBeats() const {
    double t = 0;
    for (const Key& k : keys) t += k.beats;
    return t;
}

namespace {

// Five body channels followed by four per limb, in the order that flatten() and unflatten() both
// use.
constexpr int kChannels = 5 + 4 * 4;
using Channels = std::array<double, kChannels>;

Channels flatten(const Pose& p) {
    Channels c{p.sway, p.lift, p.lean, p.head, p.turn};
    int i = 5;
    for (const Limb* l : {&p.arm[0], &p.arm[1], &p.leg[0], &p.leg[1]}) {
        c[i++] = l->swing;
        c[i++] = l->bend;
        c[i++] = l->pitch;
        c[i++] = l->pitch2;
    }
    return c;
}

Pose unflatten(const Channels& c) {
    Pose p;
    p.sway = c[0];
    p.lift = c[1];
    p.lean = c[2];
    p.head = c[3];
    p.turn = c[4];
    int i = 5;
    for (Limb* l : {&p.arm[0], &p.arm[1], &p.leg[0], &p.leg[1]}) {
        l->swing = c[i++];
        l->bend = c[i++];
        l->pitch = c[i++];
        l->pitch2 = c[i++];
    }
    return p;
}

}  // namespace

Pose poseAt(const Choreography& c, double beat) {
    const int n = static_cast<int>(c.keys.size());
    // No keys gives the default pose. A single key, or no total length, returns the first key and
    // avoids an fmod by zero.
    if (n == 0) return {};
    const double total = c.totalBeats();
    if (n == 1 || total <= 0) return c.keys[0].pose;
    double t = std::fmod(beat, total);
    if (t < 0) t += total;
    // Subtracts key lengths until t lies inside key i's interval; the last key takes whatever
    // remains.
    int i = 0;
    while (i < n - 1 && t >= c.keys[i].beats) t -= c.keys[i++].beats;
    // Indices wrap both ways, so the first and last keys take their neighbours from the other end
    // and the loop has no seam.
    const auto at = [&](int j) -> const Key& { return c.keys[((j % n) + n) % n]; };
    const double d0 = at(i - 1).beats, d1 = at(i).beats, d2 = at(i + 1).beats;
    // A zero-length interval jumps straight to the next key.
    double u = d1 > 0 ? std::clamp(t / d1, 0.0, 1.0) : 1.0;
    const Channels p0 = flatten(at(i - 1).pose), p1 = flatten(at(i).pose), p2 = flatten(at(i + 1).pose),
                   p3 = flatten(at(i + 2).pose);
    Channels out{};
    if (c.motion == Motion::Snap) {
        // Ease in and out over the first 45% of the interval, then hold.
        u = std::min(1.0, u / 0.45);
        const double e = u * u * (3 - 2 * u);
        for (int ch = 0; ch < kChannels; ++ch) out[ch] = p1[ch] + (p2[ch] - p1[ch]) * e;
    } else {
        // Cubic Hermite with Catmull-Rom tangents for uneven key spacing.
        const double u2 = u * u, u3 = u2 * u;
        const double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
        for (int ch = 0; ch < kChannels; ++ch) {
            // The tangent is in channel units per beat, taken across the neighbouring keys;
            // multiplying by d1 below rescales it to the interval.
            const double m1 = (p2[ch] - p0[ch]) / std::max(d0 + d1, 1e-9);
            const double m2 = (p3[ch] - p1[ch]) / std::max(d1 + d2, 1e-9);
            out[ch] = h00 * p1[ch] + h10 * d1 * m1 + h01 * p2[ch] + h11 * d1 * m2;
        }
    }
    Pose p = unflatten(out);
    if (c.bounce != 0) {
        // The dip is 0 on whole beats and equals bounce halfway between; it uses the unwrapped
        // beat.
        const double dip = c.bounce * (0.5 - 0.5 * std::cos(2 * kPi * beat));
        for (Limb& l : p.leg) {
            l.swing += dip;
            l.bend -= 1.6 * dip;
        }
    }
    return p;
}

}  // namespace art::dance
