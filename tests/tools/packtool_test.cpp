// packtool, run as the built program: list / extract / create round trips,
// the preview of the built archive checked against the show's own loaders,
// and bad input that must end in one clear line and the right exit status.
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/pcx_image.h"
#include "effects/bitmap_font.h"
#include "effects/dancer.h"
#include "archive/preview.h"
#include "support/run_program.h"
#include "support/test_pc.h"
#include "formats/tga_writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using ToolRun = testpc::CommandRun;

// Reads the whole file in binary mode, so every byte value survives the comparison with the
// expected data; a file that can't be opened reads as an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates or truncates the file and writes the bytes unchanged in binary mode; an empty vector
// leaves an empty file.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The arguments are appended to the tool's path as one command line, so an argument with a space
// must be quoted inside the string, as the 'with space' case does; the result carries whether it
// exited, its status, stdout and stderr.
ToolRun packtool(const std::string& args) { return testpc::runCommand(VELMORAK_BINARY_DIR "/packtool " + args); }

// Byte i is (i * 31 + seed) modulo 256: seed 1 gives 1, 32, 63, and so on. Because 31 is odd, the
// values run through all 256 bytes before repeating, so any shift of fewer than 256 bytes changes
// the data.
Bytes pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed);
    return b;
}

class PacktoolTest : public testpc::PcTest {};

TEST_F(PacktoolTest, CreateListExtractRoundTrip) {
    fs::create_directories("in/sub");
    // The sizes are 1000 bytes, an empty entry, and 70000 bytes, which needs more than 16 bits;
    // 'twelve_chars' is exactly twelve characters, the longest name create accepts in the
    // bad-input cases.
    const Bytes a = pattern(1000, 1), b = pattern(0, 2), c = pattern(70000, 3);
    writeFile("in/a.bin", a);
    writeFile("in/sub/empty.dat", b);
    writeFile("in/twelve_chars", c);

    // Only the last path component becomes the entry name: in/sub/empty.dat is stored as
    // empty.dat.
    ToolRun create = packtool("create velmorak.dat in/a.bin in/sub/empty.dat in/twelve_chars");
    ASSERT_EQ(create.code, 0) << create.err;
    EXPECT_EQ(create.err, "");

    // The show reads what packtool wrote.
    ResourcePack* pack = ResourcePack::instance();
    // The archive was written as velmorak.dat so that the show's own ResourcePack reads it here,
    // with entries in the order given to create.
    ASSERT_EQ(pack->count(), 3);
    EXPECT_STREQ(pack->entry(0).name, "a.bin");
    EXPECT_STREQ(pack->entry(1).name, "empty.dat");
    EXPECT_STREQ(pack->entry(2).name, "twelve_chars");
    EXPECT_EQ(pack->entrySize("twelve_chars"), 70000);
    Bytes got(1000);
    // open gives a FILE* from which all 1000 bytes of a.bin must be read.
    ASSERT_EQ(std::fread(got.data(), 1, got.size(), pack->open("a.bin")), got.size());
    EXPECT_EQ(got, a);

    ToolRun list = packtool("list velmorak.dat");
    ASSERT_EQ(list.code, 0) << list.err;
    // The directory is one count byte plus 16 bytes per entry, so the first entry starts at 1 + 3
    // * 16 = 49. empty.dat follows a.bin's 1000 bytes at 1049, and because it is empty,
    // twelve_chars starts at 1049 too.
    EXPECT_EQ(list.out,
              "name               size     offset\n"
              "a.bin              1000         49\n"
              "empty.dat             0       1049\n"
              "twelve_chars      70000       1049\n");

    ToolRun extract = packtool("extract velmorak.dat out/x");
    ASSERT_EQ(extract.code, 0) << extract.err;
    EXPECT_EQ(slurp("out/x/a.bin"), std::string(a.begin(), a.end()));
    EXPECT_TRUE(fs::exists("out/x/empty.dat"));
    // An empty entry still becomes a file of size 0 rather than being left out.
    EXPECT_EQ(fs::file_size("out/x/empty.dat"), 0u);
    EXPECT_EQ(slurp("out/x/twelve_chars"), std::string(c.begin(), c.end()));

    // Extracted entries make the same archive again, byte for byte.
    ToolRun again = packtool("create again.dat out/x/a.bin out/x/empty.dat out/x/twelve_chars");
    ASSERT_EQ(again.code, 0) << again.err;
    // The inputs come from other paths (out/x/ instead of in/) yet must give the same bytes, so
    // create's output depends only on the entry names, their order and their contents.
    EXPECT_EQ(slurp("again.dat"), slurp("velmorak.dat"));
}

