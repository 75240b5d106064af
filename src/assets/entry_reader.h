// Byte-wise reads from the archive's shared handle that stop at the end of
// one entry, so a damaged entry never reads into the next one.
#pragma once

#include <cstdint>
#include <cstdio>

struct EntryReader {
    FILE* file;
    int64_t left;  // bytes of the entry not read yet

    int get() {
        if (left <= 0) return EOF;
        --left;
        return std::getc(file);
    }
    // A little-endian 32-bit integer; false at the entry's end.
    bool getInt(int32_t& value) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            int b = get();
            if (b == EOF) return false;
            v |= static_cast<uint32_t>(b) << (8 * i);
        }
        value = static_cast<int32_t>(v);
        return true;
    }
};
