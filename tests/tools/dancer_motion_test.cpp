// The dancers datagen draws: a skeleton of human size, in-betweens that pass
// through the keys and wrap around, and six animations that stay where the
// scenes can show them, move smoothly, loop and differ from each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "generators/content.h"
#include "art/skeleton.h"

namespace {

namespace dance = art::dance;

struct Extent {
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1, pixels = 0;
    int height() const { return maxY - minY + 1; }
};

Extent extentOf(const art::Mask& m) {
    Extent e;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y)) {
                e.minX = std::min(e.minX, x);
                e.maxX = std::max(e.maxX, x);
                e.minY = std::min(e.minY, y);
                e.maxY = std::max(e.maxY, y);
                ++e.pixels;
            }
    return e;
}

int xorCount(const art::Mask& a, const art::Mask& b) {
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] != 0) != (b.pixels[i] != 0);
    return n;
}

art::Mask drawn(const dance::Pose& p) {
    art::Mask m(320, 240, 0);
    dance::drawFigure(dance::solve(p), m);
    return m;
}

// Covered pixels in a straight line from (x, y) in steps of (dx, dy), both ways.
int runThrough(const art::Mask& m, int x, int y, int dx, int dy) {
    if (!m.at(x, y)) return 0;
    int n = 1;
    for (int s : {-1, 1})
        for (int i = 1; m.inside(x + s * i * dx, y + s * i * dy) && m.at(x + s * i * dx, y + s * i * dy); ++i) ++n;
    return n;
}

TEST(Skeleton, StandingFigureIsHumanSizedOnTheGroundWithLimbsThickEnoughToRead) {
    dance::Pose p;
    p.arm[0] = p.arm[1] = {1.5707963, 0, 0, 0};  // arms out level
    p.leg[0] = p.leg[1] = {0.3, 0, 0, 0};
    const dance::Skeleton k = dance::solve(p);
    const art::Mask m = drawn(p);
    const Extent e = extentOf(m);
    EXPECT_GE(e.height(), 130);
    EXPECT_LE(e.height(), 170);
    EXPECT_EQ(e.maxY + 1, dance::Stage{}.ground) << "the soles rest on the ground";
    // The thinnest limbs still cover at least 5 pixels across.
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const int fx = static_cast<int>((k.elbow[s].x + k.wrist[s].x) / 2);
        const int fy = static_cast<int>((k.elbow[s].y + k.wrist[s].y) / 2);
        EXPECT_GE(runThrough(m, fx, fy, 0, 1), 5) << "forearm";
        const int sx = static_cast<int>((k.knee[s].x + k.ankle[s].x) / 2);
        const int sy = static_cast<int>((k.knee[s].y + k.ankle[s].y) / 2);
        EXPECT_GE(runThrough(m, sx, sy, 1, 0), 5) << "shin";
    }
    // Arms level with the shoulders, hands out past the body on both sides.
    EXPECT_NEAR(k.wrist[0].y, k.shoulder[0].y, 1.0);
    EXPECT_LT(k.wrist[0].x, k.shoulder[0].x - 40);
    EXPECT_GT(k.wrist[1].x, k.shoulder[1].x + 40);
}

TEST(Skeleton, MirroredPoseDrawsTheMirrorImageAndJumpsStopUnderTheCeiling) {
    dance::Pose p;
    p.sway = 7;
    p.lean = 0.15;
    p.head = -0.2;
    p.turn = 0.4;
    p.arm[0] = {2.4, 0.6, 0.3, 0};
    p.arm[1] = {0.6, -1.7, 0, 0.2};
    p.leg[0] = {0.35, -0.4, 0.2, 0};
    p.leg[1] = {-0.05, 0.3, 0.9, 0};
    const art::Mask a = drawn(p), b = drawn(dance::mirrored(p));
    // The figure's axis is column 134.5: column x mirrors to 268 - x.
    int differ = 0, covered = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x <= 268; ++x) {
            covered += a.at(x, y) != 0;
            differ += (a.at(x, y) != 0) != (b.at(268 - x, y) != 0);
        }
    ASSERT_GT(covered, 2000);
    EXPECT_LT(differ, covered / 100) << "a mirrored pose is not the mirror image";

    // Lift raises the whole figure, but never above the ceiling.
    dance::Pose up;
    const Extent grounded = extentOf(drawn(up));
    up.lift = 6;
    const Extent small = extentOf(drawn(up));
    EXPECT_EQ(small.minY, grounded.minY - 6);
    EXPECT_EQ(small.maxY, grounded.maxY - 6);
    up.lift = 80;
    const Extent high = extentOf(drawn(up));
    EXPECT_GE(high.minY, 30);
    EXPECT_LE(high.minY, 32) << "a high jump rises as far as the room allows";
    up.arm[0] = up.arm[1] = {2.9, 0, 0, 0};
    EXPECT_GE(extentOf(drawn(up)).minY, 30) << "with the arms up";
}

