#include "assets/resource_pack.h"

#include <cstdlib>
#include <cstring>

#include "pc/pc.h"
#include "video/vga.h"

namespace {
ResourcePack* g_pack = nullptr;
}

ResourcePack* ResourcePack::instance() {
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
    // strtok(name, " "): leading spaces are skipped by strtok, but the name
    // keeps them because the pointer used is the buffer's start; the token
    // ends at the first space after a non-space character.
    int j = 0;
    while (j < 12 && name[j] == ' ') ++j;
    while (j < 12 && name[j] != ' ' && name[j] != 0) ++j;
    if (j < 12) name[j] = 0;
}

ResourcePack::ResourcePack(const char* path) {
    file_ = std::fopen(path, "rb");
    if (!file_) {
        std::printf("Can't open %s\n", path);
        pc::exit(255);
    }
    int n = std::fgetc(file_);
    if (n == EOF) {
        std::printf("Archive %s is empty\n", path);
        pc::exit(255);
    }
    count_ = n;
    entries_ = new PackEntry[count_ > 0 ? count_ : 1];
    int64_t offset = 1 + 16 * static_cast<int64_t>(count_);
    for (int k = 0; k < count_; ++k) {
        PackEntry& e = entries_[k];
        std::memset(&e, 0, sizeof e);
        uint8_t size[4];
        if (std::fread(e.rawName, 1, 12, file_) != 12 || std::fread(size, 1, 4, file_) != 4) {
            std::printf("Archive %s is shorter than its directory\n", path);
            pc::exit(255);
        }
        decodeName(e.rawName, e.name);
        e.size = static_cast<int32_t>(size[0] | (size[1] << 8) | (size[2] << 16) |
                                      (static_cast<uint32_t>(size[3]) << 24));
        e.offset = static_cast<int32_t>(offset);
        offset += e.size;
    }
}

ResourcePack::~ResourcePack() {
    if (file_) std::fclose(file_);
    delete[] entries_;
}

const PackEntry* ResourcePack::find(const char* name) const {
    for (int k = 0; k < count_; ++k)
        if (std::strcmp(entries_[k].name, name) == 0) return &entries_[k];
    return nullptr;
}

FILE* ResourcePack::open(const char* name) {
    const PackEntry* e = find(name);
    if (!e) {
        setVideoMode(3);
        std::printf("Can't find %s\n", name);
        pc::exit(255);
    }
    std::fseek(file_, e->offset, SEEK_SET);
    return file_;
}

int32_t ResourcePack::entrySize(const char* name) {
    const PackEntry* e = find(name);
    if (!e) pc::exit(255);
    return e->size;
}

int32_t ResourcePack::entryOffset(const char* name) {
    const PackEntry* e = find(name);
    if (!e) pc::exit(255);
    return e->offset;
}
