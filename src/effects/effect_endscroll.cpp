/*
 * Scrolls the end credits upward through a 320 x 240 byte canvas. Each render first shows canvas
 * rows 30 to 209, then moves the rows below row 29 up by one within columns 40 to 279, and every
 * kLineInterval calls draws the next scrollText line, centred, under the shown band so it rises
 * into view. enter must run before the first render: it clears the canvas, sets a grey palette and
 * restarts the text.
 */
#include "effects/effect_endscroll.h"

#include <cstring>

#include "assets/memory.h"

namespace {
constexpr int kCanvasBytes = 320 * 240;
constexpr int kScrollTop = 29;     // first row that takes the row below it
// Exclusive bound: the loop copies row j + 1 into row j for j up to 238, so row 239 is read but
// never written.
constexpr int kScrollEnd = 239;    // the rows up to 238 do
// A centred line no wider than 240 pixels fits in these columns; any pixels outside them stay in
// rows 210 to 238, which are never shown.
constexpr int kScrollLeft = 40;    // columns 40..279 move; the sides stay
constexpr int kScrollWidth = 240;
}  // namespace

// clang-format off
const char* const EffectEndScroll::scrollText[kLineCount] = {
    "",
    "SKORVINA",
    "presents",
    "",
    "V E L M O R A K",
    "",
    "released at",
    "TIDEMARK 2022",
    "",
    "",
    "T H A N K S",
    "F O R  W A T C H I N G",
    "",
    "2 0 2 2",
    "",
    "",
    "credits",
    "",
    "",
    "HALLA",                          // 19
    "code",
    "",
    "",
    "RUSKO",                          // 23
    "music",
    "",
    "",
    "TUISKU",                         // 27
    "graphics",
    "",
    "",
    "KAAMOS",                         // 31
    "VIIMA",
    "SUMU",
    "dancers and textures",
    "",
    "",
    "KAJO",                           // 37
    "font and support",
    "",
    "",
    "",
    "Thank you for watching.",        // 42
    "",
    "",
    "This show was made for the",     // 45
    "big screen at Tidemark.",
    "",
    "",
    "",
    "Every picture, every note",      // 50
    "and every letter here was",
    "made by our own tools, from",
    "nothing but code and time.",
    "",
    "",
    "",
    "The music runs the pictures:",   // 57
    "each row is a tick of sync.",
    "",
    "",
    "",
    "We wrote it for a machine",      // 62
    "that few still own, and ran",
    "it on the ones we have.",
    "",
    "",
    "",
    "Greetings to everyone who",      // 68
    "keeps the old ways alive.",
    "",
    "Stay warm through the long",     // 71
    "nights of the north.",
    "",
    "",
    "",
    "",
    "See you at the next party!",     // 77
    "",
    "",
    "Now sit back and listen to",     // 80
    "the end tune. Esc to leave.",
    "",
    "",
    "the active ones",                // 84
    "",
    "halla",                          // 86
    "rusko",
    "tuisku",
    "kajo",
    "",
    "",
    "and the less active members",    // 92
    "with friends of the group",
    "",
    "kaamos",                         // 95
    "viima",
    "sumu",
    "routa",
    "hanki",
    "nietos",
    "kide",
    "lumi",
    "",
    "",
    "",
    "and thanks to the friends",      // 106
    "who helped with this one",
    "and with all of our earlier",
    "productions over the years",
    "",
    "tuuli",                          // 111
    "kuura",
    "usva",
    "jaa",
    "virta",
    "louhi",
    "aalto",
    "paju",
    "",
    "",
    "",
    "",
    "SKORVINA",                       // 123
    "THE END",
    "",
    "",
    "",
    "",
    "",
    "",
};
// clang-format on

EffectEndScroll::EffectEndScroll() {
    font = std::make_unique<BitmapFont>("futura.fnt");
    canvas = static_cast<uint8_t*>(allocBlock(kCanvasBytes));
}

EffectEndScroll::~EffectEndScroll() {
    if (canvas) freeBlock(canvas);
}

const char* EffectEndScroll::name() { return "endscroll"; }

void EffectEndScroll::enter() {
    std::memset(canvas, 0, kCanvasBytes);
    // Grey ramp in the 6-bit range: entry i gets i / 4 on every channel, so entry 255 gets 63 and
    // entries 0 to 3 are black.
    for (int i = 0; i < 256; ++i)
        palette.bytes[3 * i] = palette.bytes[3 * i + 1] = palette.bytes[3 * i + 2] = static_cast<uint8_t>(i / 4);
    // Zero makes the first render's decrement give -1, so the first line is drawn on the first
    // call rather than after 20.
    lineTimer = 0;
    lineIndex = 0;
    lineCount = kLineCount;
    paletteDirty = true;
}

// The frame shows the canvas as the last call left it. The upward copy runs from the top row down,
// so each source row is read before the next step overwrites it; a bottom-up order would smear one
// row down the strip.
void EffectEndScroll::render(int32_t /*ticks: the scroll moves per call*/) {
    // Show the canvas as the previous call left it.
    for (int y = 30; y < 210; ++y) {
        // Planar split: pixel x = 4k + p of a row goes to byte k of plane p, and each plane holds
        // 80 bytes per row.
        const uint8_t* src = canvas + 320 * y;
        for (int k = 0; k < 80; ++k)
            for (int p = 0; p < 4; ++p) frame.planes[p][80 * y + k] = src[4 * k + p];
    }

    // Rise by one row; the hidden strip below the band moves up with it.
    for (int j = kScrollTop; j < kScrollEnd; ++j)
        std::memcpy(canvas + 320 * j + kScrollLeft, canvas + 320 * (j + 1) + kScrollLeft, kScrollWidth);

    if (--lineTimer > 0) return;
    lineTimer = kLineInterval;
    const char* line = scrollText[lineIndex];
    const int width = font->textWidth(line);
    // Drawn into rows 210..238 only: row 239 never scrolls away.
    font->drawText(canvas + 320 * kTextRow, 160 - (width >> 1), 0, line, kTextRows);
    if (++lineIndex >= lineCount) lineIndex = 0;
}
