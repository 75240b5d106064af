// The sync track: loading trckdata.bin into the fixed block, the 107 ms row
// walk over the 23 orders, and the refusal of tracks beyond the capacities.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "assets/memory.h"
#include "support/show_exit.h"
#include "support/test_pc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// trckdata.bin with every field under the test's control; the reserved
// words hold values a reader must not care about.
struct TrackFile : testpc::SyncTrackFile {
    TrackFile() {
        reserved0 = 0x11111111;
        rows = 64;
        reserved3 = 0x33333333;
    }
};

std::vector<int32_t> identityOrders() {
    std::vector<int32_t> o;
    for (int i = 0; i < 23; ++i) o.push_back(i);
    return o;
}

class SyncTrackTest : public testpc::PcTest {
protected:
    SyncTrack* load(const Bytes& track) {
        addEntry("trckdata.bin", track);
        writeArchive();
        return SyncTrack::instance();
    }
};

TEST_F(SyncTrackTest, LoadsIntoTheBlockLaneByLane) {
    TrackFile f;
    f.channels = 3;
    f.rows = 5;
    f.lengths = {5, 2, 0};
    f.orders = std::vector<int32_t>(23, 1);
    f.orders[0] = 2;
    f.orders[22] = 0;
    // Each cell byte is p * 64 + r * 8 + ch + 1, which differs for every pattern, row and channel
    // of this track. The largest is 2 * 64 + 4 * 8 + 2 + 1 = 163, so a cell stored in the wrong
    // lane or row shows up.
    f.cell = [](int p, int r, int ch) { return static_cast<uint8_t>(p * 64 + r * 8 + ch + 1); };
    const uint32_t before = allocatedBytes();
    SyncTrack* s = load(f.bytes());
    // The growth matches a block sized for the capacities, not for this track: 24 header bytes, 25
    // patterns of a 4-byte length plus 34 * 128 cells (25 * 4356 = 108900) and 23 four-byte orders
    // (92), 109016 in all.
    EXPECT_EQ(allocatedBytes() - before, 109016u);
    ASSERT_TRUE(s->loaded);
    const TrackData& d = *s->data;
    // The reserved words that the TrackFile constructor filled come through unchanged in header[0]
    // and header[3]; header[4] and header[5] hold the pattern and order counts.
    EXPECT_EQ(d.header[0], 0x11111111);
    EXPECT_EQ(d.header[1], 3);
    EXPECT_EQ(d.header[2], 5);
    EXPECT_EQ(d.header[3], 0x33333333);
    EXPECT_EQ(d.header[4], 3);
    EXPECT_EQ(d.header[5], 23);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(d.patterns[p].length, f.lengths[p]);
        // Cells are indexed channel first, cells[ch][r], so each channel's rows lie together: the
        // lane-by-lane layout.
        for (int r = 0; r < 5; ++r)
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(d.patterns[p].cells[ch][r], f.cell(p, r, ch)) << p << " " << r << " " << ch;
    }
    for (int i = 0; i < 23; ++i) EXPECT_EQ(d.orders[i], f.orders[i]);
    // Until the first position: order 0, row 0, pattern 0.
    EXPECT_EQ(s->currentOrder(), 0);
    EXPECT_EQ(s->currentRow(), 0);
    EXPECT_EQ(s->pattern, 0);
}

TEST_F(SyncTrackTest, TheLargestTrackTheBlockHoldsLoads) {
    TrackFile f;
    f.channels = 34;
    f.rows = 128;
    f.lengths = std::vector<int32_t>(25, 128);
    f.orders = identityOrders();
    f.orders[22] = 24;
    f.cell = [](int p, int r, int ch) { return static_cast<uint8_t>(p + r + ch); };
    SyncTrack* s = load(f.bytes());
    // Pattern 24, channel 33, row 127 is the last cell of the largest block; 24 + 127 + 33 = 184
    // still fits a byte.
    EXPECT_EQ(s->data->patterns[24].cells[33][127], 24 + 127 + 33);
    EXPECT_EQ(s->data->patterns[0].cells[33][0], 33);
    EXPECT_EQ(s->data->patterns[24].length, 128);
    // 22 * 128 * 107 = 301312 ms is exactly 2816 rows, the first row of order 22 when every
    // pattern is 128 rows, and order 22 was set to play pattern 24.
    s->setPosition(static_cast<uint32_t>(22 * 128 * 107));
    EXPECT_EQ(s->currentOrder(), 22);
    EXPECT_EQ(s->pattern, 24);
}

// Expected state after setPosition(ms): the order, the row inside it and the pattern that order
// plays, which is -1 past the last order.
struct PositionCase {
    uint32_t ms;
    int32_t order, row, pattern;
};

