// A dancer's 2D skeleton: a pose of joint angles, forward kinematics from the
// hips, a silhouette drawn from capsules and ellipses, and keyframed motion
// whose in-betweens wrap around, so a dance loops without a jump.
#pragma once

#include <vector>

#include "art/canvas.h"

namespace art::dance {

// One arm or leg.  Angles are in radians from straight down and turn away
// from the body, so a pose and its mirror image use the same numbers.
struct Limb {
    double swing = 0;   // upper segment: 0 hangs down, pi/2 points sideways, pi up, < 0 crosses the body
    double bend = 0;    // elbow or knee, relative to the upper segment, same sense
    double pitch = 0;   // upper segment turned towards the viewer (shortens it by cos)
    double pitch2 = 0;  // the same for the lower segment
};

// Limb index 0 is on the left of the screen, 1 on the right.
struct Pose {
    double sway = 0;  // hips moved sideways, pixels (+ to the right)
    double lift = 0;  // off the ground, pixels (limited to the room above the head)
    double lean = 0;  // torso from upright, + leans right
    double head = 0;  // head tilt relative to the torso, + to the right
    double turn = 0;  // torso turned from the viewer: narrows shoulders and hips
    Limb arm[2] = {{0.18, -0.1, 0, 0}, {0.18, -0.1, 0, 0}};
    Limb leg[2] = {{0.07, 0, 0, 0}, {0.07, 0, 0, 0}};
};

// The same pose seen in a mirror (left and right exchanged).
Pose mirrored(const Pose& p);

// Where the figure stands in the 320 x 240 frame.
struct Stage {
    double centreX = 134.5;  // hips at rest
    double ground = 209;     // the soles rest on this line: rows above it are covered
    double ceiling = 31;     // a jump never lifts any part above this row
};

// Joint positions in frame pixels after forward kinematics.
struct Point {
    double x = 0, y = 0;
};
struct Skeleton {
    Point hip, neck, head;  // pelvis centre, base of the neck, centre of the head
    Point shoulder[2], elbow[2], wrist[2], hand[2];
    Point hipJoint[2], knee[2], ankle[2], toe[2];
    double width = 1;  // torso width factor from `turn`
};

// Forward kinematics: the lower foot rests on the ground, then the whole
// figure rises by the pose's lift as far as the ceiling allows.
Skeleton solve(const Pose& p, const Stage& stage = {});

// Sets the silhouette's pixels to 1 (the mask is not cleared first).
void drawFigure(const Skeleton& s, art::Mask& mask);

// A keyframe: a pose and the beats until the next key.
struct Key {
    double beats;
    Pose pose;
};

enum class Motion {
    Smooth,  // Catmull-Rom through the keys: the body flows
    Snap,    // each move eased and finished early, then held: a robot
};

struct Choreography {
    std::vector<Key> keys;
    Motion motion = Motion::Smooth;
    // Knees that bend this far (radians) and back on every beat, on top of
    // the keys: a pulse that keeps even held poses alive.
    double bounce = 0;
    double totalBeats() const;
};

// The pose `beat` beats from the first key; the keys repeat, and the last key
// leads back into the first as smoothly as any other pair.
Pose poseAt(const Choreography& c, double beat);

}  // namespace art::dance
