// The Timeline driven by test doubles of the sound device, the sync track and
// the DAC, on an emulated VGA in Mode X.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "driver/timeline.h"
#include "support/vga_pc.h"
#include "video/effect.h"
#include "video/modex.h"

namespace {

// What the doubles answer and what they were asked.
struct Services {
    // What refill returns; a step that gets 0 ends at once and returns true.
    int refill = 1;
    int refillsLeft = -1;        // >= 0: answer 0 once this many calls have been made
    uint32_t position = 0;
    int32_t order = 0;
    int32_t row = 0;
    int positionReads = 0;
    std::vector<uint32_t> msSet;
    std::vector<int> songs;
    std::vector<std::array<int, 4>> dac;
};
// The doubles are lambdas without captures, so they reach their answers and records through this
// global, which SetUp resets before each test.
Services g;

// The entries are positional, so each lambda lands in the member at the same place in
// TimelineServices; the last one records DAC writes as (index, red, green, blue).
TimelineServices doubles() {
    return TimelineServices{
        [] {
            if (g.refillsLeft == 0) return 0;
            if (g.refillsLeft > 0) --g.refillsLeft;
            return g.refill;
        },
        [] { ++g.positionReads; return g.position; },
        [](int song) { g.songs.push_back(song); },
        [](uint32_t ms) { g.msSet.push_back(ms); },
        [] { return g.order; },
        [] { return g.row; },
        [](uint8_t i, uint8_t r, uint8_t gr, uint8_t b) { g.dac.push_back({i, r, gr, b}); },
    };
}

// Records enter/render calls and its own deletion.
struct Journal {
    std::vector<std::string> events;
    // Counts destructor calls per name, so an effect deleted twice shows as 2.
    std::map<std::string, int> deleted;
};

class ProbeEffect : public Effect {
public:
    ProbeEffect(const char* name, Journal& journal) : name_(name), journal_(journal) { paletteDirty = false; }
    ~ProbeEffect() override { ++journal_.deleted[name_]; }
    void render(int32_t ticks) override { journal_.events.push_back(std::string(name_) + " render " + std::to_string(ticks)); }
    void enter() override { journal_.events.push_back(std::string(name_) + " enter"); }
    const char* name() override { return name_; }

private:
    const char* name_;
    Journal& journal_;
};

// Song time from the exact value of the factor 0x3CB9C278, 12173944 / 2^29:
// finds the positions the tests step at.
uint32_t exactMs(uint32_t position) { return static_cast<uint32_t>((uint64_t{position} * 12173944) >> 29); }

class TimelineTest : public testpc::VgaPcTest {
protected:
    void SetUp() override {
        g = Services{};
        // The real services are saved and put back in TearDown, so other tests never see the
        // doubles.
        saved_ = Timeline::services;
        Timeline::services = doubles();
        initModeX();
        timeline_ = Timeline::instance();
    }
    void TearDown() override {
        // destroy deletes the added effects and drops the instance, so the next
        // Timeline::instance() starts empty.
        Timeline::destroy();
        Timeline::services = saved_;
    }
    ProbeEffect* probe(const char* name) { return new ProbeEffect(name, journal_); }
    // One step at song position `position` with the sync track at `order`.
    bool stepAt(uint32_t position, int32_t order) {
        g.position = position;
        g.order = order;
        return timeline_->step();
    }
    // Finds the smallest position whose truncated song time reaches ms, starting at ms * 44 (just
    // under ms * 44.1) and stepping up. For 500 ms, 22049 gives 499 and 22050 gives 500.
    static uint32_t positionForMs(uint32_t ms) {
        uint32_t p = ms * 44;
        while (exactMs(p) < ms) ++p;
        return p;
    }

