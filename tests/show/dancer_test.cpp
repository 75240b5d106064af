/*
 * Tests DancerAnimation, which loads a frames entry and a table of 256 four-byte frame offsets
 * from the archive. It draws one frame's rows of runs into a 320×240 PlanarFrame. frameAt resolves
 * a frame number through the table, and draw walks the record there, clipping to the frame and
 * applying an ink. As the cases use it, a record is firstRow and an exclusive endRow. Each row
 * then has a run count, a start column when the count is non-zero, and run lengths that alternate
 * covered and gap.
 */
#include <cstring>
#include <string>

#include "effects/dancer.h"
#include "support/effects_fixture.h"

namespace {

using scenetest::DancerFiles;

class DancerTest : public testpc::PcTest {
protected:
    void loadFiles(const DancerFiles& files) { loadBytes(files.frames, files.offsetBytes()); }
    void loadBytes(const std::vector<uint8_t>& frames, const std::vector<uint8_t>& offsets) {
        addEntry("dance3.dat", frames);
        addEntry("dance3b.dat", offsets);
        writeArchive();
        dancer.load("dance3.dat", "dance3b.dat");
    }
    DancerAnimation dancer;
    PlanarFrame target;
};

TEST_F(DancerTest, LoadKeepsBothEntriesWholeAndFindsFrames) {
    DancerFiles files;
    files.set(3, {10, 12, 0, 0});
    files.set(255, {20, 21, 1, 5, 2});
    loadFiles(files);
    ASSERT_EQ(dancer.framesSize, static_cast<int32_t>(files.frames.size()));
    // 256 offsets of four bytes each.
    ASSERT_EQ(dancer.offsetsSize, 1024);
    EXPECT_EQ(0, std::memcmp(dancer.frames, files.frames.data(), files.frames.size()));
    EXPECT_EQ(0, std::memcmp(dancer.frameOffsets, files.offsetBytes().data(), 1024));
    EXPECT_EQ(dancer.frameAt(0), dancer.frames);
    EXPECT_EQ(dancer.frameAt(3), dancer.frames + 2);
    // Frame 255's offset is bytes 1020..1023 of the table.
    EXPECT_EQ(dancer.frameAt(255), dancer.frames + 6);
    EXPECT_EQ(dancer.frameAt(255)[0], 20);
}

struct Span {
    int y, x0, x1;  // covered pixels x0..x1-1 of row y
};

struct RunCase {
    const char* name;
    std::vector<uint8_t> record;
    int offsetX;
    std::vector<Span> covered;
};

TEST_F(DancerTest, RunsRowsAndClipping) {
    // The first case traced: one row, 100, with three runs from column 10: 4 covered (10–13), 2
    // gap, then 3 covered (16–18). Invert on a fill of 5 gives 250.
    const RunCase cases[] = {
        {"covered, gap, covered", {100, 101, 3, 10, 4, 2, 3}, 0, {{100, 10, 14}, {100, 16, 19}}},
        {"offset moves the row", {100, 101, 1, 10, 4}, 25, {{100, 35, 39}}},
        {"left edge: -30 + 50 reaches column 19", {100, 101, 3, 10, 50, 5, 10}, -40, {{100, 0, 20}, {100, 25, 35}}},
        {"right edge: starts at 320", {100, 101, 1, 230, 10}, 90, {}},
        {"right edge: the part inside", {100, 101, 1, 250, 20}, 60, {{100, 310, 320}}},
        {"a run wholly off the left", {100, 101, 3, 0, 20, 10, 5}, -100, {}},
        {"blank rows are one byte", {100, 104, 1, 5, 2, 0, 1, 7, 1, 0}, 0, {{100, 5, 7}, {102, 7, 8}}},
        {"zero runs", {50, 52, 3, 50, 0, 5, 3, 4, 0, 2, 0, 2, 9}, 0, {{50, 55, 58}, {51, 0, 4}}},
        {"even count ends with a gap", {60, 61, 2, 0, 3, 200}, 0, {{60, 0, 3}}},
        {"empty: endRow equals firstRow", {120, 120, 1, 0, 9}, 0, {}},
        {"empty: endRow below firstRow", {120, 20, 1, 0, 9}, 0, {}},
        {"rows below the frame are skipped", {238, 242, 1, 0, 1, 1, 1, 1, 1, 2, 1, 1, 3, 1}, 0, {{238, 0, 1}, {239, 1, 2}}},
        {"rows down from 0", {0, 2, 1, 0, 2, 1, 254, 2}, 0, {{0, 0, 2}, {1, 254, 256}}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        DancerFiles files;
        files.set(9, c.record);
        DancerAnimation fresh;
        {
            // One archive per case: the fixture's archive is rewritten.
            archive_ = formats::ArchiveWriter();
            addEntry("dance3.dat", files.frames);
            addEntry("dance3b.dat", files.offsetBytes());
            writeArchive();
            ResourcePack::destroy();
            fresh.load("dance3.dat", "dance3b.dat");
        }
        scenetest::fill(target, 5);
        fresh.draw(9, target, c.offsetX, DancerInk::Invert);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                bool covered = false;
                for (const Span& s : c.covered) covered |= s.y == y && x >= s.x0 && x < s.x1;
                ASSERT_EQ(target.at(x, y), covered ? 250 : 5) << "(" << x << ", " << y << ")";
            }
    }
}

TEST_F(DancerTest, Inks) {
    DancerFiles files;
    files.set(1, {77, 78, 1, 40, 1});
    loadFiles(files);
    // Invert is 255 − v. Highlight turns 5 into 133 but leaves 128 and 200 as they are. Black is
    // 0.
    const struct {
        DancerInk ink;
        uint8_t before, after;
    } cases[] = {
        {DancerInk::Invert, 0, 255},    {DancerInk::Invert, 255, 0},      {DancerInk::Invert, 0x5A, 0xA5},
        {DancerInk::Highlight, 5, 133}, {DancerInk::Highlight, 200, 200}, {DancerInk::Highlight, 128, 128},
        {DancerInk::Black, 77, 0},      {DancerInk::Black, 255, 0},
    };
    for (const auto& c : cases) {
        scenetest::fill(target, c.before);
        dancer.draw(1, target, 0, c.ink);
        EXPECT_EQ(target.at(40, 77), c.after) << "ink " << static_cast<int>(c.ink) << " on " << int(c.before);
        // Only the run's one pixel at column 40 changes.
        EXPECT_EQ(target.at(41, 77), c.before);
        EXPECT_EQ(target.at(39, 77), c.before);
    }
}

TEST_F(DancerTest, FrameNumbersForTicks) {
    // The frame rises by one every two ticks to 255 at 510, holds through 513, falls to 0 by 1022,
    // and rises again from 1024. The table also pins 1535 → 255 and 1536 → 0.
    const int cases[][2] = {{0, 0},     {1, 0},     {2, 1},   {510, 255}, {511, 255}, {512, 255}, {513, 255},
                            {514, 254}, {1022, 0},  {1023, 0}, {1024, 0},  {1026, 1},  {1535, 255}, {1536, 0}};
    for (const auto& c : cases) EXPECT_EQ(DancerAnimation::frameForTicks(c[0]), c[1]) << "ticks " << c[0];
}

// A damaged animation never makes the drawer read past an entry.  The bytes
// just past the frames entry (the rest of its DPMI page) are filled with
// 0xFF: read as a row record they would cover columns 255..319.
TEST_F(DancerTest, DamagedFramesStopAtTheEndOfTheEntry) {
    // Frame 4's record ends the entry. A count of 4 with one run present draws that run and stops,
    // and endRow 200 with one row present draws that row. A record cut before its start column, or
    // after firstRow, draws nothing.
    const struct {
        const char* name;
        std::vector<uint8_t> lastRecord;
        std::vector<Span> covered;
    } cases[] = {
        {"run lengths cut off", {100, 101, 4, 10, 3}, {{100, 10, 13}}},
        {"rows cut off", {100, 200, 1, 0, 4}, {{100, 0, 4}}},
        {"startX cut off", {100, 101, 2}, {}},
        {"only firstRow", {100}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DancerFiles files;
        files.set(4, c.lastRecord);
        DancerAnimation fresh;
        archive_ = formats::ArchiveWriter();
        addEntry("dance3.dat", files.frames);
        addEntry("dance3b.dat", files.offsetBytes());
        writeArchive();
        ResourcePack::destroy();
        fresh.load("dance3.dat", "dance3b.dat");
        // More than 64 bytes must remain before the next 4096 boundary, so the 0xFF fill past
        // framesSize stays in the entry's page.
        ASSERT_LT(fresh.framesSize % 4096, 4000);
        std::memset(fresh.frames + fresh.framesSize, 0xFF, 64);
        scenetest::fill(target, 5);
        fresh.draw(4, target, 0, DancerInk::Black);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                bool covered = false;
                for (const Span& s : c.covered) covered |= s.y == y && x >= s.x0 && x < s.x1;
                ASSERT_EQ(target.at(x, y), covered ? 0 : 5) << "(" << x << ", " << y << ")";
            }
    }
}

TEST_F(DancerTest, MissingFramesDrawNothing) {
    DancerFiles files;
    files.set(0, {100, 101, 1, 0, 50});
    files.offsets[7] = static_cast<uint32_t>(files.frames.size());        // just past the entry
    files.offsets[8] = 0xFFFFFFF0u;                                          // far past it
    std::vector<uint8_t> offsets = files.offsetBytes();
    offsets.resize(1000);  // a short table: frames 250..255 have no offset
    loadBytes(files.frames, offsets);
    // -1 and 256 lie outside the 256 frame numbers. Each missing frame gives null, and draw leaves
    // the fill of 5 untouched.
    for (int k : {7, 8, 250, 255, -1, 256}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(dancer.frameAt(k), nullptr);
        scenetest::fill(target, 5);
        dancer.draw(k, target, 0, DancerInk::Black);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) ASSERT_EQ(target.at(x, y), 5);
    }
    // The table's frames still draw.
    dancer.draw(0, target, 0, DancerInk::Black);
    // Frame 0's run covers columns 0–49 of row 100.
    EXPECT_EQ(target.at(49, 100), 0);
}

}  // namespace