TEST_F(PacktoolTest, ExtractKeepsTheFirstOfEqualNames) {
    // ArchiveWriter takes the same name twice, which create refuses ('two entries are named'), so
    // it can build an archive that extract must cope with.
    formats::ArchiveWriter w;
    ASSERT_TRUE(w.add("dup.bin", {'1'}));
    ASSERT_TRUE(w.add("dup.bin", {'2'}));
    ASSERT_TRUE(w.write("dup.dat"));
    ToolRun r = packtool("extract dup.dat out");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(slurp("out/dup.bin"), "1");
    // The status stays 0: the later entry is skipped with a warning on stderr, and the file keeps
    // the first entry's byte '1'.
    EXPECT_NE(r.err.find("skipping a second entry named 'dup.bin'"), std::string::npos) << r.err;
}

TEST_F(PacktoolTest, ListShowsOddNamesEscaped) {
    formats::ArchiveWriter w;
    // addRaw stores a name the name checks would refuse: the four bytes 'a', tab, 'b' and 0x01.
    // list prints such bytes as \x and two hex digits, so tab becomes \x09.
    ASSERT_TRUE(w.addRaw(std::string("a\tb\x01", 4), {'x'}));
    ASSERT_TRUE(w.write("odd.dat"));
    ToolRun r = packtool("list odd.dat");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("a\\x09b\\x01"), std::string::npos) << r.out;
}

struct BadCase {
    const char* what;
    std::string args;
    // The expected exit status is 2 where the command line itself is wrong (missing arguments, bad
    // or repeated names, too many entries). It is 1 where a file can't be opened, read or written,
    // or is damaged.
    int code;
    std::string message;  // part of the one line on standard error
};

