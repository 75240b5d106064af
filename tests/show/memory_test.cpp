// Memory blocks from the DPMI host: sizes passed in BX:CX, the running total,
// the second attempt after a refusal, the refusal that ends the program, and
// frees the host refuses.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/memory.h"
#include "pc/pc.h"
#include "support/show_exit.h"
#include "support/test_pc.h"

namespace {

struct Call {
    uint16_t ax, bx, cx, si, di;
};

// A 1 MB pool; every DPMI call is recorded, and the first `refusals_` grants
// are refused as the host does when it is out of memory.
class MemoryTest : public testpc::PcTest {
protected:
    MemoryTest() : PcTest(smallMachine()) {}
    static host::MachineConfig smallMachine() {
        host::MachineConfig c;
        c.extendedMemoryMB = 1;
        return c;
    }
    void SetUp() override {
        PcTest::SetUp();
        machine().setDpmiFilter([this](pc::DpmiRegs& r) {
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
    std::vector<Call> calls_;
    int refusals_ = 0;
};

TEST_F(MemoryTest, SizesGoOutAsBxCxAndBlocksAreWholeAndApart) {
    const struct {
        int32_t size;
        uint16_t bx, cx;
        uint32_t pages;  // the host grants whole 4 KB pages
    } cases[] = {
        {109016, 0x0001, 0xA9D8, 27},
        {100, 0x0000, 0x0064, 1},
        {65536, 0x0001, 0x0000, 16},
        {4097, 0x0000, 0x1001, 2},
    };
    const uint32_t total = allocatedBytes();
    const uint32_t startInUse = machine().extendedBytesInUse();
    uint32_t sum = 0;
    std::vector<std::pair<uint8_t*, int32_t>> blocks;
    for (const auto& c : cases) {
        const uint32_t inUse = machine().extendedBytesInUse();
        calls_.clear();
        uint8_t* p = static_cast<uint8_t*>(allocBlock(c.size));
        ASSERT_EQ(calls_.size(), 1u) << c.size;
        EXPECT_EQ(calls_[0].ax, 0x0501) << c.size;
        EXPECT_EQ(calls_[0].bx, c.bx) << c.size;
        EXPECT_EQ(calls_[0].cx, c.cx) << c.size;
        EXPECT_EQ(pc::linear(pc::linearAddress(p)), p) << c.size;
        EXPECT_EQ(machine().extendedBytesInUse() - inUse, c.pages * 4096) << c.size;
        std::memset(p, static_cast<int>(blocks.size() + 1), static_cast<size_t>(c.size));
        blocks.emplace_back(p, c.size);
        sum += static_cast<uint32_t>(c.size);
    }
    EXPECT_EQ(allocatedBytes() - total, sum);
    // Each block kept its own fill to its last byte: none overlaps another.
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].first[0], i + 1);
        EXPECT_EQ(blocks[i].first[blocks[i].second - 1], i + 1);
    }
    for (const auto& b : blocks) freeBlock(b.first);
    EXPECT_EQ(machine().extendedBytesInUse(), startInUse);
    EXPECT_EQ(allocatedBytes() - total, sum);  // the total only grows
}

TEST_F(MemoryTest, AFreedBlockIsGrantedAgain) {
    void* a = allocBlock(4096);
    freeBlock(a);
    EXPECT_EQ(allocBlock(4096), a);
}

TEST_F(MemoryTest, ARefusedFirstAttemptIsRetriedAndCountedOnce) {
    const uint32_t total = allocatedBytes();
    refusals_ = 1;
    void* p = allocBlock(5000);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(calls_.size(), 2u);
    EXPECT_EQ(allocatedBytes(), total + 5000);
}

TEST_F(MemoryTest, AFreeReturnsItsPagesAndARefusedFreeIsReportedAndTheProgramGoesOn) {
    void* p = allocBlock(8192);
    const uint32_t inUse = machine().extendedBytesInUse();
    freeBlock(p);
    ASSERT_EQ(calls_.back().ax, 0x0502);
    EXPECT_EQ(machine().extendedBytesInUse(), inUse - 8192);

    int local = 0;
    const struct {
        const char* what;
        void* address;
    } refused[] = {{"freed twice", p}, {"never granted", &local}};
    for (const auto& c : refused) {
        ::testing::internal::CaptureStdout();
        freeBlock(c.address);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error freeing memory\n") << c.what;
    }
    EXPECT_NE(allocBlock(64), nullptr);
}

// The video device logs every mode set, so a mode change shows in the output.
class MemoryDeathTest : public MemoryTest {
protected:
    void SetUp() override {
        MemoryTest::SetUp();
        machine().setVideo(&video_);
    }
    void TearDown() override {
        machine().setVideo(nullptr);
        MemoryTest::TearDown();
    }
    testpc::ModeLog video_;
};

// Two refused attempts print the size and end the program with 1, with no
// mode change: the message goes out on whatever the display shows.
TEST_F(MemoryDeathTest, TwoRefusalsPrintTheSizeAndExitOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int32_t before;  // granted first, 0 for none
        int32_t request;
        const char* message;
    } cases[] = {
        {0, 1'100'000, "^attempt 1\nattempt 2\nCan't allocate 1100000 bytes\n$"},
        {900'000, 200'000, "^attempt 1\nattempt 2\nCan't allocate 200000 bytes\n$"},
        {0, 2'000'000'000, "^attempt 1\nattempt 2\nCan't allocate 2000000000 bytes\n$"},
    };
    for (const auto& c : cases) {
        void* held = c.before ? allocBlock(c.before) : nullptr;
        EXPECT_SHOW_EXIT(
            {
                int attempts = 0;
                machine().setDpmiFilter([&](pc::DpmiRegs& r) {
                    if (r.ax == 0x0501) std::fprintf(stderr, "attempt %d\n", ++attempts);
                    return false;
                });
                allocBlock(c.request);
            },
            1, c.message);
        if (held) freeBlock(held);
    }
}

}  // namespace
