/*
 * Builds a track of 23 entries of 64, writes the archive, and checks that position 6795 is the
 * first to fall in order 1, row 0.
 */
#include "support/test_pc.h"

namespace {

class SyncTrackSmokeTest : public testpc::PcTest {};

TEST_F(SyncTrackSmokeTest, RowsOf107Ms) {
    addEntry("trckdata.bin", testpc::syncTrackBytes(std::vector<int32_t>(23, 64)));
    writeArchive();
    SyncTrack* s = SyncTrack::instance();
    s->setPosition(6794);
    EXPECT_EQ(s->currentOrder(), 0);
    EXPECT_EQ(s->currentRow(), 63);
    s->setPosition(6795);
    EXPECT_EQ(s->currentOrder(), 1);
    EXPECT_EQ(s->currentRow(), 0);
}

}  // namespace