// Three keys of uneven length, with channels that differ between keys.
dance::Choreography threeKeys(dance::Motion motion) {
    dance::Choreography c;
    c.motion = motion;
    dance::Pose a, b, d;
    a.sway = -10;
    a.arm[1].swing = 0.2;
    b.sway = 12;
    b.arm[1].swing = 2.5;
    b.lift = 4;
    d.sway = 3;
    d.arm[1].swing = 1.0;
    d.lean = 0.2;
    c.keys = {{1.0, a}, {0.5, b}, {2.5, d}};
    return c;
}

std::array<double, 5> channelsOf(const dance::Pose& p) { return {p.sway, p.lift, p.lean, p.arm[1].swing, p.arm[0].swing}; }

TEST(Skeleton, InBetweensPassThroughTheKeysAndWrapAroundTheLoop) {
    for (dance::Motion motion : {dance::Motion::Smooth, dance::Motion::Snap}) {
        SCOPED_TRACE(motion == dance::Motion::Smooth ? "smooth" : "snap");
        const dance::Choreography c = threeKeys(motion);
        ASSERT_DOUBLE_EQ(c.totalBeats(), 4.0);
        // Each key is reached at its own time, also one loop later and earlier.
        const double keyTimes[] = {0.0, 1.0, 1.5};
        for (int i = 0; i < 3; ++i)
            for (double loop : {0.0, 4.0, -4.0}) {
                const auto want = channelsOf(c.keys[i].pose), got = channelsOf(dance::poseAt(c, keyTimes[i] + loop));
                for (size_t ch = 0; ch < want.size(); ++ch) EXPECT_NEAR(got[ch], want[ch], 1e-9) << "key " << i << " +" << loop;
            }
        // No step anywhere, across the keys and across the end of the loop:
        // a small step in time gives a small step in every channel.
        const double dt = 1e-5;
        for (double t : {0.0, 1.0, 1.5, 4.0, 0.37, 2.9}) {
            const auto before = channelsOf(dance::poseAt(c, t - dt)), after = channelsOf(dance::poseAt(c, t + dt));
            for (size_t ch = 0; ch < before.size(); ++ch) EXPECT_NEAR(before[ch], after[ch], 0.01) << "at beat " << t;
        }
        // In between, the motion is under way (not stuck at a key).
        const double mid = dance::poseAt(c, 0.2).sway;
        EXPECT_GT(mid, -10 + 0.5);
        EXPECT_LT(mid, 12);
    }
    // A snap reaches the next key early and holds it.
    const dance::Choreography snap = threeKeys(dance::Motion::Snap);
    EXPECT_DOUBLE_EQ(dance::poseAt(snap, 0.6).sway, 12);
    EXPECT_DOUBLE_EQ(dance::poseAt(snap, 3.9).sway, -10);
}

// The six animations, made once for the tests below.
class Dances : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!all_.empty()) return;
        for (int n = 2; n <= 7; ++n) all_.push_back(generators::dancer(n));
    }
    static const std::vector<art::Mask>& dance(int n) { return all_[n - 2]; }
    static inline std::vector<std::vector<art::Mask>> all_;
};

