// packtool, run as the built program: list / extract / create round trips, and
// bad input that must end in one clear line and the right exit status.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_pc.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct ToolRun {
    // Set from WIFEXITED on the status std::system returns.
    bool exited = false;  // false: killed by a signal (a crash)
    // Stays -1 unless the tool exited normally.
    int code = -1;
    std::string out, err;
};

// Reads the whole file in binary mode; a file that can't be opened gives an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs through the shell, so arguments are split and unquoted there ('with space' below stays one
// argument); both output streams go to files in the current directory and are read back.
ToolRun packtool(const std::string& args) {
    const std::string command = std::string(VELMORAK_BINARY_DIR "/packtool ") + args + " > out.txt 2> err.txt";
    int status = std::system(command.c_str());
    ToolRun r;
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    r.out = slurp("out.txt");
    r.err = slurp("err.txt");
    return r;
}

// Byte i is (i * 31 + seed) truncated to 8 bits, e.g. seed 1 gives 1, 32, 63, 94; seed 0 and seed
// 1 differ at every byte.
Bytes pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed);
    return b;
}

class PacktoolTest : public testpc::PcTest {};

TEST_F(PacktoolTest, CreateListExtractRoundTrip) {
    fs::create_directories("in/sub");
    // 70000 is above 65535, so the entry's size cannot be held in 16 bits; b is a zero-length
    // entry.
    const Bytes a = pattern(1000, 1), b = pattern(0, 2), c = pattern(70000, 3);
    writeFile("in/a.bin", a);
    writeFile("in/sub/empty.dat", b);
    writeFile("in/twelve_chars", c);

    // Entries are named by the last part of each path, so in/sub/empty.dat becomes empty.dat.
    ToolRun create = packtool("create velmorak.dat in/a.bin in/sub/empty.dat in/twelve_chars");
    ASSERT_EQ(create.code, 0) << create.err;
    EXPECT_EQ(create.err, "");

    // The show reads what packtool wrote.
    ResourcePack* pack = ResourcePack::instance();
    ASSERT_EQ(pack->count(), 3);
    EXPECT_STREQ(pack->entry(0).name, "a.bin");
    EXPECT_STREQ(pack->entry(1).name, "empty.dat");
    EXPECT_STREQ(pack->entry(2).name, "twelve_chars");
    EXPECT_EQ(pack->entrySize("twelve_chars"), 70000);
    Bytes got(1000);
    ASSERT_EQ(std::fread(got.data(), 1, got.size(), pack->open("a.bin")), got.size());
    EXPECT_EQ(got, a);

    ToolRun list = packtool("list velmorak.dat");
    ASSERT_EQ(list.code, 0) << list.err;
    // Offsets follow a 1-byte count and 16 bytes per entry: 1 + 16 * 3 = 49 for a.bin, 49 + 1000 =
    // 1049 for empty.dat, and twelve_chars shares 1049 because empty.dat takes no bytes.
    EXPECT_EQ(list.out,
              "name               size     offset\n"
              "a.bin              1000         49\n"
              "empty.dat             0       1049\n"
              "twelve_chars      70000       1049\n");

    ToolRun extract = packtool("extract velmorak.dat out/x");
    ASSERT_EQ(extract.code, 0) << extract.err;
    EXPECT_EQ(slurp("out/x/a.bin"), std::string(a.begin(), a.end()));
    EXPECT_TRUE(fs::exists("out/x/empty.dat"));
    EXPECT_EQ(fs::file_size("out/x/empty.dat"), 0u);
    EXPECT_EQ(slurp("out/x/twelve_chars"), std::string(c.begin(), c.end()));

    // Extracted entries make the same archive again, byte for byte.
    ToolRun again = packtool("create again.dat out/x/a.bin out/x/empty.dat out/x/twelve_chars");
    ASSERT_EQ(again.code, 0) << again.err;
    // Equal bytes from different source paths show the archive depends only on entry names and
    // contents.
    EXPECT_EQ(slurp("again.dat"), slurp("velmorak.dat"));
}

// ArchiveWriter builds an archive create would refuse; extract writes the first 'dup.bin', warns
// on standard error and still exits 0.
TEST_F(PacktoolTest, ExtractKeepsTheFirstOfEqualNames) {
    ArchiveWriter w;
    ASSERT_TRUE(w.add("dup.bin", {'1'}));
    ASSERT_TRUE(w.add("dup.bin", {'2'}));
    ASSERT_TRUE(w.write("dup.dat"));
    ToolRun r = packtool("extract dup.dat out");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(slurp("out/dup.bin"), "1");
    EXPECT_NE(r.err.find("skipping a second entry named 'dup.bin'"), std::string::npos) << r.err;
}

TEST_F(PacktoolTest, ListShowsOddNamesEscaped) {
    ArchiveWriter w;
    // A tab and byte 0x01 in the name; list prints each as \x and two hex digits.
    ASSERT_TRUE(w.addRaw(std::string("a\tb\x01", 4), {'x'}));
    ASSERT_TRUE(w.write("odd.dat"));
    ToolRun r = packtool("list odd.dat");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("a\\x09b\\x01"), std::string::npos) << r.out;
}

