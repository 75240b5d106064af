/*
 * Loads a text font descriptor and its page picture from the archive, and draws strings with them.
 * The descriptor is read line by line: the info line, the common fields, the page name, a counted
 * list of char records that fills the glyph table, then a counted list of kerning pairs. The page
 * is checked so that every present glyph's rectangle, laid out with a 256-byte row stride, lies
 * inside the picture. textWidth and drawText move the pen the same way (8 for a space, xadvance,
 * kerning toward the next byte), so a measured width matches what is drawn.
 */
#include "effects/bitmap_font.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "assets/memory.h"
#include "assets/resource_pack.h"
#include "pc/pc.h"
#include "video/modex.h"

namespace {

// Walks the descriptor one line at a time through a 150-byte line buffer.
// The entry's end is the end of the descriptor.
class LineReader {
public:
    LineReader(const char* text, size_t size) : text_(text), size_(size) {}

    // false at the end of the text; `tooLong` when the line and its line feed
    // would not fit the buffer.
    bool next(char (&line)[BitmapFont::kLineBuffer], bool& tooLong) {
        tooLong = false;
        if (pos_ >= size_) return false;
        ++number_;
        size_t end = pos_;
        while (end < size_ && text_[end] != '\n') ++end;
        const size_t length = end - pos_;
        // A line of 148 characters fits in 149 bytes with its line feed; 149 characters is too
        // long. A too-long line leaves the position where it was.
        if (length + 1 > BitmapFont::kLineBuffer - 1) {
            tooLong = true;
            return true;
        }
        std::memcpy(line, text_ + pos_, length);
        line[length] = 0;
        // This skips the line feed; a last line without one leaves the position at the end of the
        // text.
        pos_ = end < size_ ? end + 1 : end;
        return true;
    }
    int number() const { return number_; }

private:
    const char* text_;
    size_t size_;
    size_t pos_ = 0;
    int number_ = 0;
};

[[noreturn]] void fail(const char* reason) {
    // Text mode comes first, so the message shows whatever mode the screen is in.
    setVideoMode(3);
    std::printf("%s\n", reason);
    pc::exit(255);
}

bool isGlyphCode(int code) { return code >= 0 && code < BitmapFont::kGlyphCount; }

int clampToInt(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int>(v);
}

}  // namespace

BitmapFont::BitmapFont() {
    glyphs = static_cast<Glyph*>(allocBlock(static_cast<int32_t>(kGlyphCount * sizeof(Glyph))));
    // Zeroing clears every present flag and kerning entry, so an unread code draws nothing.
    std::memset(glyphs, 0, kGlyphCount * sizeof(Glyph));
}

BitmapFont::BitmapFont(const char* descriptorName) : BitmapFont() {
    ResourcePack* pack = ResourcePack::instance();
    FILE* f = pack->open(descriptorName);
    const int32_t size = pack->entrySize(descriptorName);
    // A size of zero or less gives no text: every line reads as empty, and the parse fails with
    // the no-page message.
    std::vector<char> text(size > 0 ? static_cast<size_t>(size) : 0);
    const size_t got = text.empty() ? 0 : std::fread(text.data(), 1, text.size(), f);
    char pageName[kMaxPageName + 1];
    if (const char* reason = parseDescriptor(text.data(), got, descriptorName, pageName)) fail(reason);
    if (const char* reason = attachPage(new PcxImage(pageName))) fail(reason);
}

BitmapFont::~BitmapFont() {
    delete page;
    if (glyphs) freeBlock(glyphs);
}

const char* BitmapFont::parseDescriptor(const char* text, size_t size, const char* descriptorName,
                                        char pageName[kMaxPageName + 1]) {
    std::snprintf(name_, sizeof name_, "%s", descriptorName);
    pageName[0] = 0;
    LineReader reader(text, size);
    char line[kLineBuffer];
    bool tooLong = false;
    // A line that is not there reads as empty: nothing in it matches.
    auto nextLine = [&]() -> bool {
        line[0] = 0;
        return reader.next(line, tooLong) && !tooLong;
    };
    auto longLine = [&]() {
        std::snprintf(error_, sizeof error_, "Font %s: line %d is too long", name_, reader.number());
        return error_;
    };

    nextLine();  // the info line
    if (tooLong) return longLine();

    nextLine();
    if (tooLong) return longLine();
    // sscanf stops at the first text that does not match; fields before that point are kept, and
    // the others stay 0.
    std::sscanf(line,
                "common lineHeight=%d base=%*d scaleW=%d scaleH=%d pages=%d packed=%*d alphaChnl=%*d "
                "redChnl=%*d greenChnl=%*d blueChnl=%*d",
                &lineHeight, &scaleW, &scaleH, &pages);

    nextLine();
    if (tooLong) return longLine();
    // %s runs to white space and takes the closing quote along; cut there.
    char file[kLineBuffer] = {};
    // A width of 149 keeps the name and its terminator within 150 bytes; file="p.pcx" reads as
    // p.pcx" until the cut.
    std::sscanf(line, "page id=%*d file=\"%149s\"", file);
    if (char* quote = std::strchr(file, '"')) *quote = 0;
    if (std::strlen(file) > static_cast<size_t>(kMaxPageName)) {
        std::snprintf(error_, sizeof error_, "Font %s: page name %.20s... is too long", name_, file);
        return error_;
    }
    if (file[0] == 0) {
        std::snprintf(error_, sizeof error_, "Font %s names no page", name_);
        return error_;
    }
    std::memcpy(pageName, file, std::strlen(file) + 1);

    int count = 0;
    nextLine();
    if (tooLong) return longLine();
    // Without a matching count line, no char records are read.
    std::sscanf(line, "chars count=%d", &count);
    for (int i = 0; i < count; ++i) {
        if (!nextLine()) {
            if (tooLong) return longLine();
            break;  // the descriptor ends early
        }
        int id = 0;
        std::sscanf(line, "char id=%d", &id);
        // Codes outside 0..254, such as 255 or -1, are skipped.
        if (!isGlyphCode(id)) continue;  // no record for it
        Glyph& g = glyphs[id];
        std::sscanf(line,
                    "char id=%*d x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d page=%*d "
                    "chnl=%*d",
                    &g.x, &g.y, &g.width, &g.height, &g.xoffset, &g.yoffset, &g.xadvance);
        g.present = 1;
    }

    int kernings = 0;
    // A descriptor that ends after the char records leaves no kernings.
    if (nextLine()) std::sscanf(line, "kernings count=%d", &kernings);
    if (tooLong) return longLine();
    for (int i = 0; i < kernings; ++i) {
        if (!nextLine()) {
            if (tooLong) return longLine();
            break;
        }
        // The numbers stand at fixed columns of the line.
        const size_t length = std::strlen(line);
        int first = 0, second = 0, amount = 0;
        // For "kerning first=32  second=65  amount=-1", the numbers start at columns 14, 25 and
        // 36, giving 32, 65 and -1.
        if (length > 14) std::sscanf(line + 14, "%d", &first);
        if (length > 25) std::sscanf(line + 25, "%d", &second);
        if (length > 36) std::sscanf(line + 36, "%d", &amount);
        // The table holds 256 followers: byte 255 may follow though it has no glyph.
        if (isGlyphCode(first) && second >= 0 && second <= 255) glyphs[first].kerning[second] = amount;
    }
    return nullptr;
}

