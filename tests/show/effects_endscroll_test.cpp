#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effects/effect_endscroll.h"
#include "support/scenes2_fixture.h"
#include "support/test_pc.h"

namespace {

// K is 40 rows tall and starts 3 rows above the line: the scroller must keep
// it within rows 210-238.
const std::string kTallK = "char id=75   x=88    y=20    width=6     height=40    xoffset=0     yoffset=-3    "
                           "xadvance=7     page=0  chnl=15";

// Each test gets a freshly entered effect whose font archive is written before the effect is
// built.
class EndScrollTest : public testpc::PcTest {
protected:
    void SetUp() override {
        PcTest::SetUp();
        // writeArchive must follow every addEntry, because the effect loads these two entries when
        // it is built and entered.
        addEntry("futura.fnt", scenes2::bytesOf(scenes2::fontDescriptor("futpage.pcx", {}, {kTallK})));
        addEntry("futpage.pcx", scenes2::fontPage());
        writeArchive();
        scroll = std::make_unique<EffectEndScroll>();
        // Filling all 320 * 240 bytes with a nonzero value makes any byte that enter misses show
        // up in the first fixture test.
        std::memset(scroll->canvas, 0x5A, 320 * 240);  // enter must clear it
        scroll->enter();
    }
    void TearDown() override {
        scroll.reset();
        PcTest::TearDown();
    }
    // calls is kept across invocations, so the ticks keep rising 0, 3, 6, ... for the whole test.
    void renderCalls(int n) {
        // The tick count plays no part; give it something that moves.
        for (int i = 0; i < n; ++i) scroll->render(calls++ * 3);
    }
    // The canvas is row-major with 320 bytes per row.
    uint8_t canvasAt(int x, int y) const { return scroll->canvas[320 * y + x]; }
    bool rowBlank(int y) const {
        return std::all_of(scroll->canvas + 320 * y, scroll->canvas + 320 * (y + 1), [](uint8_t v) { return v == 0; });
    }

    std::unique_ptr<EffectEndScroll> scroll;
    int calls = 0;
};

// Checks the static text table: its width limit, its character range, which lines are empty, and
// the letter case of particular lines.
TEST(ScrollText, FollowsTheLayout) {
    const auto& text = EffectEndScroll::scrollText;
    // Lines with text; every other line is empty.
    std::set<int> written = {1, 2, 4, 6, 7, 10, 11, 13, 16, 19, 20, 23, 24, 27, 28, 31, 32, 33, 34, 37, 38,
                             42, 45, 46, 50, 51, 52, 53, 57, 58, 62, 63, 64, 68, 69, 71, 72, 77, 80, 81, 84,
                             92, 93, 123, 124};
    // The 45 listed lines plus the 24 from these four ranges make 69 written lines, so the count
    // of 62 empty lines below ties kLineCount to 131.
    for (int i = 86; i <= 89; ++i) written.insert(i);
    for (int i = 95; i <= 102; ++i) written.insert(i);
    for (int i = 106; i <= 109; ++i) written.insert(i);
    for (int i = 111; i <= 118; ++i) written.insert(i);
    int empty = 0;
    for (int i = 0; i < EffectEndScroll::kLineCount; ++i) {
        const std::string line = text[i];
        SCOPED_TRACE(testing::Message() << "line " << i << " \"" << line << "\"");
        // At most 28 characters, and only codes 32 to 122.
        EXPECT_LE(line.size(), 28u);
        for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c <= 122);
        EXPECT_EQ(line.empty(), written.count(i) == 0);
        empty += line.empty();
    }
    EXPECT_EQ(empty, 62);
    EXPECT_STREQ(text[1], "SKORVINA");
    EXPECT_STREQ(text[4], "V E L M O R A K");
    EXPECT_STREQ(text[7], "TIDEMARK 2022");
    EXPECT_STREQ(text[123], "SKORVINA");

    // upper and lower reject only the opposite case, so digits, spaces and punctuation pass both.
    auto upper = [](const std::string& s) { return std::none_of(s.begin(), s.end(), ::islower); };
    auto lower = [](const std::string& s) { return std::none_of(s.begin(), s.end(), ::isupper); };
    // Letters with spaces between them: no two non-spaces side by side.
    auto spaced = [](const std::string& s) {
        for (size_t k = 1; k < s.size(); ++k)
            if (s[k] != ' ' && s[k - 1] != ' ') return false;
        return true;
    };
    // Pairs a set of line numbers with a predicate, plus a label for the failure message.
    struct Rule {
        std::vector<int> lines;
        std::function<bool(const std::string&)> holds;
        const char* what;
    };
    const Rule rules[] = {
        {{2, 6, 16, 20, 24, 28, 34, 38}, lower, "lower case"},
        {{19, 23, 27, 31, 32, 33, 37, 124}, upper, "upper case"},
        {{86, 87, 88, 89, 95, 96, 97, 98, 99, 100, 101, 102, 111, 112, 113, 114, 115, 116, 117, 118}, lower,
         "lower-case handle"},
        {{10, 11}, [&](const std::string& s) { return upper(s) && spaced(s); }, "spaced upper-case phrase"},
        {{13}, [](const std::string& s) { return s.size() == 7 && std::isdigit(s[0]) && s[1] == ' ' && std::isdigit(s[6]); },
         "spaced year"},
        {{124}, [](const std::string& s) { return std::count(s.begin(), s.end(), ' ') == 1; }, "two words"},
    };
    for (const Rule& r : rules)
        for (int i : r.lines) EXPECT_TRUE(r.holds(text[i])) << "line " << i << " should be " << r.what;
}

