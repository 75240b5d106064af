// The archive: directory offsets, name decoding and lookup, the shared handle,
// and the refusal of damaged files.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/show_exit.h"
#include "support/test_pc.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Reads `n` bytes from the handle that open() returned.
std::string readFrom(FILE* f, size_t n) {
    std::string s(n, '\0');
    s.resize(std::fread(s.data(), 1, n, f));
    return s;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class ResourcePackTest : public testpc::PcTest {};

TEST_F(ResourcePackTest, OffsetsFollowTheDirectoryAndSizes) {
    addEntry("ten.bin", bytesOf("0123456789"));
    addEntry("empty.bin", {});
    addEntry("five.bin", bytesOf("abcde"));
    writeArchive();
    ResourcePack* pack = ResourcePack::instance();
    ASSERT_EQ(pack->count(), 3);
    // The directory is one count byte plus 16 bytes per entry (a 12-byte name and a 4-byte size),
    // so data starts at 1 + 3 × 16 = 49; ten.bin ends at 49 + 10 = 59, and the empty entry adds
    // nothing, so five.bin also starts at 59.
    EXPECT_EQ(pack->entryOffset("ten.bin"), 49);
    EXPECT_EQ(pack->entryOffset("empty.bin"), 59);
    EXPECT_EQ(pack->entryOffset("five.bin"), 59);
    EXPECT_EQ(pack->entrySize("ten.bin"), 10);
    EXPECT_EQ(pack->entrySize("empty.bin"), 0);
    EXPECT_EQ(pack->entrySize("five.bin"), 5);
    EXPECT_EQ(readFrom(pack->open("five.bin"), 5), "abcde");
    // The stored names are scrambled with the key, padding included.
    uint8_t stored[12];
    // encodeName fills all 12 bytes, so the stored name must match including its padding.
    formats::ArchiveWriter::encodeName("ten.bin", stored);
    EXPECT_EQ(std::memcmp(pack->entry(0).rawName, stored, 12), 0);
    // The last byte of "ten.bin" is a padding space, stored as the space plus kPackNameKey in byte
    // arithmetic.
    EXPECT_EQ(static_cast<uint8_t>(pack->entry(0).rawName[11]), static_cast<uint8_t>(' ' + kPackNameKey));
}

// Each stored name (12 bytes, padded with spaces) and the one name that finds
// it; `near` are names that must not find it.
struct NameCase {
    std::string stored;
    std::string found;
    std::vector<std::string> near;
};

// From the cases: leading spaces stay in the name, the first space or NUL after a token ends it,
// and an all-space name stays twelve spaces long.
TEST_F(ResourcePackTest, NamesAreCutAsTheTokenizerCutsThem) {
    const std::vector<NameCase> cases = {
        {"pal.dat", "pal.dat", {"PAL.DAT", "Pal.dat", "pal.dat ", "pal.da"}},
        {"abcdefghijkl", "abcdefghijkl", {"abcdefghijk", "abcdefghijkl "}},
        {"  lead.bin", "  lead.bin", {"lead.bin", " lead.bin"}},
        {"two words", "two", {"two words", "words"}},
        {std::string("zero\0tail", 9), "zero", {"zerotail"}},
        {"", "            ", {""}},  // all spaces: the tokenizer finds no token and cuts nothing
    };
    // addRaw stores the name exactly as given, so the pack's own reading of it is what's tested.
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(archive_.addRaw(cases[i].stored, bytesOf("entry" + std::to_string(i))));
    writeArchive();
    ResourcePack* pack = ResourcePack::instance();
    ASSERT_EQ(pack->count(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("stored name '" + cases[i].stored + "'");
        const std::string want = "entry" + std::to_string(i);
        ASSERT_EQ(pack->entry(static_cast<int>(i)).name, cases[i].found);  // else open() would end the test
        EXPECT_EQ(readFrom(pack->open(cases[i].found.c_str()), want.size()), want);
        // A near name must match no entry at all, not only this one.
        for (const std::string& other : cases[i].near)
            for (int k = 0; k < pack->count(); ++k) EXPECT_STRNE(pack->entry(k).name, other.c_str());
    }
}

TEST_F(ResourcePackTest, TheFirstOfTwoEqualNamesWins) {
    addEntry("dup.bin", bytesOf("first"));
    addEntry("other.bin", bytesOf("x"));
    addEntry("dup.bin", bytesOf("second!"));
    writeArchive();
    ResourcePack* pack = ResourcePack::instance();
    EXPECT_EQ(pack->entrySize("dup.bin"), 5);
    // With dup.bin first, its data starts right after the 1 + 3 × 16 = 49 byte directory, and the
    // 5 bytes of "first" are what lookup returns.
    EXPECT_EQ(pack->entryOffset("dup.bin"), 49);
    EXPECT_EQ(readFrom(pack->open("dup.bin"), 5), "first");
}

// open() hands back the same FILE* for every entry and seeks it to that entry's start, so a caller
// must finish reading before the next open.
TEST_F(ResourcePackTest, EachOpenRepositionsTheSharedHandle) {
    addEntry("a.bin", bytesOf("AAAAAAAA"));
    addEntry("b.bin", bytesOf("BBBBbbbb"));
    writeArchive();
    ResourcePack* pack = ResourcePack::instance();
    FILE* f = pack->open("a.bin");
    EXPECT_EQ(readFrom(f, 3), "AAA");
    EXPECT_EQ(pack->open("b.bin"), f);
    // Eight bytes per entry: b.bin starts right after a.bin, so "BBBBb" proves the seek.
    EXPECT_EQ(readFrom(f, 5), "BBBBb");
    // entrySize and entryOffset leave the handle where it is.
    pack->entrySize("a.bin");
    pack->entryOffset("a.bin");
    EXPECT_EQ(readFrom(f, 3), "bbb");
    EXPECT_EQ(readFrom(pack->open("a.bin"), 8), "AAAAAAAA");
}

TEST_F(ResourcePackTest, AnArchiveWithoutEntriesOpensAndFindsNothing) {
    writeArchive();
    ResourcePack* pack = ResourcePack::instance();
    EXPECT_EQ(pack->count(), 0);
    // A second call gives the same object rather than reading the archive again.
    EXPECT_EQ(ResourcePack::instance(), pack);
}

TEST_F(ResourcePackTest, UnknownNamesEndTheShow) {
    testpc::ModeLog video;
    machine().setVideo(&video);
    addEntry("pal.dat", bytesOf("p"));
    writeArchive();
    // The archive is read before the exit checks, so each expected exit comes from a lookup and
    // not from opening the file.
    ResourcePack::instance();
    // open: text mode first, then the message.
    EXPECT_SHOW_EXIT(ResourcePack::instance()->open("PAL.DAT"), 255, "^\\[mode 3\\]Can't find PAL.DAT\n$");
    // entrySize / entryOffset: silently, the video mode untouched.
    EXPECT_SHOW_EXIT(ResourcePack::instance()->entrySize("missing"), 255, "^$");
    // Lookup is exact: a trailing space is part of the name asked for.
    EXPECT_SHOW_EXIT(ResourcePack::instance()->entryOffset("pal.dat "), 255, "^$");
    machine().setVideo(nullptr);
}

TEST_F(ResourcePackTest, NoArchiveEndsTheShow) {
    // The archive is velmorak.dat in the working directory; without it the show exits 255 before
    // any video mode is set.
    EXPECT_SHOW_EXIT(ResourcePack::instance(), 255, "^Can't open velmorak.dat\n$");
}

// fopen takes a directory on Linux: the first read tells, and says so.
TEST_F(ResourcePackTest, ADirectoryInItsPlaceIsNamedAsOne) {
    ASSERT_TRUE(std::filesystem::create_directory("velmorak.dat"));
    EXPECT_SHOW_EXIT(ResourcePack::instance(), 255, "^velmorak.dat is a directory\n$");
    // Removed so later tests in this directory find no archive path taken.
    std::filesystem::remove("velmorak.dat");
}

TEST_F(ResourcePackTest, DamagedArchivesAreRefusedAtOpen) {
    formats::ArchiveWriter two;
    ASSERT_TRUE(two.add("a.bin", bytesOf("0123456789")));
    ASSERT_TRUE(two.add("b.bin", bytesOf("xyz")));
    const std::vector<uint8_t> whole = two.bytes();
    std::vector<uint8_t> negative = whole;
    // Bytes 13 to 16 are a.bin's size field, right after its 12-byte name; four 0xFF bytes read as
    // -1, which must be refused rather than treated as small.
    negative[1 + 12] = 0xFF;  // size of a.bin = -1
    negative[1 + 13] = 0xFF;
    negative[1 + 14] = 0xFF;
    negative[1 + 15] = 0xFF;
    std::vector<uint8_t> huge = whole;
    // Byte 32 = 1 + 16 + 15 is the last of b.bin's four size bytes.
    huge[1 + 16 + 15] = 0x7F;  // size of b.bin near 2 GB

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // The two-entry archive has a 33-byte directory, then a.bin at 33 and b.bin at 43, 46 bytes in
    // all; the cut cases fall inside the directory (30), right after it (33), or one byte before
    // the end.
    const std::vector<Case> cases = {
        {"no count byte", {}, "^velmorak.dat is empty\n$"},
        {"count only", {2}, "^velmorak.dat is shorter than its directory of 2 entries\n$"},
        {"directory cut", std::vector<uint8_t>(whole.begin(), whole.begin() + 30),
         "^velmorak.dat is shorter than its directory of 2 entries\n$"},
        {"last entry cut", std::vector<uint8_t>(whole.begin(), whole.end() - 1),
         "^velmorak.dat is damaged: entry 'b.bin' runs past the end of the file\n$"},
        {"no data at all", std::vector<uint8_t>(whole.begin(), whole.begin() + 33),
         "^velmorak.dat is damaged: entry 'a.bin' runs past the end of the file\n$"},
        {"negative size", negative, "^velmorak.dat is damaged: entry 'a.bin' runs past the end of the file\n$"},
        {"size near 2 GB", huge, "^velmorak.dat is damaged: entry 'b.bin' runs past the end of the file\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the whole file, so the cases don't affect each other.
        writeFile("velmorak.dat", c.bytes);
        EXPECT_SHOW_EXIT(ResourcePack::instance(), 255, c.message);
    }
}

TEST_F(ResourcePackTest, BytesAfterTheLastEntryAreTolerated) {
    addEntry("a.bin", bytesOf("abc"));
    // Only an entry running past the end is an error; one extra byte after the data is written
    // straight to disk.
    std::vector<uint8_t> bytes = archive_.bytes();
    bytes.push_back(0x99);
    writeFile("velmorak.dat", bytes);
    EXPECT_EQ(readFrom(ResourcePack::instance()->open("a.bin"), 3), "abc");
}

TEST_F(ResourcePackTest, DirectoryReaderReportsInsteadOfExiting) {
    formats::ArchiveWriter writer;
    ASSERT_TRUE(writer.add("a.bin", bytesOf("0123456789")));
    std::vector<uint8_t> bytes = writer.bytes();
    std::vector<PackEntry> entries;
    std::string why;
    FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    ASSERT_NE(f, nullptr);
    // Returns true and fills entries; the message it reports lacks the archive name that the
    // exiting path puts in front.
    EXPECT_TRUE(ResourcePack::readDirectory(f, static_cast<int64_t>(bytes.size()), entries, why));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].name, "a.bin");
    // One entry: 1 count byte + 16 directory bytes puts the data at 17.
    EXPECT_EQ(entries[0].offset, 17);
    // The same bytes claimed to be one byte shorter: refused, nothing kept.
    std::rewind(f);
    // The rewind is needed because the first read left the stream past the directory.
    EXPECT_FALSE(ResourcePack::readDirectory(f, static_cast<int64_t>(bytes.size()) - 1, entries, why));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(why, "is damaged: entry 'a.bin' runs past the end of the file");
    std::fclose(f);
}

}  // namespace
