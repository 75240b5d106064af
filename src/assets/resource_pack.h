// velmorak.dat: one archive holding every asset, read through one shared handle.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Fixed 8-bit key subtracted from every stored name byte (the writer adds it).
constexpr uint8_t kPackNameKey = 0x5A;
constexpr const char* kPackFileName = "velmorak.dat";

struct PackEntry {
    char rawName[13];  // the 12 stored bytes, zero-terminated
    char name[13];     // decoded and cut at the first space after a non-space
    int32_t size;
    int32_t offset;    // absolute position of the entry's first byte
};

class ResourcePack {
public:
    // Opens velmorak.dat on first use ("Can't open %s\n", exit 255).  A damaged
    // directory (no count byte, shorter than its directory, entries past the
    // end of the file) is refused with one line and exit 255.
    static ResourcePack* instance();
    // Drops the singleton (the destructor runs); the next instance() reopens.
    static void destroy();

    // Seek the shared handle to the entry's first byte and return it.  A name
    // not in the archive: text mode, "Can't find %s\n", exit 255.
    FILE* open(const char* name);
    // Size / absolute offset of the entry; an unknown name exits 255 silently.
    int32_t entrySize(const char* name);
    int32_t entryOffset(const char* name);

    int count() const { return static_cast<int>(entries_.size()); }
    const PackEntry& entry(int k) const { return entries_[k]; }
    FILE* file() const { return file_; }

    ~ResourcePack();
    ResourcePack(const ResourcePack&) = delete;
    ResourcePack& operator=(const ResourcePack&) = delete;

    // Decodes a stored 12-byte name as the reader does (tests and tools).
    static void decodeName(const char raw[12], char name[13]);

    // Reads the directory of an archive of `fileSize` bytes from the start of
    // `file` and checks it against that size.  Never exits and never reads
    // past the file: on success fills `entries` and returns true; otherwise
    // returns false with the reason in `why`, worded to follow the file's
    // name ("is empty").  Shared with the tools and the fuzz target.
    static bool readDirectory(FILE* file, int64_t fileSize, std::vector<PackEntry>& entries,
                              std::string& why);

private:
    explicit ResourcePack(const char* path);
    const PackEntry* find(const char* name) const;

    FILE* file_ = nullptr;
    std::vector<PackEntry> entries_;
};
