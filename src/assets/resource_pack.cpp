/*
 * Keeps one process-wide archive reader. instance() opens the file on first use, and readDirectory
 * checks the count byte and the 16-byte entries against the file's size; open(), entrySize() and
 * entryOffset() then look names up one by one. Every entry is read through the one FILE handle, so
 * open() moves the position for all readers, and an entry must be read before another is opened.
 * Failed lookups and a bad archive end the program with exit 255, while readDirectory only
 * reports.
 */
#include "assets/resource_pack.h"

#include <cerrno>
#include <cstring>

#include "pc/pc.h"
#include "video/modex.h"

namespace {
ResourcePack* g_pack = nullptr;
}

ResourcePack* ResourcePack::instance() {
    // Created lazily, so the first caller pays for opening and checking the archive.
    if (!g_pack) g_pack = new ResourcePack(kPackFileName);
    return g_pack;
}

void ResourcePack::destroy() {
    delete g_pack;
    g_pack = nullptr;
}

void ResourcePack::decodeName(const char raw[12], char name[13]) {
    std::memset(name, 0, 13);
    for (int j = 0; j < 12; ++j)
        name[j] = static_cast<char>(static_cast<uint8_t>(raw[j]) - kPackNameKey);
    // strtok(name, " ") on the buffer: it skips leading spaces and puts a zero
    // at the first space after the token, but the name is taken from the
    // buffer's start, so leading spaces stay part of it.
    int j = 0;
    while (j < 12 && name[j] == ' ') ++j;
    while (j < 12 && name[j] != ' ' && name[j] != 0) ++j;
    // For example, a buffer of "  AB CD" padded with spaces stops after B, giving "  AB". When all
    // 12 bytes are non-space, j reaches 12 and the terminator comes from the memset.
    if (j < 12) name[j] = 0;
}

bool ResourcePack::readDirectory(FILE* file, int64_t fileSize, std::vector<PackEntry>& entries,
                                 std::string& why) {
    entries.clear();
    // Cleared so that a failed read reports its own errno and not one left by an earlier call.
    errno = 0;
    int n = std::fgetc(file);
    if (n == EOF && std::ferror(file)) {
        // fopen takes a directory on Linux; the first read says what it is.
        why = errno == EISDIR ? std::string("is a directory")
                              : std::string("can't be read: ") + std::strerror(errno);
        return false;
    }
    if (n == EOF || fileSize < 1) {
        why = "is empty";
        return false;
    }
    // The count byte is followed by 16 bytes per entry: for example, 3 entries put the first
    // entry's data at byte 49.
    const int64_t dataStart = 1 + 16 * static_cast<int64_t>(n);
    if (fileSize < dataStart) {
        why = "is shorter than its directory of " + std::to_string(n) + " entries";
        return false;
    }
    entries.resize(static_cast<size_t>(n));
    int64_t offset = dataStart;
    // Entries are laid out back to back in directory order, so each offset is the previous offset
    // plus the previous size.
    for (PackEntry& e : entries) {
        std::memset(&e, 0, sizeof e);
        uint8_t size[4];
        if (std::fread(e.rawName, 1, 12, file) != 12 || std::fread(size, 1, 4, file) != 4) {
            why = "is shorter than its directory of " + std::to_string(n) + " entries";
            entries.clear();
            return false;
        }
        decodeName(e.rawName, e.name);
        // The top byte is widened to unsigned before shifting, and sizes of 2^31 or more become
        // negative and are refused just below.
        e.size = static_cast<int32_t>(size[0] | (size[1] << 8) | (size[2] << 16) |
                                      (static_cast<uint32_t>(size[3]) << 24));
        // Any failure clears entries, so callers never see a partial directory.
        if (e.size < 0 || offset + e.size > fileSize || offset + e.size > INT32_MAX) {
            why = std::string("is damaged: entry '") + e.name + "' runs past the end of the file";
            entries.clear();
            return false;
        }
        e.offset = static_cast<int32_t>(offset);
        offset += e.size;
    }
    return true;
}

ResourcePack::ResourcePack(const char* path) {
    file_ = std::fopen(path, "rb");
    if (!file_) {
        std::printf("Can't open %s\n", path);
        pc::exit(255);
    }
    // The size is taken once; every entry must lie inside it.
    int64_t size = -1;
    if (std::fseek(file_, 0, SEEK_END) == 0) size = std::ftell(file_);
    std::string why;
    if (size < 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        why = "can't be read";
    } else if (readDirectory(file_, size, entries_, why)) {
        return;
    }
    std::printf("%s %s\n", path, why.c_str());
    pc::exit(255);
}

ResourcePack::~ResourcePack() {
    if (file_) std::fclose(file_);
}

const PackEntry* ResourcePack::find(const char* name) const {
    for (const PackEntry& e : entries_)
        if (std::strcmp(e.name, name) == 0) return &e;
    return nullptr;
}

FILE* ResourcePack::open(const char* name) {
    const PackEntry* e = find(name);
    if (!e) {
        setVideoMode(3);
        std::printf("Can't find %s\n", name);
        pc::exit(255);
    }
    // Moves the handle that every reader shares.
    std::fseek(file_, e->offset, SEEK_SET);
    return file_;
}

int32_t ResourcePack::entrySize(const char* name) {
    const PackEntry* e = find(name);
    // Exits without printing anything.
    if (!e) pc::exit(255);
    return e->size;
}

int32_t ResourcePack::entryOffset(const char* name) {
    const PackEntry* e = find(name);
    if (!e) pc::exit(255);
    return e->offset;
}
