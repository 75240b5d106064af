// The front-end options, the choice of front end, and the --from gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "host/frontends/front_ends.h"
#include "host/options.h"

namespace {

bool parse(std::vector<const char*> args, host::HostOptions& o, std::string& error) {
    args.insert(args.begin(), "velmorak");
    return host::parseHostOptions(static_cast<int>(args.size()), args.data(), o, error);
}

TEST(FrontEndOptions, CaptureFromAndStats) {
    host::HostOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--capture", "show.MP4", "--capture-scale", "4", "--from=150.5", "--stats", "2"}, o, error)) << error;
    EXPECT_EQ(o.captureFile, "show.MP4");
    EXPECT_EQ(o.captureScale, 4);
    EXPECT_DOUBLE_EQ(o.from, 150.5);
    EXPECT_TRUE(o.stats);
    EXPECT_EQ(o.showArgs, std::vector<std::string>{"2"});

    host::HostOptions d;
    ASSERT_TRUE(parse({}, d, error));
    EXPECT_TRUE(d.captureFile.empty());
    EXPECT_EQ(d.captureScale, 3);
    EXPECT_LT(d.from, 0);
    EXPECT_LT(d.fromOrder, 0);
    EXPECT_FALSE(d.stats);

    host::HostOptions byOrder;
    ASSERT_TRUE(parse({"--from-order", "21"}, byOrder, error)) << error;
    EXPECT_EQ(byOrder.fromOrder, 21);
    EXPECT_FALSE(parse({"--from-order", "24"}, byOrder, error));
    EXPECT_NE(error.find("'24'"), std::string::npos) << error;
}

TEST(FrontEndOptions, WhichFrontEndRuns) {
    using K = host::FrontEndKind;
    struct Case { bool headless; const char* capture; bool display; K kind; };
    const Case cases[] = {
        {false, "", true, K::Window},     {false, "", false, K::Capture},   // no display: a capture
        {true, "", true, K::Headless},    {true, "", false, K::Headless},
        {false, "a.mkv", true, K::Capture}, {true, "a.mkv", false, K::Capture},
    };
    for (const auto& c : cases) {
        host::HostOptions o;
        o.headless = c.headless;
        o.captureFile = c.capture;
        EXPECT_EQ(host::chooseFrontEnd(o, c.display), c.kind) << c.headless << " '" << c.capture << "' " << c.display;
    }
}

// Records what reaches it.
struct Recorder : host::FrontEnd {
    std::vector<uint64_t> frames;
    size_t audioFrames = 0;
    std::vector<bool> realTimeAtFrame;
    host::Machine* machine = nullptr;
    int exitCode = -1;
    void onFrame(const host::VideoFrame& f) override {
        frames.push_back(f.number);
        realTimeAtFrame.push_back(machine->realTime());
    }
    void onAudio(const int16_t*, size_t n) override { audioFrames += n; }
    void onExit(int code) override { exitCode = code; }
};

TEST(FromGate, NothingBeforeTheTimeThenEverything) {
    for (bool realTimeAfter : {false, true}) {
        host::Machine machine;
        Recorder rec;
        rec.machine = &machine;
        const host::Time period = 16'683'217;
        host::FromGate gate(machine, 10 * period + 5, rec, realTimeAfter);
        machine.setFrontEnd(&gate);
        for (uint64_t k = 0; k < 15; ++k) {
            host::VideoFrame f;
            f.number = k;
            f.time = static_cast<host::Time>(k) * period;
            machine.emitFrame(f);  // the sound up to the frame, then the frame
        }
        machine.finish(0);
        EXPECT_EQ(rec.frames, (std::vector<uint64_t>{11, 12, 13, 14}));
        // Sound from the first frame let through on, not before it.
        EXPECT_EQ(static_cast<int64_t>(rec.audioFrames),
                  machine.audioSamplesOut() - host::audioSamplesBefore(11 * period));
        EXPECT_EQ(rec.realTimeAtFrame.front(), realTimeAfter);
        EXPECT_EQ(machine.realTime(), realTimeAfter);
        EXPECT_EQ(rec.exitCode, 0);
    }
}

// --from-order: the gate opens at the first frame of that order whatever its
// time, since a window's run reaches an order at another show time than a
// virtual one; frames without a step never open it.
TEST(FromGate, AnOrderOpensAtItsFirstFrame) {
    host::Machine machine;
    Recorder rec;
    rec.machine = &machine;
    host::FromGate gate(machine, 0, rec, false, 2);
    machine.setFrontEnd(&gate);
    const int orders[] = {-1, 0, 0, 1, 1, 2, 2, 3, 2};
    for (uint64_t k = 0; k < std::size(orders); ++k) {
        host::VideoFrame f;
        f.number = k;
        f.time = static_cast<host::Time>(k) * 16'683'217;
        f.hasStep = orders[k] >= 0;
        f.step.order = static_cast<uint32_t>(std::max(orders[k], 0));
        EXPECT_EQ(gate.wantsPicture(f), k >= 5) << k;
        machine.emitFrame(f);
    }
    machine.finish(0);
    EXPECT_EQ(rec.frames, (std::vector<uint64_t>{5, 6, 7, 8}));
}

// The page's restored runs: a gate open from the start passes everything,
// sound before the first frame included; closed again until a later time it
// holds back frames and sound until then, and forgets its order.
TEST(FromGate, OpenFromTheStartThenClosedUntilALaterTime) {
    host::Machine machine;
    Recorder rec;
    rec.machine = &machine;
    const host::Time period = 16'683'217;
    host::FromGate gate(machine, 0, rec, false, 7);
    gate.openNow();
    machine.setFrontEnd(&gate);
    for (uint64_t k = 0; k < 12; ++k) {
        if (k == 4) gate.closeUntil(8 * period);
        host::VideoFrame f;
        f.number = k;
        f.time = static_cast<host::Time>(k) * period;
        machine.emitFrame(f);
    }
    machine.finish(0);
    EXPECT_EQ(rec.frames, (std::vector<uint64_t>{0, 1, 2, 3, 8, 9, 10, 11}));
    EXPECT_EQ(static_cast<int64_t>(rec.audioFrames), host::audioSamplesBefore(3 * period) + machine.audioSamplesOut() -
                                                         host::audioSamplesBefore(8 * period));
}

}  // namespace
