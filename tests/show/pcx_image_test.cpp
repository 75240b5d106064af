// The PCX loader: runs, mirrored indices and palette, line padding, pictures
// cut short or claiming sizes their data can't hold, and the writer's files.
#include <cstdio>
#include <string>
#include <vector>

#include "assets/memory.h"
#include "assets/pcx_image.h"
#include "support/show_exit.h"
#include "support/test_pc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A PCX file as the loader reads it: 128-byte header with Xmax, Ymax and bytes
// per line, the encoded data as given, the marker, then the 256 triples in
// file order.
Bytes rawPcx(int xmax, int ymax, int bytesPerLine, const Bytes& data, const Bytes& fileRgb = Bytes(768, 0)) {
    Bytes out(128, 0);
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = 8;
    out[8] = static_cast<uint8_t>(xmax);
    out[9] = static_cast<uint8_t>(xmax >> 8);
    out[10] = static_cast<uint8_t>(ymax);
    out[11] = static_cast<uint8_t>(ymax >> 8);
    out[65] = 1;
    out[66] = static_cast<uint8_t>(bytesPerLine);
    out[67] = static_cast<uint8_t>(bytesPerLine >> 8);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(12);
    out.insert(out.end(), fileRgb.begin(), fileRgb.end());
    return out;
}

Bytes pixelsOf(const PcxImage& image) {
    return Bytes(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height);
}

class PcxImageTest : public testpc::PcTest {};

struct DecodeCase {
    const char* what;
    int xmax, ymax, bytesPerLine;
    Bytes data;
    Bytes pixels;  // as stored: 255 - file value
};

TEST_F(PcxImageTest, RunsAreDecodedMirrored) {
    const std::vector<DecodeCase> cases = {
        {"run byte C3 then 10", 2, 0, 3, {0xC3, 0x10}, {0xEF, 0xEF, 0xEF}},
        {"file 0 and 255", 1, 0, 2, {0x00, 0xC1, 0xFF}, {0xFF, 0x00}},
        {"literal below C0", 2, 0, 3, {0xBF, 0x3F, 0x80}, {0x40, 0xC0, 0x7F}},
        {"C0 writes nothing and eats its value", 1, 0, 2, {0xC0, 0x55, 0x01, 0x02}, {0xFE, 0xFD}},
        {"run of 63", 62, 0, 63, {0xFF, 0x07}, Bytes(63, 0xF8)},
        {"run across a line end", 1, 1, 2, {0xC3, 0x07, 0x09}, {0xF8, 0xF8, 0xF8, 0xF6}},
        {"pad bytes dropped", 2, 1, 4, {0x01, 0x02, 0x03, 0xAA, 0x04, 0x05, 0x06, 0xBB},
         {0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9}},
        {"runs over the padding", 2, 1, 4, {0xC4, 0x01, 0xC2, 0x02, 0xC2, 0x03},
         {0xFE, 0xFE, 0xFE, 0xFD, 0xFD, 0xFC}},
        {"last run cut at the end", 1, 1, 2, {0x01, 0x02, 0xC9, 0x03}, {0xFE, 0xFD, 0xFC, 0xFC}},
    };
    Bytes fileRgb(768);
    for (int i = 0; i < 768; ++i) fileRgb[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 0; i < cases.size(); ++i)
        addEntry("p" + std::to_string(i) + ".pcx",
                 rawPcx(cases[i].xmax, cases[i].ymax, cases[i].bytesPerLine, cases[i].data, fileRgb));
    writeArchive();
    for (size_t i = 0; i < cases.size(); ++i) {
        const DecodeCase& c = cases[i];
        SCOPED_TRACE(c.what);
        PcxImage image(("p" + std::to_string(i) + ".pcx").c_str());
        EXPECT_EQ(image.width, c.xmax + 1);
        EXPECT_EQ(image.height, c.ymax + 1);
        EXPECT_EQ(pixelsOf(image), c.pixels);
        // The palette follows right after the data and the marker, whatever
        // the runs did (a cut run must not eat into it).
        EXPECT_EQ(image.palette->bytes[255 * 3 + 1], static_cast<uint8_t>((1 * 7) >> 2));
        EXPECT_EQ(image.palette->bytes[0 * 3 + 2], static_cast<uint8_t>((767 * 7 & 0xFF) >> 2));
    }
}

