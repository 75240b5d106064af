// Fuzz target: a font descriptor.  The input is parsed as the descriptor,
// its glyphs are checked against a fixed 256 x 64 page, and text (the
// input's own first bytes) is measured and drawn at the canvas edges.  No
// input may read or write outside a buffer.
//
// Run: font_fuzz -dict=fuzz/font_fuzz.dict [corpus dir]
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/pcx_image.h"
#include "assets/resource_pack.h"
#include "effects/bitmap_font.h"
#include "host/machine.h"

namespace {

constexpr int kPageWidth = 256;
constexpr int kPageHeight = 64;

// An 8-bit PCX as the loader reads it: values of 0xC0 and above go as runs of one.
std::vector<uint8_t> pagePicture() {
    std::vector<uint8_t> out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    out[8] = (kPageWidth - 1) & 0xFF;
    out[9] = (kPageWidth - 1) >> 8;
    out[10] = (kPageHeight - 1) & 0xFF;
    out[11] = (kPageHeight - 1) >> 8;
    out[65] = 1;
    out[66] = kPageWidth & 0xFF;
    out[67] = kPageWidth >> 8;
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            const uint8_t v = static_cast<uint8_t>(x * 7 + y * 13);
            if (v >= 0xC0) out.push_back(0xC1);
            out.push_back(v);
        }
    }
    out.push_back(0x0C);
    out.insert(out.end(), 768, 0x80);
    return out;
}

// velmorak.dat holding the page alone.
void writeArchive(const char* path) {
    const std::vector<uint8_t> page = pagePicture();
    std::vector<uint8_t> out = {1};
    char name[12];
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, "fpage.pcx", 9);
    for (char c : name) out.push_back(static_cast<uint8_t>(c + kPackNameKey));
    const uint32_t size = static_cast<uint32_t>(page.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    out.insert(out.end(), page.begin(), page.end());
    FILE* f = std::fopen(path, "wb");
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) std::abort();
    std::fclose(f);
}

// An emulated PC with a small memory pool and the archive open.  The
// archive is opened from a scratch directory, which is left again at once so
// that the fuzzer's relative corpus paths keep working.
struct Setup {
    Setup() : machine(config()) {
        machine.makeCurrent();
        const std::filesystem::path home = std::filesystem::current_path();
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("velmorak-font-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        writeArchive("velmorak.dat");
        ResourcePack::instance();  // keeps its handle open
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
    }
    ~Setup() { ResourcePack::destroy(); }
    static host::MachineConfig config() {
        host::MachineConfig c;
        c.extendedMemoryMB = 4;
        return c;
    }
    host::Machine machine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    BitmapFont font;
    char pageName[BitmapFont::kMaxPageName + 1];
    if (font.parseDescriptor(reinterpret_cast<const char*>(data), size, "fuzz.fnt", pageName)) return 0;
    if (font.attachPage(new PcxImage("fpage.pcx"))) return 0;

    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 48));
    std::vector<uint8_t> canvas(320 * 240, 0);
    const int width = font.textWidth(text.c_str());
    font.drawText(canvas.data(), 160 - (width >> 1), 210, text.c_str());
    font.drawText(canvas.data(), -300, -20, text.c_str());
    font.drawText(canvas.data(), 310, 230, text.c_str(), 239);
    return 0;
}