TEST_F(PacktoolTest, BadInputIsAClearErrorNeverACrash) {
    formats::ArchiveWriter good;
    // good.dat holds a.bin (100 bytes at offset 33) and b.bin (50 bytes at offset 133): 183 bytes
    // behind a directory of 1 + 2 * 16 bytes.
    ASSERT_TRUE(good.add("a.bin", pattern(100, 0)));
    ASSERT_TRUE(good.add("b.bin", pattern(50, 0)));
    const Bytes whole = good.bytes();
    // 20 bytes stop inside the 33-byte directory.
    writeFile("truncated.dat", Bytes(whole.begin(), whole.begin() + 20));
    // Dropping the last byte leaves 182 bytes, so only b.bin, the last entry, runs past the end.
    writeFile("short.dat", Bytes(whole.begin(), whole.end() - 1));
    writeFile("empty.dat", {});
    ASSERT_TRUE(good.write("good.dat"));
    formats::ArchiveWriter escape;
    // Extracting this name into out would write ./evil.bin, which the check after the loop rules
    // out.
    ASSERT_TRUE(escape.add("../evil.bin", {'e'}));
    ASSERT_TRUE(escape.write("escape.dat"));
    formats::ArchiveWriter slash;
    ASSERT_TRUE(slash.add("ok.bin", {'o'}));
    // ok.bin comes before the bad name, so the absence of out/ok.bin afterwards shows that extract
    // checks every name before writing any file.
    ASSERT_TRUE(slash.add("sub/x.bin", {'s'}));
    ASSERT_TRUE(slash.write("slash.dat"));
    formats::ArchiveWriter dots;
    ASSERT_TRUE(dots.addRaw(" ..", {'d'}));
    ASSERT_TRUE(dots.write("dots.dat"));

    // Thirteen characters, one more than the limit of 12.
    writeFile("thirteen_char", {1});
    writeFile("file.bin", {1});
    writeFile("with space", {1});
    // d1 serves both as a directory passed where a file is expected and, together with d2, as the
    // home of two files that would both be named same.bin.
    fs::create_directories("d1");
    fs::create_directories("d2");
    writeFile("d1/same.bin", {1});
    writeFile("d2/same.bin", {2});
    std::string many;
    // 256 one-byte files, m0 to m255: one more than the 255 entries create accepts.
    for (int i = 0; i < 256; ++i) {
        const std::string name = "m" + std::to_string(i);
        writeFile(name, {static_cast<uint8_t>(i)});
        many += " " + name;
    }

    const std::vector<BadCase> cases = {
        {"no command", "", 2, "no command given"},
        {"unknown command", "pack x.dat", 2, "unknown command 'pack'"},
        {"list without a file", "list", 2, "list takes one archive"},
        {"extract without a directory", "extract velmorak.dat", 2, "extract takes an archive and a directory"},
        {"list a missing file", "list missing.dat", 1, "can't open missing.dat"},
        {"list a directory", "list d1", 1, "can't read d1: it is a directory"},
        {"list an empty file", "list empty.dat", 1, "empty.dat is empty"},
        {"list a cut directory", "list truncated.dat", 1, "truncated.dat is shorter than its directory of 2 entries"},
        {"list a cut entry", "list short.dat", 1, "short.dat is damaged: entry 'b.bin' runs past the end of the file"},
        {"extract a cut entry", "extract short.dat out", 1, "runs past the end of the file"},
        {"extract out of the directory", "extract escape.dat out", 1,
         "entry named '../evil.bin', which is not a plain file name"},
        {"extract into a subdirectory", "extract slash.dat out", 1, "entry named 'sub/x.bin'"},
        {"extract a name of dots", "extract dots.dat out", 1, "entry named ' ..'"},
        {"create without entries", "create new.dat", 2, "create needs at least one entry"},
        {"create with a long name", "create new.dat file.bin thirteen_char", 2,
         "entry name 'thirteen_char' (from thirteen_char) must have 1 to 12 characters"},
        {"create with a space", "create new.dat 'with space'", 2, "may only hold printable characters"},
        {"create with a missing file", "create new.dat file.bin nothere.bin", 1, "can't open nothere.bin"},
        {"create from a directory", "create new.dat d1", 1, "can't read d1: it is a directory"},
        {"create with one name twice", "create new.dat d1/same.bin d2/same.bin", 2, "two entries are named 'same.bin'"},
        {"create with 256 entries", "create new.dat" + many, 2, "at most 255 entries, 256 given"},
        {"create into a missing directory", "create nodir/new.dat file.bin", 1, "can't write nodir/new.dat"},
        {"preview without a directory", "preview good.dat", 2, "preview takes an archive and a directory"},
        {"preview a missing file", "preview missing.dat look", 1, "can't open missing.dat"},
        {"preview a cut entry", "preview short.dat look", 1, "runs past the end of the file"},
        {"preview into a file", "preview good.dat file.bin", 1, "can't create directory file.bin"},
    };
    // Each case must exit normally and with the expected status. Stderr must begin with 'packtool:
    // ' (rfind at position 0 tests only that prefix) and contain the message, and stdout must stay
    // empty.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = packtool(c.args);
        ASSERT_TRUE(r.exited) << "packtool crashed";
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err.rfind("packtool: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Nothing was written where it must not be.
    EXPECT_FALSE(fs::exists("evil.bin"));
    // No failing command leaves output behind: not the escaped file, not slash.dat's valid first
    // entry, not new.dat from any failing create, and not the directory look.
    EXPECT_FALSE(fs::exists("out/ok.bin"));
    EXPECT_FALSE(fs::exists("new.dat"));
    EXPECT_FALSE(fs::exists("look"));
}

TEST_F(PacktoolTest, CreateTakesAtMost255Entries) {
    std::string args = "create full.dat";
    for (int i = 0; i < 255; ++i) {
        const std::string name = "e" + std::to_string(i);
        writeFile(name, {static_cast<uint8_t>(i)});
        args += " " + name;
    }
    ToolRun r = packtool(args);
    ASSERT_EQ(r.code, 0) << r.err;
    ToolRun list = packtool("list full.dat");
    ASSERT_EQ(list.code, 0);
    std::istringstream lines(list.out);
    std::string line, last;
    // The count starts at -1 so that the heading line is not counted.
    int count = -1;  // the heading
    while (std::getline(lines, line)) {
        ++count;
        last = line;
    }
    EXPECT_EQ(count, 255);
    // e254's offset: a directory of 1 + 16 * 255 = 4081 bytes, then the 254 one-byte entries e0 to
    // e253, so 4081 + 254 = 4335.
    EXPECT_EQ(last, "e254                  1       4335");  // 1 + 16 * 255 + 254
}

TEST_F(PacktoolTest, HelpDescribesTheCommands) {
    // Help goes to stdout with status 0, unlike the usage errors, which exit with 2.
    ToolRun r = packtool("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* word : {"list FILE", "extract FILE DIR", "create FILE ENTRY...", "preview FILE DIR", "Exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(PacktoolTest, RandomBytesNeverCrashList) {
    // Directories of every shape: a count byte and scraps of entries.
    uint32_t seed = 12345;
    // A linear congruential generator with the common constants 1664525 and 1013904223. Unsigned
    // arithmetic wraps modulo 2^32, and the fixed seed gives the same 40 inputs on every run.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 40; ++i) {
        // Lengths run from 0 to 79 bytes; the data come from the high byte of each step, since the
        // low bits of such a generator repeat with short periods.
        Bytes junk(next() % 80);
        for (uint8_t& b : junk) b = static_cast<uint8_t>(next() >> 24);
        // The first byte is forced to a count of 0 to 4, so the claimed directory often outruns
        // the file and entries come out partly present.
        if (!junk.empty()) junk[0] = static_cast<uint8_t>(next() % 5);
        writeFile("junk.dat", junk);
        ToolRun r = packtool("list junk.dat");
        ASSERT_TRUE(r.exited) << "input " << i;
        // Garbage may list (0) or be rejected as damaged (1), but it must never count as a usage
        // error (2) or crash the tool.
        EXPECT_TRUE(r.code == 0 || r.code == 1) << "input " << i << ": " << r.err;
    }
}

// --- preview -------------------------------------------------------------------

struct Png {
    // Three bytes per pixel, row after row with no padding, as readPng has libpng deliver them; at
    // points to the red byte of (x, y).
    int width = 0, height = 0;
    Bytes rgb;
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// Read back with libpng: false when the file is not a valid PNG.
bool readPng(const fs::path& path, Png& out) {
    png_image image;
    // The simplified libpng API needs a zeroed png_image with its version set before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set after the header is read, so libpng converts whatever the file stores to
    // 8-bit RGB, and PNG_IMAGE_SIZE then yields width * height * 3.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the packed stride; width and height are stored only once
    // decoding has succeeded.
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return true;
}

// Widens a 6-bit VGA DAC value to 8 bits by shifting left 2 and repeating its top two bits below:
// 0 gives 0, 32 gives 128 | 2 = 130, and 63 gives 252 | 3 = 255.
uint8_t dac(uint8_t c6) { return static_cast<uint8_t>((c6 << 2) | (c6 >> 4)); }

// Splits on '\n'; a final newline adds no empty element, so n printed lines give n strings.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every lines of stdout names a file of `dir`, and every file there is named once.
void expectOneLinePerFile(const std::string& out, const fs::path& dir) {
    std::set<std::string> named;
    for (const std::string& line : lines(out)) {
        // The path is the text before the first double space, or the whole line if there is none;
        // it is used as printed, relative to the working directory.
        const std::string path = line.substr(0, line.find("  "));
        EXPECT_TRUE(fs::is_regular_file(path)) << line;
        EXPECT_TRUE(named.insert(fs::path(path).filename().string()).second) << line;
    }
    std::set<std::string> files;
    for (const auto& f : fs::directory_iterator(dir)) files.insert(f.path().filename().string());
    // directory_iterator lists only the top level, so every file left there has to be named, and
    // nothing else may be.
    EXPECT_EQ(named, files);
}

TEST_F(PacktoolTest, PreviewOfTheBuiltArchiveShowsWhatTheShowLoads) {
    const fs::path built = VELMORAK_BINARY_DIR "/velmorak.dat";
    ASSERT_TRUE(fs::exists(built)) << "build the velmorak_data target first";
    // The copy in the working directory is what ResourcePack reads below, so the preview and the
    // show's loaders see the same bytes.
    fs::copy_file(built, "velmorak.dat");
    ToolRun r = packtool("preview velmorak.dat look/here");
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expectOneLinePerFile(r.out, "look/here");

    // The art of the data table, whatever else the archive holds.
    for (const char* file : {"skorvina.png", "puuro1.png", "puuro2.png", "nalle.png", "tunnel3.png", "smoke.png",
                             "credits.png", "karhut2.png", "cloud1.png", "kutri.png", "karhut.png", "pal1.png",
                             "pal2.png", "pal3.png", "dance2.png", "dance7.png", "futura.png", "futura_sample.png"})
        EXPECT_TRUE(fs::exists(fs::path("look/here") / file)) << file;

    ResourcePack* pack = ResourcePack::instance();
    std::set<std::string> done;
    for (int k = 0; k < pack->count(); ++k) {
        const std::string name = pack->entry(k).name;
        // A name that occurs twice is checked once, against its first entry.
        if (!done.insert(name).second) continue;
        const std::string stem = fs::path(name).stem().string();
        // Each art entry previews as its stem plus .png; the font branch reads the stem plus
        // _sample.png instead.
        const fs::path png = fs::path("look/here") / (stem + ".png");
        SCOPED_TRACE(name);
        Png got;
        if (name.ends_with(".pcx")) {
            // Each pixel in the colour the show's palette gives the loaded value.
            PcxImage picture(name.c_str());
            ASSERT_TRUE(readPng(png, got));
            ASSERT_EQ(got.width, picture.width);
            ASSERT_EQ(got.height, picture.height);
            int wrong = 0;
            for (int y = 0; y < got.height; ++y)
                for (int x = 0; x < got.width; ++x) {
                    // The loaded palette holds 6 bits per channel, hence dac before comparing;
                    // every differing channel adds one to wrong.
                    const uint8_t* want = picture.palette->bytes + 3 * picture.pixels[y * picture.width + x];
                    for (int c = 0; c < 3; ++c) wrong += got.at(x, y)[c] != dac(want[c]);
                }
            EXPECT_EQ(wrong, 0);
        } else if (name.ends_with(".tga")) {
            // Row r is the palette the tunnel takes from row r: blue, green, red.
            ASSERT_TRUE(readPng(png, got));
            ASSERT_EQ(got.width, 256);
            ASSERT_EQ(got.height, 256);
            std::vector<uint8_t> raw(static_cast<size_t>(pack->entrySize(name.c_str())));
            ASSERT_EQ(std::fread(raw.data(), 1, raw.size(), pack->open(name.c_str())), raw.size());
            for (int row : {0, 77, 255})
                for (int i : {0, 3, 128, 255}) {
                    // 18 skips the TGA header; the data are rows of 256 three-byte entries in
                    // blue, green, red order, and PNG row r must match stored row r.
                    const uint8_t* bgr = raw.data() + 18 + (row * 256 + i) * 3;
                    EXPECT_EQ(got.at(i, row)[0], bgr[2]);
                    EXPECT_EQ(got.at(i, row)[1], bgr[1]);
                    EXPECT_EQ(got.at(i, row)[2], bgr[0]);
                }
        } else if (name.size() == 10 && name.starts_with("dance") && name.ends_with(".dat")) {
            ASSERT_TRUE(readPng(png, got));
            ASSERT_EQ(got.width, archive::preview::kSheetWidth);
            ASSERT_EQ(got.height, archive::preview::kSheetHeight);
            // Thumbnails follow the frames as the show draws them: an empty
            // 4 x 4 block is the ground, a full one the figure, a partly
            // covered one lies between.
            DancerAnimation anim;
            // The offsets come from the entry with 'b' before .dat: dance2.dat reads dance2b.dat.
            const std::string offsets = stem + "b.dat";
            anim.load(name.c_str(), offsets.c_str());
            std::map<int, std::set<int>> greensByCover;
            for (int frame : {0, 1, 100, 200, 255}) {
                auto screen = std::make_unique<PlanarFrame>();
                // The screen starts at 0, so after drawing with DancerInk::Invert a pixel of 255
                // counts as figure.
                std::memset(screen->planes, 0, sizeof screen->planes);
                anim.draw(frame, *screen, 0, DancerInk::Invert);
                // Thumbnails are 80 x 60, sixteen to a row with one-pixel gaps, so they step by 81
                // and 61. Frame 100 sits at column 4, row 6, starting at (1 + 4 * 81, 1 + 6 * 61)
                // = (325, 367).
                const int left = 1 + (frame % 16) * 81, top = 1 + (frame / 16) * 61;
                for (int ty = 0; ty < 60; ++ty)
                    for (int tx = 0; tx < 80; ++tx) {
                        int cover = 0;
                        for (int j = 0; j < 4; ++j)
                            for (int i = 0; i < 4; ++i) cover += screen->at(4 * tx + i, 4 * ty + j) == 255;
                        // Only green is gathered, as the set of greens seen for each cover count
                        // across the five frames.
                        greensByCover[cover].insert(got.at(left + tx, top + ty)[1]);
                    }
            }
            ASSERT_TRUE(greensByCover.count(0) && greensByCover.count(16)) << "frames without a figure";
            // Ground and figure must each be one flat colour, the figure more than 100 brighter,
            // and partly covered blocks must fall strictly between them.
            ASSERT_EQ(greensByCover[0].size(), 1u);
            ASSERT_EQ(greensByCover[16].size(), 1u);
            const int ground = *greensByCover[0].begin(), figure = *greensByCover[16].begin();
            EXPECT_GT(figure, ground + 100);
            for (const auto& [cover, greens] : greensByCover)
                if (cover > 0 && cover < 16)
                    for (int g : greens) {
                        EXPECT_GT(g, ground) << cover;
                        EXPECT_LT(g, figure) << cover;
                    }
        } else if (name.ends_with(".fnt")) {
            // The sample lines as the scroller sets them, in its grey palette.
            ASSERT_TRUE(readPng(fs::path("look/here") / (stem + "_sample.png"), got));
            const int rows =
                archive::preview::kSampleLineRows * static_cast<int>(archive::preview::kSampleLines.size());
            ASSERT_EQ(got.width, 320);
            ASSERT_EQ(got.height, rows);
            BitmapFont font(name.c_str());
            std::vector<uint8_t> canvas(static_cast<size_t>(320) * rows, 0);
            for (size_t i = 0; i < archive::preview::kSampleLines.size(); ++i) {
                const char* line = archive::preview::kSampleLines[i].c_str();
                font.drawText(canvas.data(), 160 - (font.textWidth(line) >> 1),
                              archive::preview::kSampleLineRows * static_cast<int>(i), line, rows);
            }
            int wrong = 0, lit = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < 320; ++x) {
                    const uint8_t v = canvas[static_cast<size_t>(y) * 320 + x];
                    lit += v > 128;
                    // A canvas value v becomes grey through the 6-bit v / 4 and dac: 255 gives 63,
                    // then 255. lit requires more than 1000 pixels above 128, so a blank sheet
                    // fails.
                    for (int c = 0; c < 3; ++c) wrong += got.at(x, y)[c] != dac(static_cast<uint8_t>(v / 4));
                }
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(lit, 1000);
        }
    }
}

// A small archive with one sound entry of every kind and one damaged or
// orphaned entry of every kind.
TEST_F(PacktoolTest, PreviewSkipsDamagedEntriesAndSaysWhich) {
    // A picture whose palette tells the mirrored indices apart.
    const int w = 6, h = 4;
    Bytes shown(w * h), palette(768);
    // The 24 pixels take the values 0, 11, 22, up to 253.
    for (int i = 0; i < w * h; ++i) shown[i] = static_cast<uint8_t>(i * 11);
    for (int v = 0; v < 256; ++v) {
        // Red is v, green 255 - v and blue v * 7 modulo 256, so no two values share a colour.
        palette[3 * v] = static_cast<uint8_t>(v);
        palette[3 * v + 1] = static_cast<uint8_t>(255 - v);
        palette[3 * v + 2] = static_cast<uint8_t>(v * 7);
    }
    const Bytes pcx = formats::encodePcx(w, h, shown.data(), palette.data());
    Bytes strip(256 * 256 * 3);
    // A row is 768 bytes and 768 % 251 = 15, so the pattern shifts by 15 from row to row and the
    // rows differ.
    for (size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i % 251);

    // Dancers: every frame covers 8 columns of rows 0..3, then one that
    // starts past its entry, one whose runs run out, one offset table short.
    const Bytes frame = {0, 4, 1, 0, 8, 1, 0, 8, 1, 0, 8, 1, 0, 8};
    // Builds count little-endian 32-bit offsets, all equal to offset except entry odd, which gets
    // oddOffset; the default odd of -1 matches none.
    auto offsetsTo = [](uint32_t offset, int count, int odd = -1, uint32_t oddOffset = 0) {
        Bytes b;
        for (int k = 0; k < count; ++k) {
            const uint32_t o = k == odd ? oddOffset : offset;
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(o >> (8 * i)));
        }
        return b;
    };
    // Seven bytes whose runs ask for more than the entry holds, so frame 0 of dance4.dat runs past
    // its end.
    const Bytes cutFrame = {0, 4, 1, 0, 8, 3, 0};

    formats::ArchiveWriter a;
    ASSERT_TRUE(a.add("good.pcx", pcx));
    ASSERT_TRUE(a.add("cut.pcx", Bytes(pcx.begin(), pcx.end() - 100)));
    ASSERT_TRUE(a.add("empty.pcx", {}));
    ASSERT_TRUE(a.add("pal1.tga", formats::encodeTga(256, 256, strip.data())));
    ASSERT_TRUE(a.add("short.tga", Bytes(1000, 0)));
    ASSERT_TRUE(a.add("dance2.dat", frame));
    ASSERT_TRUE(a.add("dance2b.dat", offsetsTo(0, 256)));
    ASSERT_TRUE(a.add("dance3.dat", frame));
    // Frame 200 points at 14, the size of frame, so it starts exactly at the end of dance3.dat.
    ASSERT_TRUE(a.add("dance3b.dat", offsetsTo(0, 256, 200, 14)));
    ASSERT_TRUE(a.add("dance4.dat", cutFrame));
    ASSERT_TRUE(a.add("dance4b.dat", offsetsTo(0, 256)));
    ASSERT_TRUE(a.add("dance5.dat", frame));
    // dance5.dat lacks dance5b.dat and dance6b.dat lacks dance6.dat, so each orphan is reported
    // from its own side.
    ASSERT_TRUE(a.add("dance6b.dat", offsetsTo(0, 256)));
    ASSERT_TRUE(a.add("dance7.dat", frame));
    ASSERT_TRUE(a.add("dance7b.dat", offsetsTo(0, 255)));
    const std::string fnt = "info\ncommon lineHeight=20 base=16 scaleW=256 scaleH=8 pages=1\n"
                            "page id=0 file=\"nopage.pcx\"\nchars count=0\n";
    ASSERT_TRUE(a.add("lost.fnt", Bytes(fnt.begin(), fnt.end())));
    ASSERT_TRUE(a.add("pal.dat", Bytes(768, 1)));  // not art: passed over
    ASSERT_TRUE(a.write("mixed.dat"));

    ToolRun r = packtool("preview mixed.dat look");
    ASSERT_TRUE(r.exited);
    // The status is 1 because entries were skipped, although the intact previews were still
    // written; only those appear in look.
    EXPECT_EQ(r.code, 1);
    expectOneLinePerFile(r.out, "look");
    EXPECT_TRUE(fs::exists("look/good.png"));
    EXPECT_TRUE(fs::exists("look/pal1.png"));
    EXPECT_TRUE(fs::exists("look/dance2.png"));

    const std::vector<std::string> expected = {
        "packtool: cut.pcx is truncated; skipped",
        "packtool: empty.pcx is truncated; skipped",
        "packtool: short.tga is too short for 256 rows of 256 colours (1000 of 196626 bytes); skipped",
        "packtool: dance3.dat has a frame 200 that starts past the end of the entry; skipped",
        "packtool: dance4.dat has a frame 0 that runs past the end of the entry; skipped",
        "packtool: dance5.dat has no offset table dance5b.dat; skipped",
        "packtool: dance6b.dat has no frames entry dance6.dat; skipped",
        "packtool: dance7b.dat holds 255 frame offsets, fewer than the 256 the scenes use; skipped",
        "packtool: lost.fnt names the page nopage.pcx, which the archive does not hold; skipped",
    };
    // Stderr must hold exactly these lines, in archive order, and say nothing of pal.dat.
    EXPECT_EQ(lines(r.err), expected);

    // The sound entries as they are: mirrored indices undone, palette as the DAC shows it.
    Png got;
    ASSERT_TRUE(readPng("look/good.png", got));
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(got.rgb[3 * i + c], dac(static_cast<uint8_t>(palette[3 * shown[i] + c] >> 2))) << i;
    ASSERT_TRUE(readPng("look/pal1.png", got));
    // The PNG's bytes must equal the strip given to encodeTga, all 196608 of them.
    EXPECT_EQ(std::vector<uint8_t>(got.rgb.begin(), got.rgb.end()), strip);
    ASSERT_TRUE(readPng("look/dance2.png", got));
    ASSERT_EQ(got.width, archive::preview::kSheetWidth);
    // Frame 17's thumbnail: two full pixels at its top left, empty beside them.
    const int left = 1 + 1 * 81, top = 1 + 1 * 61;
    EXPECT_EQ(0, std::memcmp(got.at(left, top), got.at(left + 1, top), 3));
    EXPECT_NE(0, std::memcmp(got.at(left, top), got.at(left + 2, top), 3));
    EXPECT_EQ(0, std::memcmp(got.at(left + 2, top), got.at(left, top + 1), 3));
}

}  // namespace