TEST_F(SyncTrackTest, RowsOf107MsWalkThroughTheOrders) {
    TrackFile f;
    f.lengths = std::vector<int32_t>(23, 64);
    // Order i plays pattern 22 - i, so the pattern number is told apart from the order.
    for (int i = 0; i < 23; ++i) f.orders.push_back(22 - i);
    SyncTrack* s = load(f.bytes());
    const uint32_t end = 23 * 64;  // rows in the whole song
    // Each case rounds ms / 107 to the nearest row. For example, end * 107 - 53 = 157451 ms is
    // 1471.505 rows, rounding to 1472, so the walk has left the last order. Past it the order
    // stays 23, the row counts on from the end and the pattern is -1.
    const std::vector<PositionCase> cases = {
        {0, 0, 0, 22},
        {53, 0, 0, 22},         // 53 / 107 + 0.5 < 1
        {54, 0, 1, 22},         // the first half row is 53.5 ms
        {6794, 0, 63, 22},      // t = 63
        {6795, 1, 0, 21},       // 63.505 rounds to 64
        {6848, 1, 0, 21},       // exactly 64 rows
        {6901, 1, 0, 21},
        {6902, 1, 1, 21},       // 64.505 rounds to 65
        {static_cast<uint32_t>(22 * 64 * 107), 22, 0, 0},
        {static_cast<uint32_t>(end * 107 - 54), 22, 63, 0},
        {static_cast<uint32_t>(end * 107 - 53), 23, 0, -1},  // past the last order
        {static_cast<uint32_t>((end + 10) * 107), 23, 10, -1},
        {static_cast<uint32_t>((end + 5000) * 107), 23, 5000, -1},
        {0xFFFFFFFFu, 23, 40139881 - static_cast<int32_t>(end), -1},  // 40139881.26 rows
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE("ms " + std::to_string(c.ms));
        s->setPosition(c.ms);
        EXPECT_EQ(s->positionMs, c.ms);
        EXPECT_EQ(s->currentOrder(), c.order);
        EXPECT_EQ(s->currentRow(), c.row);
        EXPECT_EQ(s->pattern, c.pattern);
    }
    // Going back in time works as well as forward: nothing carries over.
    s->setPosition(54);
    EXPECT_EQ(s->currentOrder(), 0);
    EXPECT_EQ(s->currentRow(), 1);
}

TEST_F(SyncTrackTest, PatternsOfLengthZeroAreNeverCurrent) {
    TrackFile f;
    f.lengths = {4, 0, 3};
    f.orders = std::vector<int32_t>(23, 1);  // every order after the third plays the empty pattern
    f.orders[0] = 0;
    f.orders[1] = 1;
    f.orders[2] = 2;
    // Order 0 holds song rows 0-3, order 1 none, order 2 rows 4-6 and every later order none, so
    // the song ends after 7 rows.
    SyncTrack* s = load(f.bytes());
    const std::vector<PositionCase> cases = {
        {3 * 107, 0, 3, 0},
        {4 * 107, 2, 0, 2},  // order 1 has no rows: from order 0 straight to order 2
        {6 * 107, 2, 2, 2},
        {7 * 107, 23, 0, -1},  // the trailing empty orders are passed over as well
        {9 * 107, 23, 2, -1},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE("ms " + std::to_string(c.ms));
        s->setPosition(c.ms);
        EXPECT_EQ(s->currentOrder(), c.order);
        EXPECT_EQ(s->currentRow(), c.row);
        EXPECT_EQ(s->pattern, c.pattern);
    }
    // This samples every 7 ms over 20 rows. The empty order must never be reported, and the row
    // must stay inside the current pattern. Past the end the pattern is -1, so the ternary keeps
    // f.lengths from being indexed with it and uses a loose bound there.
    for (uint32_t ms = 0; ms < 20 * 107; ms += 7) {
        s->setPosition(ms);
        ASSERT_NE(s->currentOrder(), 1) << "ms " << ms;
        ASSERT_LT(s->currentRow(), s->currentOrder() == 23 ? 1000 : f.lengths[s->pattern]) << "ms " << ms;
    }
}

TEST_F(SyncTrackTest, AnEmptyFirstPatternStartsPastIt) {
    TrackFile f;
    f.lengths = {0, 10};
    f.orders = std::vector<int32_t>(23, 1);
    f.orders[0] = 0;
    SyncTrack* s = load(f.bytes());
    // Order 0 plays the empty pattern 0, so at 0 ms the walk has already moved on to order 1 row
    // 0.
    s->setPosition(0);
    EXPECT_EQ(s->currentOrder(), 1);
    EXPECT_EQ(s->currentRow(), 0);
}

TEST_F(SyncTrackTest, NothingMovesUntilLoaded) {
    addEntry("trckdata.bin", testpc::syncTrackBytes(std::vector<int32_t>(23, 64)));
    writeArchive();
    SyncTrack* s = SyncTrack::instance();
    // With loaded cleared, setPosition only records the time; the order and row keep their start
    // values.
    s->loaded = false;  // as before the load finished
    s->setPosition(10000);
    EXPECT_EQ(s->positionMs, 10000u);
    EXPECT_EQ(s->currentOrder(), 0);
    EXPECT_EQ(s->currentRow(), 0);
    s->loaded = true;
    EXPECT_EQ(s->currentOrder(), 0);  // the walk did not run
    // 10000 / 107 = 93.46 rounds to row 93, which the walk places in order 1.
    s->setPosition(10000);
    EXPECT_EQ(s->currentOrder(), 1);
}

