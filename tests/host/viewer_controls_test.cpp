// The viewer's controls between the machine and a front end: what a jump
// forward lets through, where a jump back or a restart starts, pause.
#include <gtest/gtest.h>

#include <vector>

#include "host/frontends/viewer_controls.h"

namespace {

using host::kNsPerSecond;
using host::Time;
using host::ViewerAction;
using host::ViewerControls;

struct Recorder : host::FrontEnd {
    std::vector<uint32_t> orders;
    size_t audioFrames = 0;
    void onFrame(const host::VideoFrame& f) override { orders.push_back(f.step.order); }
    void onAudio(const int16_t*, size_t frames) override { audioFrames += frames; }
};

// One frame of `order` at `seconds`, with a little sound before it.
void play(ViewerControls& c, const Recorder& out, uint32_t order, double seconds) {
    const int16_t sound[8] = {};
    c.onAudio(sound, 4);
    host::VideoFrame f;
    f.time = static_cast<Time>(seconds * kNsPerSecond);
    f.hasStep = true;
    f.step.order = order;
    // What the controls let through is what they asked to be scanned out.
    const bool wanted = c.wantsPicture(f);
    const size_t before = out.orders.size();
    c.onFrame(f);
    EXPECT_EQ(wanted, out.orders.size() > before) << "order " << order << " at " << seconds << " s";
}

TEST(ViewerControls, JumpForwardRunsUnseenUntilTheNextOrder) {
    Recorder out;
    ViewerControls c(out);
    int skipEnds = 0;
    c.onSkipEnd([&] { ++skipEnds; });
    play(c, out, 0, 0.0);
    play(c, out, 0, 1.0);
    EXPECT_FALSE(c.apply(ViewerAction::NextOrder));  // no restart: it runs on
    EXPECT_TRUE(c.skipping());
    play(c, out, 0, 2.0);
    play(c, out, 0, 3.0);
    EXPECT_EQ(out.orders.size(), 2u);
    EXPECT_EQ(out.audioFrames, 8u) << "sound while skipping stays out";
    play(c, out, 1, 4.0);
    EXPECT_FALSE(c.skipping());
    EXPECT_EQ(skipEnds, 1);
    EXPECT_EQ(out.orders, (std::vector<uint32_t>{0, 0, 1}));
    // The sound that led up to the first frame shown has no picture: out, as
    // with --from; from there on it flows.
    EXPECT_EQ(out.audioFrames, 8u);
    play(c, out, 1, 4.1);
    EXPECT_EQ(out.audioFrames, 12u);
}

TEST(ViewerControls, JumpBackAndRestartStartAFreshRunAtAnOrderStart) {
    Recorder out;
    ViewerControls c(out);
    // Orders 0, 1, 2 begin at 0 s, 7.5 s, 15 s (seen or not, they were run).
    play(c, out, 0, 0.0);
    play(c, out, 1, 7.5);
    play(c, out, 1, 9.0);
    play(c, out, 2, 15.0);
    play(c, out, 2, 16.0);
    struct Case { ViewerAction action; double from; };
    const Case cases[] = {
        {ViewerAction::PreviousOrder, 7.5},  // from order 2 to the start of order 1
        {ViewerAction::Restart, 0.0},
    };
    for (const auto& k : cases) {
        auto r = c.apply(k.action);
        ASSERT_TRUE(r);
        EXPECT_DOUBLE_EQ(r->fromSeconds, k.from);
    }
    // To an order before: its start; the first order: the very start.  The
    // order itself goes with it, for a run on another clock.
    EXPECT_DOUBLE_EQ(c.jumpToOrder(1)->fromSeconds, 7.5);
    EXPECT_EQ(c.jumpToOrder(1)->order, 1);
    EXPECT_EQ(c.jumpToOrder(0)->order, -1);
    EXPECT_DOUBLE_EQ(c.jumpToOrder(0)->fromSeconds, 0.0);
    // To the current order: its own start.
    EXPECT_DOUBLE_EQ(c.jumpToOrder(2)->fromSeconds, 15.0);
    // Back from the first order: the start.
    Recorder out2;
    ViewerControls first(out2);
    play(first, out2, 0, 3.0);
    EXPECT_DOUBLE_EQ(first.apply(ViewerAction::PreviousOrder)->fromSeconds, 0.0);
}

TEST(ViewerControls, AJumpForwardWithoutANextOrderGivesUpAfterAWhile) {
    // The end scroller loops with no order after it.
    Recorder out;
    ViewerControls c(out);
    play(c, out, 23, 250.0);
    c.apply(ViewerAction::NextOrder);
    const double limit = static_cast<double>(ViewerControls::kSkipLimit) / kNsPerSecond;
    play(c, out, 23, 250.0 + limit - 1);
    EXPECT_TRUE(c.skipping());
    play(c, out, 23, 250.0 + limit);
    EXPECT_FALSE(c.skipping());
    EXPECT_EQ(out.orders.size(), 2u);

    // A jump over several orders, each shorter than the limit but longer
    // together, goes all the way.
    Recorder out2;
    ViewerControls far(out2);
    play(far, out2, 2, 10.0);
    far.jumpToOrder(9);
    for (uint32_t order = 3; order < 9; ++order) play(far, out2, order, 10.0 + (order - 2) * (limit - 1));
    EXPECT_TRUE(far.skipping());
    play(far, out2, 9, 10.0 + 7 * (limit - 1));
    EXPECT_FALSE(far.skipping());
    EXPECT_EQ(out2.orders, (std::vector<uint32_t>{2, 9}));
}

TEST(ViewerControls, PauseTogglesAndAJumpPlaysOn) {
    Recorder out;
    ViewerControls c(out);
    play(c, out, 0, 0.0);
    c.apply(ViewerAction::TogglePause);
    EXPECT_TRUE(c.paused());
    c.apply(ViewerAction::TogglePause);
    EXPECT_FALSE(c.paused());
    c.apply(ViewerAction::TogglePause);
    c.apply(ViewerAction::NextOrder);
    EXPECT_FALSE(c.paused());
    EXPECT_TRUE(c.skipping());
    // A second jump while one runs changes nothing.
    c.apply(ViewerAction::NextOrder);
    play(c, out, 1, 5.0);
    EXPECT_FALSE(c.skipping());
    EXPECT_EQ(out.orders.back(), 1u);
}

}  // namespace
