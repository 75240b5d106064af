// The credits pages pressed into the smoke, set with the data font.
#include <algorithm>

#include "generators/content.h"

namespace generators {
namespace {

#include "../../content/text.inc"

constexpr int kPages = 8;
constexpr int kPageRows = 38;
// Only rows 1..36 of a page reach the screen; a row of margin keeps the
// letters clear of the smoke's edge rows.
constexpr int kFirstShownRow = 1, kShownRows = 36;
constexpr int kWidth = 320, kMargin = 8;
constexpr int kLineGap = 3;
constexpr int kLargestName = 24, kSmallestName = 10;
constexpr uint8_t kHeadingValue = 200, kNameValue = 255;

// Rows of ink above and below the baseline, over every line given.
struct Extent {
    int above = 0, below = 0;
    int rows() const { return above + below; }
};

Extent inkExtent(const art::FontFace& face, const std::vector<std::string>& lines) {
    Extent e;
    art::FontFace::Glyph g;
    for (const std::string& line : lines)
        for (unsigned char c : line)
            if (face.glyph(c, g) && g.width > 0 && g.height > 0) {
                e.above = std::max(e.above, g.top);
                e.below = std::max(e.below, g.height - g.top);
            }
    return e;
}

int widest(const art::FontFace& face, const std::vector<std::string>& lines) {
    int w = 0;
    for (const std::string& line : lines) w = std::max(w, face.textWidth(line));
    return w;
}

}  // namespace

Picture credits(const Fonts& fonts, std::string& error) {
    Picture pic;
    pic.pixels = art::Canvas(kWidth, kPages * kPageRows, 0);
    for (int i = 0; i < 256; ++i) pic.palette.set(i, i, i, i);

    std::vector<std::string> headings, names;
    for (const auto& page : kCreditPages) {
        headings.push_back(page[0]);
        names.push_back(page[1]);
    }
    // The largest pair of sizes whose heading and name lines, measured by
    // their ink over every page, fit the shown rows and the width: every page
    // then has the same baselines.
    for (int nameSize = kLargestName; nameSize >= kSmallestName; --nameSize) {
        const int headSize = std::max(kSmallestName, nameSize * 5 / 8);
        auto head = art::FontFace::open(fonts.regular, headSize, error);
        auto name = art::FontFace::open(fonts.bold, nameSize, error);
        if (!head || !name) return pic;
        const Extent h = inkExtent(*head, headings), n = inkExtent(*name, names);
        const int block = h.rows() + kLineGap + n.rows();
        if (block > kShownRows || widest(*head, headings) > kWidth - 2 * kMargin ||
            widest(*name, names) > kWidth - 2 * kMargin)
            continue;
        const int headBaseline = kFirstShownRow + (kShownRows - block) / 2 + h.above;
        const int nameBaseline = headBaseline + h.below + kLineGap + n.above;
        for (int page = 0; page < kPages; ++page) {
            const int top = page * kPageRows;
            head->drawText(pic.pixels, kWidth / 2 - head->textWidth(headings[page]) / 2, top + headBaseline,
                           headings[page], 0, kHeadingValue);
            name->drawText(pic.pixels, kWidth / 2 - name->textWidth(names[page]) / 2, top + nameBaseline,
                           names[page], 0, kNameValue);
        }
        return pic;
    }
    error = "the credits do not fit their pages at any size";
    return pic;
}

}  // namespace generators