TEST_F(SyncTrackTest, TracksBeyondTheBlockEndTheShow) {
    testpc::ModeLog video;
    machine().setVideo(&video);
    // Builds a valid track of 3 patterns of 64 rows with all orders on pattern 0, then applies one
    // edit, so each case breaks exactly one rule.
    auto track = [](auto edit) {
        TrackFile f;
        f.lengths = std::vector<int32_t>(3, 64);
        f.orders = std::vector<int32_t>(23, 0);
        edit(f);
        return f.bytes();
    };
    // The unedited file is the source of the truncated cases: cut inside the header, inside the
    // cells, and one byte short of the last order.
    const Bytes good = track([](TrackFile&) {});
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    // A track without patterns passes the pattern-count check, since 0 is in 0..25, and is refused
    // instead because its orders name pattern 0.
    const std::vector<Case> cases = {
        {"35 channels", track([](TrackFile& f) { f.channels = 35; }), "has a channel count outside 0..34"},
        {"negative channels", track([](TrackFile& f) { f.channels = -1; }), "has a channel count outside 0..34"},
        {"129 rows", track([](TrackFile& f) { f.rows = 129; }), "has a row count outside 0..128"},
        {"26 patterns", track([](TrackFile& f) { f.lengths.resize(26, 1); }), "has a pattern count outside 0..25"},
        {"22 orders", track([](TrackFile& f) { f.orders.resize(22); }), "has an order count other than 23"},
        {"24 orders", track([](TrackFile& f) { f.orders.resize(24); }), "has an order count other than 23"},
        {"order naming pattern 25", track([](TrackFile& f) { f.orders[5] = 25; }),
         "has an order naming a pattern it does not hold"},
        {"order past the pattern count", track([](TrackFile& f) { f.orders[22] = 3; }),
         "has an order naming a pattern it does not hold"},
        {"negative order", track([](TrackFile& f) { f.orders[0] = -1; }),
         "has an order naming a pattern it does not hold"},
        {"no patterns", track([](TrackFile& f) { f.lengths.clear(); }),
         "has an order naming a pattern it does not hold"},
        {"pattern longer than its rows", track([](TrackFile& f) { f.lengths[1] = 65; }),
         "has a pattern length outside its rows"},
        {"negative pattern length", track([](TrackFile& f) { f.lengths[2] = -1; }),
         "has a pattern length outside its rows"},
        {"header cut", Bytes(good.begin(), good.begin() + 22), "is truncated"},
        {"cells cut", Bytes(good.begin(), good.begin() + 100), "is truncated"},
        {"order list cut", Bytes(good.begin(), good.end() - 1), "is truncated"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        formats::ArchiveWriter archive;
        ASSERT_TRUE(archive.add("trckdata.bin", cases[i].file));
        ASSERT_TRUE(archive.add("after.bin", Bytes(64, 0)));  // bytes a loose reader would take
        ASSERT_TRUE(archive.write("velmorak.dat"));
        // Each case must end the show with exit code 255 and exactly one line: the mode marker
        // captured by the ModeLog, the entry name and the reason.
        EXPECT_SHOW_EXIT(SyncTrack::instance(), 255,
                         std::string("^\\[mode 3\\]trckdata.bin ") + cases[i].reason + "\n$");
    }
    // The ModeLog is local to this test, so the machine must not keep pointing at it afterwards.
    machine().setVideo(nullptr);
}

// parse returns nullptr on success or a reason string otherwise, and fills the TrackData it is
// given, without ending the show.
TEST_F(SyncTrackTest, ParseReportsInsteadOfExiting) {
    TrackFile f;
    f.lengths = {8};
    f.orders = std::vector<int32_t>(23, 0);
    Bytes file = f.bytes();
    FILE* in = fmemopen(file.data(), file.size(), "rb");
    ASSERT_NE(in, nullptr);
    auto data = std::make_unique<TrackData>();
    EXPECT_EQ(SyncTrack::parse(in, static_cast<int64_t>(file.size()), *data), nullptr);
    EXPECT_EQ(data->patterns[0].length, 8);
    // The first parse consumed the stream; rewinding lets the second read the same bytes with a
    // declared size 4 bytes short, one order's worth, so the truncation comes from the size
    // argument and not from the end of the stream.
    std::rewind(in);
    EXPECT_EQ(SyncTrack::parse(in, static_cast<int64_t>(file.size()) - 4, *data), std::string("is truncated"));
    std::fclose(in);
}

}  // namespace