TEST_F(PcxImageTest, PaletteIsReversedAndShiftedToSixBits) {
    Bytes fileRgb(768, 0);
    fileRgb[0] = 255;  // first triple of the file
    fileRgb[1] = 128;
    fileRgb[2] = 3;
    fileRgb[765] = 4;  // last triple
    fileRgb[766] = 8;
    fileRgb[767] = 252;
    fileRgb[3 * 10] = 200;  // file colour 10
    addEntry("pal.pcx", rawPcx(1, 0, 2, {0x0A, 0xC1, 0xFF}, fileRgb));
    writeArchive();
    PcxImage image("pal.pcx");
    const uint8_t* p = image.palette->bytes;
    EXPECT_EQ(p[255 * 3 + 0], 63);
    EXPECT_EQ(p[255 * 3 + 1], 32);
    EXPECT_EQ(p[255 * 3 + 2], 0);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(p[2], 63);
    // A pixel keeps its file colour: file value 10 is index 245, entry 245 is colour 10.
    EXPECT_EQ(image.pixels[0], 245);
    EXPECT_EQ(p[245 * 3], 50);
    EXPECT_EQ(image.pixels[1], 0);  // the file's 255 shows as index 0, always black
}

TEST_F(PcxImageTest, WriterPicturesLoadAsComposed) {
    // A full-screen picture with runs of every length, literal values above
    // 0xC0 and runs that stop at line ends.
    const int w = 320, h = 240;
    Bytes shown(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            shown[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(y < 120 ? (x / (1 + y % 70)) * 3 + y
                                                                                  : (x * 7 + y * 13) & 0xFF);
    Bytes palette8(768);
    for (int i = 0; i < 768; ++i) palette8[i] = static_cast<uint8_t>((i * 37) & 0xFC);
    addPicture("screen.pcx", w, h, shown, palette8);
    writeArchive();
    PcxImage image("screen.pcx");
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 240);
    EXPECT_EQ(pixelsOf(image).size(), 76800u);
    EXPECT_EQ(pixelsOf(image), shown);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(image.palette->bytes[i], palette8[i] >> 2) << "byte " << i;
}

TEST_F(PcxImageTest, WriterRunsNeverCrossALine) {
    // One colour everywhere: a run crossing a line end would be one run of
    // 63 over two lines of 40, so every line must start a new run.
    const int w = 40, h = 3;
    Bytes shown(w * h, 9);
    Bytes file = formats::encodePcx(w, h, shown.data(), Bytes(768, 0).data());
    const Bytes line = {0xC0 | 40, 255 - 9};
    Bytes expected;
    for (int y = 0; y < h; ++y) expected.insert(expected.end(), line.begin(), line.end());
    EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769), expected);
    EXPECT_EQ(file[66] | (file[67] << 8), w);
    EXPECT_EQ(file[file.size() - 769], 12);
}

// A block right after the pixels, filled with a pattern, shows any write past
// them: the DPMI host allocates first fit in 4 KB pages, so pixels of exactly
// 4 KB placed in a freed hole at the bottom sit just below the guard.
TEST_F(PcxImageTest, NoWriteLandsOutsideThePixels) {
    const int w = 64, h = 64;
    struct Case {
        const char* what;
        int bytesPerLine;
        Bytes data;
    };
    Bytes padded;  // every line 64 pixels + 6 pad bytes, in runs over the padding
    for (int y = 0; y < h; ++y) {
        padded.push_back(0xC0 | 60);
        padded.push_back(static_cast<uint8_t>(y));
        padded.push_back(0xC0 | 10);
        padded.push_back(static_cast<uint8_t>(y + 100));
    }
    Bytes overlong;  // 4096 bytes in runs of 63, the last one 62 too long
    for (int i = 0; i < 66; ++i) {
        overlong.push_back(0xC0 | 63);
        overlong.push_back(static_cast<uint8_t>(i));
    }
    const std::vector<Case> cases = {{"pad bytes", 70, padded}, {"overlong last run", 64, overlong}};
    for (size_t i = 0; i < cases.size(); ++i) addEntry("g" + std::to_string(i) + ".pcx",
                                                       rawPcx(w - 1, h - 1, cases[i].bytesPerLine, cases[i].data));
    writeArchive();
    ResourcePack::instance();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        void* hole = allocBlock(w * h);
        uint8_t* guard = static_cast<uint8_t*>(allocBlock(4096));
        ASSERT_EQ(guard, static_cast<uint8_t*>(hole) + w * h);
        std::fill(guard, guard + 4096, 0x5A);
        freeBlock(hole);
        {
            PcxImage image(("g" + std::to_string(i) + ".pcx").c_str());
            ASSERT_EQ(static_cast<void*>(image.pixels), hole);
            EXPECT_EQ(image.pixels[0], 255);
            EXPECT_EQ(image.pixels[w * h - 1], i == 0 ? 255 - 163 : 255 - 65);
        }
        for (int k = 0; k < 4096; ++k) ASSERT_EQ(guard[k], 0x5A) << "guard byte " << k;
        freeBlock(guard);
    }
}