const char* BitmapFont::attachPage(PcxImage* picture) {
    // The old page is dropped first, so a rejected picture leaves the font with none.
    delete page;
    page = nullptr;
    const int64_t pagePixels = static_cast<int64_t>(picture->width) * picture->height;
    for (int code = 0; code < kGlyphCount; ++code) {
        const Glyph& g = glyphs[code];
        if (!g.present) continue;
        if (g.width <= 0 || g.height <= 0) continue;  // the drawing loops run no times
        // The glyph reads 256 * (y + j) + x + k: its first and last bytes must
        // lie in the picture.  A row running past column 255 reads into the
        // next page row, which is still the page.
        const int64_t x = g.x, y = g.y;
        const int64_t firstByte = kPageStride * y + x;
        // Example: x 250, y 10, width 10, height 8 spans bytes 2810 to 4611, inside a 320 by 200
        // picture of 64000 bytes.
        const int64_t lastByte = kPageStride * (y + g.height - 1) + x + g.width - 1;
        if (firstByte < 0 || lastByte >= pagePixels) {
            std::snprintf(error_, sizeof error_, "Font %s: glyph %d lies outside its page", name_, code);
            delete picture;
            return error_;
        }
    }
    page = picture;
    return nullptr;
}

int BitmapFont::textWidth(const char* text) const {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int64_t width = 0;
    for (; *s; ++s) {
        if (*s == ' ') {
            width += kSpaceAdvance;
        } else if (isGlyphCode(*s) && glyphs[*s].present) {
            const Glyph& g = glyphs[*s];
            width += g.xadvance;
            // The next byte's kerning is added even when that byte is a space or a code with no
            // glyph.
            if (s[1]) width += g.kerning[s[1]];
        }
    }
    // The sum is kept in 64 bits and clamped to the int range.
    return clampToInt(width);
}

void BitmapFont::drawText(uint8_t* canvas, int x, int y, const char* text, int canvasRows) const {
    const auto* s = reinterpret_cast<const uint8_t*>(text);
    int64_t pen = 0;
    for (; *s; ++s) {
        if (*s == ' ') {
            pen += kSpaceAdvance;
            continue;
        }
        if (!isGlyphCode(*s) || !glyphs[*s].present) continue;
        const Glyph& g = glyphs[*s];
        if (page && g.width > 0 && g.height > 0) {
            // Clip the glyph's rectangle to the canvas, then blend by maximum.
            const int64_t top = static_cast<int64_t>(y) + g.yoffset;
            const int64_t left = static_cast<int64_t>(x) + pen;
            // Example: top 237 with height 10 on 240 rows draws glyph rows 0 to 2; left -3 starts
            // at the glyph's fourth column.
            const int64_t j0 = top < 0 ? -top : 0;
            const int64_t j1 = std::min<int64_t>(g.height, canvasRows - top);
            const int64_t k0 = left < 0 ? -left : 0;
            const int64_t k1 = std::min<int64_t>(g.width, kCanvasWidth - left);
            for (int64_t j = j0; j < j1; ++j) {
                const uint8_t* src = page->pixels + kPageStride * (g.y + j) + g.x + k0;
                uint8_t* dst = canvas + kCanvasWidth * (top + j) + left + k0;
                for (int64_t k = 0; k < k1 - k0; ++k)
                    if (src[k] > dst[k]) dst[k] = src[k];
            }
        }
        // The pen moves even when there is no page to draw from, matching textWidth.
        pen += g.xadvance;
        if (s[1]) pen += g.kerning[s[1]];
    }
}
