// velmorak.dat: one archive holding every asset, read through one shared handle.
#pragma once

#include <cstdint>
#include <cstdio>

// Fixed 8-bit key subtracted from every stored name byte (the writer adds it).
constexpr uint8_t kPackNameKey = 0x5A;
constexpr const char* kPackFileName = "velmorak.dat";

struct PackEntry {
    char rawName[13];
    char name[13];
    int32_t size;
    int32_t offset;
};

class ResourcePack {
public:
    // Opens velmorak.dat on first use ("Can't open %s\n", exit 255).
    static ResourcePack* instance();
    // Drops the singleton (the destructor runs); the next instance() reopens.
    static void destroy();

    // Seek the shared handle to the entry's first byte and return it.  A name
    // not in the archive: text mode, "Can't find %s\n", exit 255.
    FILE* open(const char* name);
    // Size / absolute offset of the entry; an unknown name exits 255 silently.
    int32_t entrySize(const char* name);
    int32_t entryOffset(const char* name);

    int count() const { return count_; }
    const PackEntry& entry(int k) const { return entries_[k]; }
    FILE* file() const { return file_; }

    ~ResourcePack();

    // Decodes a stored 12-byte name as the reader does (tests and tools).
    static void decodeName(const char raw[12], char name[13]);

private:
    explicit ResourcePack(const char* path);
    const PackEntry* find(const char* name) const;

    FILE* file_ = nullptr;
    int count_ = 0;
    PackEntry* entries_ = nullptr;
};