TEST_F(PcxImageTest, DamagedPicturesEndTheShow) {
    testpc::ModeLog video;
    machine().setVideo(&video);
    const Bytes ok = rawPcx(3, 1, 4, {0xC8, 0x01});
    // Enough bytes for the header's size, but zero-length runs use them up
    // and the file ends after a run byte.
    Bytes zeroRuns(ok.begin(), ok.begin() + 128);
    for (int i = 0; i < 400; ++i) zeroRuns.insert(zeroRuns.end(), {0xC0, 0x00});
    zeroRuns.push_back(0xC1);
    struct Case {
        const char* what;
        Bytes file;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"header cut", Bytes(ok.begin(), ok.begin() + 100), "is truncated"},
        {"data ends inside a run", zeroRuns, "is truncated"},
        {"data cut", Bytes(ok.begin(), ok.begin() + 129), "is truncated"},
        {"palette cut", Bytes(ok.begin(), ok.end() - 1), "is truncated"},
        {"marker and palette missing", Bytes(ok.begin(), ok.begin() + 130 + 760), "is truncated"},
        {"line shorter than the width", rawPcx(3, 1, 3, {0xC6, 0x01}), "has fewer bytes per line than pixels"},
        {"no bytes per line", rawPcx(3, 1, 0, {0xC8, 0x01}), "has fewer bytes per line than pixels"},
        {"65535 x 65536", rawPcx(0xFFFE, 0xFFFF, 0xFFFF, {0xFF, 0x01}), "has an impossible size"},
        {"320 x 240 from four bytes", rawPcx(319, 239, 320, {0xFF, 0x01, 0xFF, 0x01}), "is truncated"},
    };
    for (size_t i = 0; i < cases.size(); ++i) addEntry("bad" + std::to_string(i) + ".pcx", cases[i].file);
    // Nothing after the last picture, so the cut ones run into the file's end.
    writeArchive();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string name = "bad" + std::to_string(i) + ".pcx";
        EXPECT_SHOW_EXIT(PcxImage image(name.c_str()), 255,
                         "^\\[mode 3\\]Picture " + name + " " + cases[i].reason + "\n$");
    }
    machine().setVideo(nullptr);
}

TEST_F(PcxImageTest, APictureNeverReadsIntoTheNextEntry) {
    // The data stops short; the next entry would supply the missing bytes.
    Bytes cut = rawPcx(3, 1, 4, {0xC8, 0x01});
    cut.pop_back();
    addEntry("cut.pcx", cut);
    addEntry("next.bin", Bytes(1000, 0x01));
    writeArchive();
    EXPECT_SHOW_EXIT(PcxImage image("cut.pcx"), 255, "Picture cut.pcx is truncated\n$");
}

TEST_F(PcxImageTest, DecodeReportsInsteadOfExiting) {
    Bytes file = rawPcx(1, 0, 2, {0x01, 0x02});
    FILE* f = fmemopen(file.data(), file.size(), "rb");
    ASSERT_NE(f, nullptr);
    PcxImage image;
    EXPECT_EQ(image.decode(f, static_cast<int64_t>(file.size()) - 1), std::string("is truncated"));
    std::rewind(f);
    PcxImage whole;
    EXPECT_EQ(whole.decode(f, static_cast<int64_t>(file.size())), nullptr);
    EXPECT_EQ(pixelsOf(whole), (Bytes{0xFE, 0xFD}));
    std::fclose(f);
}

}  // namespace
