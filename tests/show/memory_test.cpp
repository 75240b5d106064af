// Memory blocks from the DPMI host: sizes passed in BX:CX, the running total,
// the refusal that ends the program, and frees the host refuses.
#include <cstring>
#include <string>

#include "assets/memory.h"
#include "support/show_exit.h"
#include "support/test_pc.h"

namespace {

class MemoryTest : public testpc::PcTest {
protected:
    MemoryTest() : PcTest(smallMachine()) {}
    static host::MachineConfig smallMachine() {
        host::MachineConfig c;
        c.extendedMemoryMB = 1;
        return c;
    }
};

TEST_F(MemoryTest, BlocksHaveTheRequestedSizeAndCountInTheTotal) {
    const uint32_t total = allocatedBytes();
    const uint32_t inUse = machine().extendedBytesInUse();
    // 109016 bytes go out as BX = 0001h, CX = A9D8h; the host grants whole 4 KB pages.
    uint8_t* track = static_cast<uint8_t*>(allocBlock(109016));
    EXPECT_EQ(machine().extendedBytesInUse() - inUse, 27u * 4096);
    uint8_t* small = static_cast<uint8_t*>(allocBlock(100));
    EXPECT_EQ(allocatedBytes() - total, 109016u + 100u);
    // Both are usable to their last byte and do not overlap.
    std::memset(track, 0xAA, 109016);
    std::memset(small, 0x55, 100);
    EXPECT_EQ(track[109015], 0xAA);
    EXPECT_TRUE(small >= track + 109016 || small + 100 <= track);
    freeBlock(small);
    freeBlock(track);
    EXPECT_EQ(machine().extendedBytesInUse(), inUse);
    EXPECT_EQ(allocatedBytes() - total, 109016u + 100u);  // the total only grows
}

TEST_F(MemoryTest, AFreedBlockIsGrantedAgain) {
    void* a = allocBlock(4096);
    freeBlock(a);
    EXPECT_EQ(allocBlock(4096), a);
}

TEST_F(MemoryTest, AFreeTheHostRefusesIsReportedAndTheProgramGoesOn) {
    void* a = allocBlock(64);
    freeBlock(a);
    ::testing::internal::CaptureStdout();
    freeBlock(a);
    int local = 0;
    freeBlock(&local);  // never granted
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error freeing memory\nerror freeing memory\n");
}

TEST_F(MemoryTest, ARequestThePoolCannotMeetEndsTheProgram) {
    testpc::ModeLog video;
    machine().setVideo(&video);
    allocBlock(900000);
    // No mode change: the message goes out on whatever the display shows.
    EXPECT_SHOW_EXIT(allocBlock(200000), 1, "^Can't allocate 200000 bytes\n$");
    EXPECT_SHOW_EXIT(allocBlock(2000000000), 1, "^Can't allocate 2000000000 bytes\n$");
    machine().setVideo(nullptr);
}

}  // namespace