TEST_F(Dances, EveryFrameIsAFigureInsideTheBandAndOnScreenAtTheScenesOffsets) {
    for (int n = 2; n <= 7; ++n) {
        SCOPED_TRACE("dance" + std::to_string(n));
        ASSERT_EQ(dance(n).size(), 256u);
        for (int k = 0; k < 256; ++k) {
            SCOPED_TRACE(k);
            const art::Mask& m = dance(n)[k];
            ASSERT_EQ(m.width, 320);
            ASSERT_EQ(m.height, 240);
            const Extent e = extentOf(m);
            ASSERT_GT(e.pixels, 2000);
            // Rows 30..209 are redrawn by every scene; at offsets -40 and +90
            // every column stays inside 0..319.
            EXPECT_GE(e.minY, 30);
            EXPECT_LE(e.maxY, 209);
            EXPECT_GE(e.minX - 40, 0);
            EXPECT_LE(e.maxX + 90, 319);
            // About 150 pixels from head to feet; arms overhead add a little.
            EXPECT_GE(e.height(), 130);
            EXPECT_LE(e.height(), 180);
        }
    }
}

TEST_F(Dances, FramesMoveSmoothlyAndTheLoopClosesWithoutAJump) {
    for (int n = 2; n <= 7; ++n) {
        SCOPED_TRACE("dance" + std::to_string(n));
        const std::vector<art::Mask>& f = dance(n);
        int largestStep = 0, moving = 0;
        for (int k = 0; k < 255; ++k) {
            const int d = xorCount(f[k], f[k + 1]);
            // A step between neighbours changes well under the figure's area.
            EXPECT_LT(d, extentOf(f[k]).pixels * 3 / 4) << "jump after frame " << k;
            largestStep = std::max(largestStep, d);
            moving += d > 0;
        }
        // Frame 255 leads into frame 0 like any other pair, and at the pace
        // of the frames around it.
        const int wrap = xorCount(f[255], f[0]);
        EXPECT_LE(wrap, largestStep) << "frame 255 does not lead into frame 0";
        int nearby = 0;
        for (int k : {252, 253, 254, 0, 1, 2}) nearby = std::max(nearby, xorCount(f[k], f[k + 1]));
        EXPECT_LE(wrap, nearby * 3 / 2 + 50) << "the loop skips ahead at frame 255";
        moving += wrap > 0;
        EXPECT_GE(moving, 192) << "the dancer stands still too often";
        // And it does not just twitch: the loop goes through many shapes.
        int farthest = 0;
        for (int k = 1; k < 256; ++k) farthest = std::max(farthest, xorCount(f[0], f[k]));
        EXPECT_GT(farthest, extentOf(f[0]).pixels / 2);
    }
}

// Coverage of 16 x 16 cells over the band: a coarse picture of a frame.
using Coarse = std::array<int, 20 * 12>;
Coarse coarse(const art::Mask& m) {
    Coarse c{};
    for (int y = 30; y < 222 && y < m.height; ++y)
        for (int x = 0; x < 320; ++x) c[((y - 30) / 16) * 20 + x / 16] += m.at(x, y) != 0;
    return c;
}

TEST_F(Dances, TheSixDancesAreDifferentDances) {
    std::vector<std::vector<Coarse>> pictures;
    for (int n = 2; n <= 7; ++n) {
        std::vector<Coarse> p;
        for (const art::Mask& m : dance(n)) p.push_back(coarse(m));
        pictures.push_back(std::move(p));
    }
    const auto distance = [](const Coarse& a, const Coarse& b) {
        int d = 0;
        for (size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[i]);
        return d;
    };
    // Frames of one dance that look like some frame of the other, at any time.
    for (int a = 0; a < 6; ++a)
        for (int b = 0; b < 6; ++b) {
            if (a == b) continue;
            SCOPED_TRACE("dance" + std::to_string(a + 2) + " against dance" + std::to_string(b + 2));
            int alike = 0;
            for (const Coarse& x : pictures[a]) {
                int nearest = 1 << 30;
                for (const Coarse& y : pictures[b]) nearest = std::min(nearest, distance(x, y));
                alike += nearest < 600;
            }
            EXPECT_LT(alike, 128) << "most of one dance is found in the other";
        }
}

TEST_F(Dances, SameFramesEveryTime) {
    const std::vector<art::Mask> again = generators::dancer(6);
    ASSERT_EQ(again.size(), dance(6).size());
    for (size_t k = 0; k < again.size(); ++k) ASSERT_EQ(again[k].pixels, dance(6)[k].pixels) << "frame " << k;
}

}  // namespace
