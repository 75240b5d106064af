#include <cmath>
#include <numbers>

#include "effects/tunnel_tables.h"
#include "support/test_pc.h"

namespace {

class TunnelTablesTest : public testpc::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        tables.build();
    }
    TunnelTables tables;
};

struct TableCase {
    int a, b;
    int angle8, angle2, depth, radius;  // -1: not pinned down by this case
};

TEST_F(TunnelTablesTest, ValuesAtTheCentreAxesAndCorners) {
    const TableCase cases[] = {
        {0, 0, 0, 0, 255, 0},           // depth clamped to 65535
        {100, 0, 0, 0, 100, 100},
        {-100, 0, 255, 255, 100, 100},  // the correction falls just short of half a turn
        {0, 100, 255, 127, 48, 100},
        {0, -100, 1, 129, 48, 100},
        {160, 0, -1, -1, 62, -1},
        {0, 120, -1, -1, 40, -1},
        {-160, -120, -1, -1, -1, 200},
        {-256, -256, -1, -1, -1, 255},
        {255, 255, -1, -1, -1, 255},
        {-256, 255, -1, -1, -1, 255},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "(a, b) = (" << c.a << ", " << c.b << ")");
        const int32_t i = TunnelTables::index(c.a, c.b);
        if (c.angle8 >= 0) {
            EXPECT_EQ(tables.angle8Table[i], c.angle8);
        }
        if (c.angle2 >= 0) {
            EXPECT_EQ(tables.angle2Table[i], c.angle2);
        }
        if (c.depth >= 0) {
            EXPECT_EQ(tables.depthTable[i], c.depth);
        }
        if (c.radius >= 0) {
            EXPECT_EQ(tables.radiusTable[i], c.radius);
        }
    }
}

TEST_F(TunnelTablesTest, RadiusIsTheExactIntegerRootClampedTo255) {
    for (int b = -256; b < 256; ++b) {
        for (int a = -256; a < 256; ++a) {
            const int n = a * a + b * b;
            const int r = tables.radiusTable[TunnelTables::index(a, b)];
            if (n >= 65536) {
                ASSERT_EQ(r, 255) << a << ", " << b;
            } else {
                ASSERT_LE(r * r, n) << a << ", " << b;
                ASSERT_GT((r + 1) * (r + 1), n) << a << ", " << b;
            }
        }
    }
}

TEST(IntegerSqrt, ExactAroundEverySquareAndAtTheLimits) {
    for (uint32_t r = 0; r < 1200; ++r) {
        ASSERT_EQ(integerSqrt(r * r), r);
        if (r > 0) {
            ASSERT_EQ(integerSqrt(r * r - 1), r - 1);
        }
    }
    // Where a floating-point root rounds up.
    EXPECT_EQ(integerSqrt(4294836225u), 65535u);  // 65535^2
    EXPECT_EQ(integerSqrt(4294836224u), 65534u);
    EXPECT_EQ(integerSqrt(0xFFFFFFFFu), 65535u);
}

TEST_F(TunnelTablesTest, AnglesTurnOnceAroundTheCentre) {
    // Walking around a ring of radius 200 the eight-repeat angle advances
    // exactly eight times as fast as the two-repeat one, four times through
    // 256 for every one.
    int wraps8 = 0, wraps2 = 0;
    int last8 = tables.angle8Table[TunnelTables::index(200, 0)];
    int last2 = tables.angle2Table[TunnelTables::index(200, 0)];
    for (int step = 1; step <= 3600; ++step) {
        const double phi = step * 2.0 * std::numbers::pi / 3600.0;
        const int a = static_cast<int>(std::lround(200 * std::cos(phi)));
        const int b = static_cast<int>(std::lround(100 * std::sin(phi)));
        const int v8 = tables.angle8Table[TunnelTables::index(a, b)];
        const int v2 = tables.angle2Table[TunnelTables::index(a, b)];
        // Net wraps: a lattice point may step back across a wrap now and then.
        wraps8 += (v8 < last8 - 128) - (v8 > last8 + 128);
        wraps2 += (v2 < last2 - 128) - (v2 > last2 + 128);
        last8 = v8;
        last2 = v2;
    }
    EXPECT_EQ(wraps8, 8);
    EXPECT_EQ(wraps2, 2);
}

}  // namespace