    TimelineServices saved_;
    Timeline* timeline_ = nullptr;
    Journal journal_;
};

// ms = position * 12173944 / 2^29 (0x3CB9C278, just above 1/44.1) and
// ticks = ms * 4026531 / 2^26 (0x3D75C28C, just below 0.06), both truncated.
TEST_F(TimelineTest, ConversionsUseTheSinglePrecisionFactors) {
    struct Case { uint32_t position, ms; };
    const Case positions[] = {
        {0, 0}, {441, 10}, {44100, 1000},
        // 3e9 / 44.1 = 68027210.9, but the factor's excess of 7.8e-10 per
        // sample adds 2.3 ms: 68027213.2.
        {3'000'000'000u, 68027213u},
        // (2^32 - 1) * 12173944 / 2^29 = 8 * 12173944 - 0.02 = 97391551.98.
        {0xFFFFFFFFu, 97391551u},
    };
    for (const Case& c : positions) EXPECT_EQ(Timeline::positionToMs(c.position), c.ms) << c.position;
    struct Tick { uint32_t ms; int32_t ticks; };
    // 17 ms is 17 * 4026531 / 2^26 = 1.02 ticks and 16 ms is 0.96. 1000 ms gives 59.99, which
    // truncates to 59 because the factor lies just under 0.06.
    const Tick ticks[] = {
        {0, 0}, {16, 0}, {17, 1}, {50, 2}, {1000, 59}, {1100, 65}, {100000, 5999},
        // A difference that wrapped below zero: (2^32 - 1) * 4026531 / 2^26 =
        // 64 * 4026531 - 0.06 = 257697983.94.
        {0xFFFFFFFFu, 257697983},
    };
    for (const Tick& t : ticks) EXPECT_EQ(Timeline::msToTicks(t.ms), t.ticks) << t.ms;
}

// Ticks count from the step that entered the effect. It is entered at 500 ms, so a step 1000 ms
// later renders with msToTicks(1000) = 59.
TEST_F(TimelineTest, RenderGetsTicksSinceTheEffectWasEntered) {
    ProbeEffect* e = probe("logo");
    timeline_->add(e, 0, 3);
    const uint32_t start = positionForMs(500);
    EXPECT_FALSE(stepAt(start, 0));
    struct Case { uint32_t elapsedMs; int32_t ticks; };
    const Case cases[] = {{16, 0}, {17, 1}, {50, 2}, {1000, 59}};
    for (const Case& c : cases) {
        EXPECT_FALSE(stepAt(positionForMs(500 + c.elapsedMs), 1));
        EXPECT_EQ(timeline_->ticks, c.ticks) << c.elapsedMs;
        EXPECT_EQ(journal_.events.back(), "logo render " + std::to_string(c.ticks));
        // Each step hands the song time in ms to the sync track's setPosition.
        EXPECT_EQ(g.msSet.back(), 500 + c.elapsedMs);
    }
    EXPECT_EQ(timeline_->effectStartMs, 500u);
    EXPECT_EQ(journal_.events.front(), "logo enter");
    EXPECT_EQ(journal_.events[1], "logo render 0");
}

TEST_F(TimelineTest, SwitchesOnlyWhenTheEffectObjectChanges) {
    ProbeEffect* logo = probe("logo");
    ProbeEffect* tunnel = probe("tunnel");
    ProbeEffect* roto = probe("roto");
    timeline_->add(logo, 0, 3);
    timeline_->add(tunnel, 4, 7);
    timeline_->add(tunnel, 8, 11);
    timeline_->add(roto, 14, 15);
    timeline_->add(tunnel, 16, 17);
    timeline_->add(logo, 18, 18);
    struct Step { uint32_t ms; int32_t order; const char* event; };
    const Step steps[] = {
        {0, 0, "logo enter"},     {300, 3, "logo render 17"},
        {1000, 4, "tunnel enter"}, {2000, 7, "tunnel render 59"},
        {2100, 8, "tunnel render 65"},  // 7 -> 8: same object, no switch
        {3000, 15, "roto enter"}, {4000, 16, "tunnel enter"},
        {4500, 17, "tunnel render 29"}, {5000, 18, "logo enter"},
    };
    size_t blacks = 0;
    // A switch happens only when the matching slot's effect differs from the current one. Tunnel's
    // slots 4-7 and 8-11 share one object, so order 8 keeps counting from the 1000 ms entry (1100
    // ms gives 65 ticks). Tunnel after roto at order 16 is entered again.
    for (const Step& s : steps) {
        const size_t before = journal_.events.size();
        EXPECT_FALSE(stepAt(positionForMs(s.ms), s.order));
        // An entering step journals the enter and then a render, so it adds two events, and it
        // writes one black DAC entry 0.
        const bool entered = std::string(s.event).ends_with("enter");
        ASSERT_EQ(journal_.events.size(), before + (entered ? 2 : 1)) << "order " << s.order;
        EXPECT_EQ(journal_.events[before], s.event) << "order " << s.order;
        blacks += entered;
        EXPECT_EQ(g.dac.size(), blacks) << "order " << s.order;
    }
    for (const auto& d : g.dac) EXPECT_EQ(d, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(timeline_->currentEffect, logo);
}

TEST_F(TimelineTest, GapShowsRedAndTheNextMatchReEntersEvenTheSameEffect) {
    ProbeEffect* tunnel = probe("tunnel");
    timeline_->add(tunnel, 4, 7);
    stepAt(positionForMs(100), 4);
    stepAt(positionForMs(200), 5);
    const int32_t toggle = timeline_->pageToggle;
    const uint32_t start = vga_.displayStart();
    const size_t events = journal_.events.size();
    const host::Time before = machine_.now();

    // Order 9 matches no slot: the step writes entry 0 as red, clears the current effect and
    // returns without rendering, flipping pages or waiting for retrace.
    EXPECT_FALSE(stepAt(positionForMs(300), 9));
    EXPECT_EQ(g.dac.back(), (std::array<int, 4>{0, 63, 0, 0}));
    EXPECT_EQ(timeline_->currentEffect, nullptr);
    EXPECT_EQ(journal_.events.size(), events);  // nothing rendered
    EXPECT_EQ(timeline_->pageToggle, toggle);
    EXPECT_EQ(vga_.displayStart(), start);
    EXPECT_LT(machine_.now() - before, 1'000'000);  // no retrace wait

    // With no current effect, the same tunnel object counts as a change and is entered again, its
    // ticks restarting from 400 ms.
    stepAt(positionForMs(400), 6);
    ASSERT_EQ(journal_.events.size(), events + 2);
    EXPECT_EQ(journal_.events[events], "tunnel enter");
    EXPECT_EQ(journal_.events[events + 1], "tunnel render 0");
    EXPECT_EQ(timeline_->effectStartMs, 400u);
}

TEST_F(TimelineTest, PastTheLastOrderTheEndSongIsSelectedOnEveryStep) {
    ProbeEffect* end = probe("endscroll");
    timeline_->add(end, 23, 23);
    stepAt(positionForMs(100), 22);
    EXPECT_TRUE(g.songs.empty());
    // Ticks from the 200 ms entry: 100 ms gives 5.99 and 200 ms gives 11.99, truncated to 5 and
    // 11.
    for (int i = 0; i < 3; ++i) stepAt(positionForMs(200 + 100 * i), 23);
    EXPECT_EQ(g.songs, (std::vector<int>{1, 1, 1}));
    // Entered once, then ticks grow.
    EXPECT_EQ(journal_.events, (std::vector<std::string>{"endscroll enter", "endscroll render 0",
                                                        "endscroll render 5", "endscroll render 11"}));
    // Beyond 23 nothing matches, but the end song is still selected.
    stepAt(positionForMs(600), 24);
    // Order 24 matches no slot, yet song 1 is still selected, so the choice goes by the order
    // number alone, not by a slot match.
    EXPECT_EQ(g.songs.size(), 4u);
    EXPECT_EQ(g.dac.back(), (std::array<int, 4>{0, 63, 0, 0}));
}

TEST_F(TimelineTest, RefillFalseEndsWithoutTouchingAnything) {
    timeline_->add(probe("logo"), 0, 3);
    g.refill = 0;
    // A refill answer of 0 ends the step before the position is read, so nothing downstream sees
    // this step.
    EXPECT_TRUE(stepAt(0, 0));
    EXPECT_EQ(g.positionReads, 0);
    EXPECT_TRUE(g.msSet.empty());
    EXPECT_TRUE(g.dac.empty());
    EXPECT_TRUE(journal_.events.empty());
    EXPECT_EQ(timeline_->pageToggle, 0);
}

TEST_F(TimelineTest, SlotsFillInOrderNullLeavesThemFreeAndTheTwentyFirstIsIgnored) {
    // A null effect leaves the slot free, so the first real effect below still lands in slot 0.
    timeline_->add(nullptr, 0, 100);
    EXPECT_EQ(timeline_->slots[0].effect, nullptr);
    ProbeEffect* effects[Timeline::kSlots];
    for (int i = 0; i < Timeline::kSlots; ++i) {
        effects[i] = probe("filler");
        timeline_->add(effects[i], 100 + i, 100 + i);
    }
    EXPECT_EQ(timeline_->slots[0].effect, effects[0]);
    EXPECT_EQ(timeline_->slots[0].firstOrder, 100u);
    ProbeEffect extra("extra", journal_);
    // All kSlots slots are full, so this add is dropped and order 5 finds no effect.
    timeline_->add(&extra, 5, 5);
    for (const TimelineSlot& s : timeline_->slots) EXPECT_NE(s.effect, &extra);
    stepAt(0, 5);
    EXPECT_EQ(timeline_->currentEffect, nullptr);
    // Overlapping ranges: the lower slot wins.
    Timeline::destroy();
    timeline_ = Timeline::instance();
    ProbeEffect* a = probe("a");
    ProbeEffect* b = probe("b");
    timeline_->add(a, 0, 10);
    timeline_->add(b, 5, 5);
    stepAt(0, 5);
    EXPECT_EQ(timeline_->currentEffect, a);
}

TEST_F(TimelineTest, DestructorDeletesEachEffectOnce) {
    ProbeEffect* tunnel = probe("tunnel");
    ProbeEffect* logo = probe("logo");
    timeline_->add(logo, 0, 3);
    timeline_->add(tunnel, 4, 7);
    timeline_->add(tunnel, 8, 11);
    timeline_->add(tunnel, 16, 17);
    timeline_->add(logo, 18, 18);
    timeline_->add(tunnel, 20, 21);
    // logo sits in two slots and tunnel in four; destroy must delete each distinct object only
    // once.
    Timeline::destroy();
    timeline_ = Timeline::instance();
    EXPECT_EQ(journal_.deleted, (std::map<std::string, int>{{"logo", 1}, {"tunnel", 1}}));
}

TEST_F(TimelineTest, FirstStepPresentsWithToggleOneAndReportsItsStep) {
    timeline_->add(probe("logo"), 0, 3);
    g.row = 9;
    stepAt(0, 0);
    EXPECT_EQ(timeline_->pageToggle, 1);
    // 19200 is one Mode X page, 320 * 240 / 4 bytes. pageToggle alternates 1, 0, while the display
    // start and draw page swap between 0 and 19200.
    EXPECT_EQ(vga_.displayStart(), 19200u);
    const pc::StepReport& r = machine_.lastStep();
    EXPECT_STREQ(r.effect, "logo");
    EXPECT_EQ(r.drawPage, 0u);
    EXPECT_EQ(r.row, 9);
    EXPECT_EQ(r.ticks, 0);
    // 44100 samples convert to exactly 1000 ms, and the effect was entered at 0 ms, so its ticks
    // are msToTicks(1000) = 59.
    stepAt(44100, 2);
    EXPECT_EQ(timeline_->pageToggle, 0);
    EXPECT_EQ(vga_.displayStart(), 0u);
    EXPECT_EQ(machine_.lastStep().drawPage, 19200u);
    EXPECT_EQ(machine_.lastStep().position, 44100u);
    EXPECT_EQ(machine_.lastStep().songMs, 1000u);
    EXPECT_EQ(machine_.lastStep().order, 2u);
    EXPECT_EQ(machine_.lastStep().ticks, 59);
}

}  // namespace