struct BadCase {
    const char* what;
    std::string args;
    int code;
    std::string message;  // part of the one line on standard error
};

TEST_F(PacktoolTest, BadInputIsAClearErrorNeverACrash) {
    ArchiveWriter good;
    ASSERT_TRUE(good.add("a.bin", pattern(100, 0)));
    ASSERT_TRUE(good.add("b.bin", pattern(50, 0)));
    const Bytes whole = good.bytes();
    // With two entries the directory is 1 + 16 * 2 = 33 bytes, so 20 bytes cut it; dropping the
    // last byte leaves b.bin one byte short.
    writeFile("truncated.dat", Bytes(whole.begin(), whole.begin() + 20));
    writeFile("short.dat", Bytes(whole.begin(), whole.end() - 1));
    writeFile("empty.dat", {});
    ArchiveWriter escape;
    ASSERT_TRUE(escape.add("../evil.bin", {'e'}));
    ASSERT_TRUE(escape.write("escape.dat"));
    ArchiveWriter slash;
    ASSERT_TRUE(slash.add("ok.bin", {'o'}));
    ASSERT_TRUE(slash.add("sub/x.bin", {'s'}));
    ASSERT_TRUE(slash.write("slash.dat"));
    ArchiveWriter dots;
    // A leading space followed by two dots.
    ASSERT_TRUE(dots.addRaw(" ..", {'d'}));
    ASSERT_TRUE(dots.write("dots.dat"));

    // Thirteen characters, one over the 12 that twelve_chars fills.
    writeFile("thirteen_char", {1});
    writeFile("file.bin", {1});
    writeFile("with space", {1});
    fs::create_directories("d1");
    fs::create_directories("d2");
    writeFile("d1/same.bin", {1});
    writeFile("d2/same.bin", {2});
    std::string many;
    // m0 to m255: 256 files, one more than create takes.
    for (int i = 0; i < 256; ++i) {
        const std::string name = "m" + std::to_string(i);
        writeFile(name, {static_cast<uint8_t>(i)});
        many += " " + name;
    }

    // Exit status 2 for a bad command line or rejected entry names and counts, 1 for files that
    // can't be opened, read or written and for damaged or unsafe archives.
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
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        ToolRun r = packtool(c.args);
        // ASSERT ends the whole test at the first crash, so later cases are not run against it.
        ASSERT_TRUE(r.exited) << "packtool crashed";
        EXPECT_EQ(r.code, c.code);
        // rfind from position 0 only matches at the start, so this checks the prefix.
        EXPECT_EQ(r.err.rfind("packtool: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Nothing was written where it must not be.
    EXPECT_FALSE(fs::exists("evil.bin"));
    // slash.dat lists ok.bin before sub/x.bin, yet ok.bin was not written: extract rejects the
    // archive before writing any entry.
    EXPECT_FALSE(fs::exists("out/ok.bin"));
    // The create with file.bin and a missing second file left no partial new.dat.
    EXPECT_FALSE(fs::exists("new.dat"));
}

TEST_F(PacktoolTest, CreateTakesAtMost255Entries) {
    // Exactly 255 one-byte files, the most create accepts.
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
    // Starts at -1 so the heading line is not counted.
    int count = -1;  // the heading
    while (std::getline(lines, line)) {
        ++count;
        last = line;
    }
    EXPECT_EQ(count, 255);
    // e254 starts after the 1-byte count, 255 directory entries of 16 bytes, and the 254 one-byte
    // entries before it.
    EXPECT_EQ(last, "e254                  1       4335");  // 1 + 16 * 255 + 254
}

TEST_F(PacktoolTest, HelpDescribesTheCommands) {
    // Help goes to standard output with status 0.
    ToolRun r = packtool("--help");
    EXPECT_EQ(r.code, 0);
    for (const char* word : {"list FILE", "extract FILE DIR", "create FILE ENTRY...", "Exit status"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST_F(PacktoolTest, RandomBytesNeverCrashList) {
    // Directories of every shape: a count byte and scraps of entries.
    uint32_t seed = 12345;
    // Unsigned arithmetic wraps modulo 2^32; the fixed seed gives the same 40 inputs on every run.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int i = 0; i < 40; ++i) {
        // Lengths from 0 to 79, including an empty file.
        Bytes junk(next() % 80);
        // Takes the top byte of each step, whose bits vary more than the low ones.
        for (uint8_t& b : junk) b = static_cast<uint8_t>(next() >> 24);
        // The count byte is forced to 0 to 4, so the directory claims few entries and the random
        // bytes after it become scraps of entries.
        if (!junk.empty()) junk[0] = static_cast<uint8_t>(next() % 5);
        writeFile("junk.dat", junk);
        ToolRun r = packtool("list junk.dat");
        ASSERT_TRUE(r.exited) << "input " << i;
        // Either a listing or a reported damaged file; status 2 would mean the command line was
        // misread.
        EXPECT_TRUE(r.code == 0 || r.code == 1) << "input " << i << ": " << r.err;
    }
}

}  // namespace