// Entry i of the grey ramp holds i / 4 in every channel; for example, entry 255 gives 63 and entry
// 3 gives 0.
TEST_F(EndScrollTest, EnterSetsGreysAndRestartsTheText) {
    EXPECT_TRUE(std::all_of(scroll->canvas, scroll->canvas + 320 * 240, [](uint8_t v) { return v == 0; }));
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(scroll->palette.bytes[3 * i + c], i / 4) << i;
    EXPECT_TRUE(scroll->paletteDirty);
    EXPECT_EQ(scroll->lineTimer, 0);
    EXPECT_EQ(scroll->lineIndex, 0);
    EXPECT_EQ(scroll->lineCount, 131);
    EXPECT_STREQ(scroll->name(), "endscroll");

    // A second entry starts over from line 0.
    renderCalls(45);
    // Re-entering after 45 calls must reset the line index and timer and clear the canvas again.
    scroll->enter();
    EXPECT_EQ(scroll->lineIndex, 0);
    EXPECT_EQ(scroll->lineTimer, 0);
    EXPECT_TRUE(std::all_of(scroll->canvas, scroll->canvas + 320 * 240, [](uint8_t v) { return v == 0; }));
}

// A single call leaves every plane of the frame black, and through call 20 nothing at all is
// drawn.
TEST_F(EndScrollTest, FirstFrameIsBlackAndLine1ArrivesWithThe21stCall) {
    renderCalls(1);
    for (const auto& plane : scroll->frame.planes)
        ASSERT_TRUE(std::all_of(std::begin(plane), std::end(plane), [](uint8_t v) { return v == 0; }));
    renderCalls(19);
    for (int y = 0; y < 240; ++y) ASSERT_TRUE(rowBlank(y)) << "row " << y;

    renderCalls(1);  // the 21st call draws "SKORVINA" centred on row 210
    const int width = scroll->font->textWidth("SKORVINA");
    ASSERT_EQ(width, 56);
    // With a width of 56, left is 160 - 28 = 132.
    const int left = 160 - width / 2;
    // The S is compared over 10 rows by 6 columns, starting at row 212, against its cell in the
    // font page.
    for (int j = 0; j < 10; ++j)
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(canvasAt(left + k, 212 + j),
                      scenes2::fontPagePixel(scenes2::glyphCellX('S') + k, scenes2::glyphCellY('S') + j))
                << j << " " << k;
    // The tall K is cut to rows 210-238: nothing above, nothing in row 239.
    EXPECT_TRUE(rowBlank(209));
    EXPECT_TRUE(rowBlank(239));
    // Column left + 7 falls in the tall K, which must reach both row 210 and row 238, the last row
    // it may use.
    EXPECT_NE(canvasAt(left + 7, 210), 0);
    EXPECT_EQ(canvasAt(left + 7, 238), 255);
}

// A drawn line moves up one canvas row per call, and the frame shows only the band of rows 30 to
// 209.
TEST_F(EndScrollTest, LinesRiseOneRowPerCallIntoTheBand) {
    renderCalls(21);
    const int left = 160 - scroll->font->textWidth("SKORVINA") / 2;
    renderCalls(12);  // shown: the canvas after 11 more rises
    for (int k = 0; k < 6; ++k) {
        const uint8_t top = scenes2::fontPagePixel(scenes2::glyphCellX('S') + k, scenes2::glyphCellY('S'));
        // The top row of the S starts at 212, so 11 rises put it on row 201, and row 200 above it
        // stays empty.
        EXPECT_EQ(scroll->frame.at(left + k, 212 - 11), top) << k;
        EXPECT_EQ(scroll->frame.at(left + k, 212 - 12), 0) << k;
    }
    // Nothing is shown outside the band, whatever the canvas holds there.
    for (int x = 0; x < 320; ++x) {
        // Rows 29 and 210 lie just outside the band.
        EXPECT_EQ(scroll->frame.at(x, 29), 0);
        EXPECT_EQ(scroll->frame.at(x, 210), 0);
    }
}

// Markers on row 100 in columns 40 and 279 rise 5 rows in 5 calls, while those in columns 0, 39,
// 280 and 319 stay where they were.
TEST_F(EndScrollTest, OnlyColumns40To279Scroll) {
    for (int x : {0, 39, 40, 279, 280, 319}) scroll->canvas[320 * 100 + x] = 200;
    renderCalls(5);
    for (int x : {0, 39, 280, 319}) {
        EXPECT_EQ(canvasAt(x, 100), 200) << x;
        EXPECT_EQ(canvasAt(x, 95), 0) << x;
    }
    for (int x : {40, 279}) {
        EXPECT_EQ(canvasAt(x, 100), 0) << x;
        EXPECT_EQ(canvasAt(x, 95), 200) << x;
    }
}

TEST_F(EndScrollTest, AfterLine130TheTextStartsAgainAtLine0) {
    renderCalls(21);
    std::vector<uint8_t> firstPass(scroll->canvas + 320 * 200, scroll->canvas + 320 * 240);
    renderCalls(20 * 130 - 20);  // through call 2601, which draws line 130
    EXPECT_EQ(scroll->lineIndex, 0);
    renderCalls(20);  // call 2621 draws line 0, which is empty
    EXPECT_EQ(scroll->lineIndex, 1);
    renderCalls(20);  // call 2641 draws line 1 again
    EXPECT_EQ(scroll->lineIndex, 2);
    EXPECT_TRUE(std::equal(firstPass.begin(), firstPass.end(), scroll->canvas + 320 * 200));
}

}  // namespace
