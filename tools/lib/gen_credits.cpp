// The credits pages pressed into the smoke, set with the data font.
#include "content.h"

namespace content {
namespace {

#include "../content/text.inc"

}  // namespace

Picture credits(const Fonts& fonts, std::string& error) {
    Picture pic;
    pic.pixels = gen::Canvas(320, 8 * 38, 0);
    for (int i = 0; i < 256; ++i) pic.palette.set(i, i, i, i);
    auto head = FontFace::open(fonts.regular, 13, error);
    auto name = FontFace::open(fonts.bold, 19, error);
    if (!head || !name) return pic;
    // Rows 1..36 of each page are shown; the heading's baseline at 13, the
    // name's at 31 keep every letter inside them.
    for (int page = 0; page < 8; ++page) {
        const int top = page * 38;
        const std::string h = kCreditPages[page][0], n = kCreditPages[page][1];
        head->drawText(pic.pixels, 160 - head->textWidth(h) / 2, top + 13, h, 0, 200);
        name->drawText(pic.pixels, 160 - name->textWidth(n) / 2, top + 31, n, 0, 255);
    }
    return pic;
}

}  // namespace content
