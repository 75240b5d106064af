// Dancers: a figure posed on a skeleton, each animation its own dance.  A
// dance is a loop of keyframes 20 beats long; the 256 frames are shown one
// every two ticks (30 a second), so a loop lasts 8.5 s, 20 beats at the
// song's 140 BPM.  The figure stands around column 135, so the scenes'
// offsets (-40, +90, +20) keep it on screen, and within rows 30..209.
#include <cmath>

#include "generators/content.h"
#include "art/skeleton.h"

namespace generators {
namespace {

using art::dance::Choreography;
using art::dance::Key;
using art::dance::Limb;
using art::dance::Motion;
using art::dance::Pose;

constexpr int kFrames = 256;
constexpr double kPi = 3.14159265358979;

// Limb index on side `dir` (+1 right of the screen, -1 left).
int on(int dir) { return dir > 0 ? 1 : 0; }

// Arms and legs that come back in several dances.
constexpr Limb kArmDown{0.2, -0.15}, kHandOnHip{0.8, -1.7}, kArmUp{2.5, 0.1}, kArmOut{1.5, 0.1},
    kGoalPost{kPi / 2, kPi / 2}, kElbowDown{kPi / 2, -kPi / 2}, kClap{2.75, 1.5};
constexpr Limb kLegStand{0.07, 0}, kLegApart{0.3, 0}, kLegWide{0.38, 0}, kPlie{0.38, -0.32};

Pose pose(Limb armL, Limb armR, Limb legL = kLegStand, Limb legR = kLegStand) {
    Pose p;
    p.arm[0] = armL;
    p.arm[1] = armR;
    p.leg[0] = legL;
    p.leg[1] = legR;
    return p;
}

// dance2: side steps, out and together, travelling one way and back, the arms
// swinging low, then high, then clapping.
Choreography sideStep() {
    Choreography c;
    enum Arms { Low, High, Clap };
    const auto move = [&](int dir, Arms arms) {
        const int lead = on(dir), trail = on(-dir);
        for (int step = 0; step < 4; ++step) {
            const bool together = step % 2 == 1;
            const int way = step < 2 ? dir : -dir;  // out, then back
            Pose p;
            p.sway = dir * (step == 1 ? 16 : step == 3 ? 0 : 8);
            p.lean = together ? 0 : -way * 0.05;
            p.head = way * 0.1;
            if (together) {
                p.leg[0] = p.leg[1] = Limb{0.16, -0.2};
            } else {
                p.leg[on(way)] = kLegApart;
                p.leg[on(-way)] = kLegStand;
            }
            switch (arms) {
            case Low:
                if (together) {
                    p.arm[0] = p.arm[1] = Limb{0.3, -0.4};
                } else {
                    p.arm[on(way)] = Limb{1.0, -0.3};
                    p.arm[on(-way)] = Limb{-0.2, -0.2};
                }
                break;
            case High:
                if (together) {
                    p.arm[0] = p.arm[1] = Limb{2.6, 0.3};
                } else {
                    p.arm[on(way)] = kArmUp;
                    p.arm[on(-way)] = Limb{1.3, 0.6};
                }
                break;
            case Clap:
                if (together) {
                    p.arm[0] = p.arm[1] = Limb{0.5, -1.55, 0.5, 0};
                } else {
                    p.arm[lead] = p.arm[trail] = Limb{1.2, 0.2};
                }
                break;
            }
            c.keys.push_back({1, p});
        }
    };
    move(1, Low);
    move(-1, Low);
    move(1, High);
    move(-1, High);
    move(1, Clap);
    return c;
}

// dance3: the disco point, up and out then down across the body, the other
// hand on the hip and the hips popping against the point; four on the right,
// four on the left, then both arms up, crossed down, and hands on hips.
Choreography discoPoint() {
    Choreography c;
    const auto point = [&](int dir) {
        const int s = on(dir), o = on(-dir);
        Pose up = pose(kArmDown, kArmDown);
        up.arm[s] = kArmUp;
        up.arm[o] = kHandOnHip;
        up.sway = -dir * 7;
        up.lean = dir * 0.1;
        up.head = dir * 0.2;
        up.leg[s] = kLegApart;
        up.leg[o] = Limb{0.05, 0.12};
        Pose down = up;
        down.arm[s] = Limb{-0.45, -0.1};
        down.sway = dir * 7;
        down.lean = -dir * 0.06;
        down.head = -dir * 0.2;
        down.leg[s] = Limb{0.12, 0.1};
        down.leg[o] = Limb{0.2, 0};
        c.keys.push_back({1, up});
        c.keys.push_back({1, down});
    };
    for (int i = 0; i < 4; ++i) point(1);
    for (int i = 0; i < 4; ++i) point(-1);
    Pose both = pose(Limb{2.45, 0.1}, Limb{2.45, 0.1}, kLegApart, kLegApart);
    Pose crossed = pose(Limb{-0.35, -0.1}, Limb{-0.35, -0.1}, kPlie, kPlie);
    Pose hipsRight = pose(kHandOnHip, kHandOnHip, kLegApart, kLegStand);
    hipsRight.sway = 9;
    hipsRight.lean = -0.06;
    c.keys.push_back({1, both});
    c.keys.push_back({1, crossed});
    c.keys.push_back({1, hipsRight});
    c.keys.push_back({1, art::dance::mirrored(hipsRight)});
    return c;
}

// dance4: the twist, hips one way and arms the other on every half beat,
// going down on bent knees and back up twice in the loop.
Choreography twist() {
    Choreography c;
    for (int j = 0; j < 40; ++j) {
        const int dir = j % 2 == 0 ? 1 : -1;
        const double d = 0.5 - 0.5 * std::cos(2 * kPi * j / 20);  // depth 0..1
        Pose p;
        p.sway = dir * 9;
        p.lean = -dir * 0.08;
        p.head = dir * 0.1;
        p.turn = j % 2 == 0 ? 0.25 : 0.6;
        // Bent elbows, forearms swung across to the side away from the hips.
        p.arm[on(dir)] = Limb{0.25, -1.5};
        p.arm[on(-dir)] = Limb{0.6, 1.0};
        // The leg under the hips bears the weight; the other knee turns in.
        p.leg[on(dir)] = Limb{0.25 + 0.25 * d, -(0.25 + 0.35 * d), 0.2 * d, 0};
        p.leg[on(-dir)] = Limb{-0.05 - 0.15 * d, 0.35 + 0.4 * d, 0.25 * d, 0};
        c.keys.push_back({0.5, p});
    }
    return c;
}

// dance5: the robot, snapping between angular poses on the beat and holding
// them over knees that dip with the beat; the second half is the first seen
// in a mirror.
Choreography robot() {
    Choreography c;
    c.motion = Motion::Snap;
    c.bounce = 0.1;
    std::vector<Pose> half;
    const Limb legRobot{0.12, 0};
    const Limb kneeUp{0.15, 0, 1.0, 0};
    half.push_back(pose(kGoalPost, kGoalPost, legRobot, legRobot));
    Pose p = pose(kGoalPost, kElbowDown, legRobot, legRobot);
    p.head = 0.25;
    p.sway = 5;
    half.push_back(p);
    p = pose(kElbowDown, kGoalPost, legRobot, legRobot);
    p.head = -0.25;
    p.sway = -5;
    half.push_back(p);
    p = pose(Limb{kPi / 2, 0}, Limb{kPi / 2, 0}, legRobot, legRobot);
    p.sway = 4;
    half.push_back(p);
    half.push_back(pose(kElbowDown, kElbowDown, legRobot, kneeUp));
    half.push_back(pose(kElbowDown, kElbowDown, kneeUp, legRobot));
    p = pose(Limb{0.15, 0}, Limb{2.9, 0}, legRobot, legRobot);
    p.head = 0.3;
    half.push_back(p);
    p = pose(Limb{2.9, 0}, Limb{0.15, 0}, legRobot, legRobot);
    p.head = -0.3;
    half.push_back(p);
    p = pose(Limb{0.4, -1.5}, Limb{0.9, 1.6}, legRobot, kLegApart);
    p.lean = 0.15;
    half.push_back(p);
    half.push_back(pose(Limb{0.2, 0}, Limb{0.2, 0}, legRobot, legRobot));
    for (const Pose& q : half) c.keys.push_back({1, q});
    for (const Pose& q : half) c.keys.push_back({1, art::dance::mirrored(q)});
    return c;
}

// dance6: an arm wave running from the left hand to the right, twice; side
// kicks with the other fist up; then front kicks with the arms out.
Choreography waveAndKick() {
    Choreography c;
    const double a = 0.5;
    for (int j = 0; j < 16; ++j) {
        const double ph = 2 * kPi * j / 8;
        Pose p;
        // Joint heights follow one sine, each joint a little later.
        p.arm[0] = Limb{kPi / 2 + a * std::sin(ph - 0.8), a * (std::sin(ph) - std::sin(ph - 0.8))};
        p.arm[1] = Limb{kPi / 2 + a * std::sin(ph - 2.4), a * (std::sin(ph - 3.2) - std::sin(ph - 2.4))};
        p.lean = -0.08 * std::sin(ph - 1.6);
        p.head = -0.12 * std::sin(ph - 1.6);
        const bool dip = j % 2 == 1;
        p.leg[0] = p.leg[1] = dip ? Limb{0.2, -0.15} : Limb{0.12, 0};
        c.keys.push_back({0.5, p});
    }
    const Pose guard = pose(Limb{1.0, -3.1}, Limb{1.0, -3.1}, kLegStand, kLegStand);  // elbows out between kicks
    for (int i = 0; i < 4; ++i) {
        const int dir = i % 2 == 0 ? 1 : -1;
        Pose kick = guard;
        kick.leg[on(dir)] = Limb{0.85, 0};
        kick.arm[on(-dir)] = Limb{2.6, 0};
        kick.arm[on(dir)] = Limb{1.3, 0.2};
        kick.sway = -dir * 6;
        kick.lean = -dir * 0.2;
        c.keys.push_back({0.5, kick});
        c.keys.push_back({0.5, guard});
    }
    for (int i = 0; i < 4; ++i) {
        const int dir = i % 2 == 0 ? 1 : -1;
        Pose kick = pose(kArmOut, kArmOut);
        kick.leg[on(dir)] = Limb{0.1, 0, 1.1, 0.95};
        kick.lean = -dir * 0.05;
        Pose down = pose(Limb{1.3, 0.3}, Limb{1.3, 0.3}, Limb{0.14, -0.12}, Limb{0.14, -0.12});
        c.keys.push_back({0.5, kick});
        c.keys.push_back({0.5, down});
    }
    return c;
}

// dance7: jumping jacks, then claps overhead on bouncing knees, then jacks
// that cross the arms and legs on the way in.
Choreography jumpingJacks() {
    Choreography c;
    const Pose in = pose(Limb{0.15, 0}, Limb{0.15, 0}, Limb{0.05, 0}, Limb{0.05, 0});
    const Pose air = [] {
        Pose p = pose(Limb{1.4, 0.1}, Limb{1.4, 0.1}, Limb{0.18, 0}, Limb{0.18, 0});
        p.lift = 9;
        return p;
    }();
    const Pose out = pose(kArmUp, kArmUp, Limb{0.36, 0}, Limb{0.36, 0});
    for (int i = 0; i < 6; ++i)
        for (const Pose* p : {&in, &air, &out, &air}) c.keys.push_back({0.5, *p});
    const Pose clap = pose(kClap, kClap, kLegApart, kLegApart);
    const Pose bounce = pose(Limb{1.6, 1.3}, Limb{1.6, 1.3}, kPlie, kPlie);
    for (int i = 0; i < 4; ++i) {
        c.keys.push_back({0.5, clap});
        c.keys.push_back({0.5, bounce});
    }
    const Pose crossed = pose(Limb{-0.25, -0.2}, Limb{-0.25, -0.2}, Limb{-0.06, 0}, Limb{-0.06, 0});
    const Pose wide = pose(kArmUp, kArmUp, kLegWide, kLegWide);
    for (int i = 0; i < 2; ++i)
        for (const Pose* p : {&wide, &air, &crossed, &air}) c.keys.push_back({0.5, *p});
    return c;
}

Choreography choreography(int n) {
    switch (n) {
    case 2: return sideStep();
    case 3: return discoPoint();
    case 4: return twist();
    case 5: return robot();
    case 6: return waveAndKick();
    default: return jumpingJacks();
    }
}

}  // namespace

std::vector<art::Mask> dancer(int n) {
    const Choreography c = choreography(n);
    // 256 frames hold the loop once (20 beats in every dance).
    const double beatsPerFrame = c.totalBeats() / kFrames;
    std::vector<art::Mask> frames;
    frames.reserve(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        art::Mask m(320, 240, 0);
        art::dance::drawFigure(art::dance::solve(art::dance::poseAt(c, k * beatsPerFrame)), m);
        frames.push_back(std::move(m));
    }
    return frames;
}

}  // namespace generators
