// The font descriptor on any bytes: it is parsed or refused, its glyphs are
// checked against a fixed 256 x 64 page, and text (the input's own first
// bytes) is measured and drawn at the canvas edges.  No read or write leaves
// a buffer, and every block is given back.
//
// The keyword dictionary helps: font_fuzz -dict=fuzz/font_fuzz.dict CORPUS
#include <algorithm>
#include <string>
#include <vector>

#include "effects/bitmap_font.h"
#include "fuzz_input.h"
#include "formats/pcx_writer.h"

namespace {

// The page as a PCX file, made once.
const std::vector<uint8_t>& pageFile() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> shown(256 * 64);
        for (size_t i = 0; i < shown.size(); ++i) shown[i] = static_cast<uint8_t>(i * 7 + (i >> 8) * 13);
        std::vector<uint8_t> palette(768, 0x80);
        return formats::encodePcx(256, 64, shown.data(), palette.data());
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Machine& m = fuzz::machine();
    const uint32_t inUse = m.extendedBytesInUse();
    {
        BitmapFont font;
        char pageName[BitmapFont::kMaxPageName + 1];
        if (!font.parseDescriptor(reinterpret_cast<const char*>(data), size, "fuzz.fnt", pageName)) {
            fuzz::check(pageName[0] != 0 && std::char_traits<char>::length(pageName) <= BitmapFont::kMaxPageName);
            auto* page = new PcxImage();
            FILE* f = fuzz::openInput(pageFile().data(), pageFile().size());
            fuzz::check(page->decode(f, static_cast<int64_t>(pageFile().size())) == nullptr);
            std::fclose(f);
            if (!font.attachPage(page)) {
                const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 48));
                std::vector<uint8_t> canvas(320 * 240, 0);
                const int width = font.textWidth(text.c_str());
                font.drawText(canvas.data(), 160 - (width >> 1), 210, text.c_str());
                font.drawText(canvas.data(), -300, -20, text.c_str());
                font.drawText(canvas.data(), 310, 230, text.c_str(), 239);
            } else {
                fuzz::check(font.page == nullptr);
            }
        }
    }
    fuzz::check(m.extendedBytesInUse() == inUse);
    return 0;
}
