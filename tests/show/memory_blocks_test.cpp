// allocBlock / freeBlock over the emulated DPMI host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "assets/memory.h"
#include "host/machine/machine.h"
#include "pc/pc.h"

namespace {

// The registers of one DPMI request, as the filter records it.
struct Call {
    uint16_t ax, bx, cx, si, di;
};

class MemoryBlocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.makeCurrent();
        // Every DPMI request is recorded; while `refusals_` is positive, an 0x0501 request is
        // answered here with carry set and AX 0x8013, and returning true keeps the host from
        // granting it. Returning false passes the request on to the host.
        machine_.setDpmiFilter([this](pc::DpmiRegs& r) {
            calls_.push_back({r.ax, r.bx, r.cx, r.si, r.di});
            if (r.ax == 0x0501 && refusals_ > 0) {
                --refusals_;
                r.carry = true;
                r.ax = 0x8013;
                return true;
            }
            return false;
        });
    }
    host::Machine machine_;
    std::vector<Call> calls_;
    int refusals_ = 0;
};

TEST_F(MemoryBlocksTest, SizeGoesOutAsBxCxAndTheAddressComesBack) {
    // 109016 is 0x0001A9D8, so the size goes out with the high word 0x0001 in BX and the low word
    // 0xA9D8 in CX.
    void* p = allocBlock(109016);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].ax, 0x0501);
    EXPECT_EQ(calls_[0].bx, 0x0001);
    EXPECT_EQ(calls_[0].cx, 0xA9D8);
    ASSERT_NE(p, nullptr);
    // The returned pointer maps back to itself through its linear address.
    EXPECT_EQ(pc::linear(pc::linearAddress(p)), p);
    EXPECT_GE(machine_.extendedBytesInUse(), 109016u);
    // Usable for its whole size, and distinct from the next block.
    static_cast<uint8_t*>(p)[109015] = 1;
    void* q = allocBlock(16);
    EXPECT_GE(static_cast<uint8_t*>(q), static_cast<uint8_t*>(p) + 109016);
}

TEST_F(MemoryBlocksTest, ARefusedFirstAttemptIsRetriedAndCountedOnce) {
    const uint32_t total = allocatedBytes();
    // One refusal means a second 0x0501 call follows; the running total grows by 5000 once, not
    // per attempt.
    refusals_ = 1;
    void* p = allocBlock(5000);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(calls_.size(), 2u);
    EXPECT_EQ(allocatedBytes(), total + 5000);
}

TEST_F(MemoryBlocksTest, FreeReturnsTheBlockByItsHandleAndReportsARefusal) {
    void* p = allocBlock(8192);
    const uint32_t inUse = machine_.extendedBytesInUse();
    freeBlock(p);
    // The free is the last request recorded, made with 0x0502.
    ASSERT_EQ(calls_.back().ax, 0x0502);
    EXPECT_EQ(machine_.extendedBytesInUse(), inUse - 8192);
    testing::internal::CaptureStdout();
    freeBlock(p);  // no longer a block: the host refuses
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error freeing memory\n");
}

TEST(MemoryBlocksDeathTest, TwoRefusalsPrintTheSizeAndExitOne) {
    // The child runs this test alone, so no earlier test can change how it ends.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    host::MachineConfig config;
    config.extendedMemoryMB = 1;  // a tiny pool
    EXPECT_EXIT(
        {
            host::Machine machine(config);
            machine.makeCurrent();
            int attempts = 0;
            machine.setDpmiFilter([&](pc::DpmiRegs& r) {
                // Returning false lets the 1 MB pool refuse 1,100,000 bytes on both attempts, so
                // two attempt lines come before the exit message.
                if (r.ax == 0x0501) std::fprintf(stderr, "attempt %d\n", ++attempts);
                return false;
            });
            std::fflush(stdout);
            ::dup2(2, 1);  // the message goes to stdout; let the test see it
            allocBlock(1'100'000);
        },
        ::testing::ExitedWithCode(1), "attempt 1\nattempt 2\nCan't allocate 1100000 bytes\n");
}

}  // namespace
