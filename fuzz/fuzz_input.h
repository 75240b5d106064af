// Helpers shared by the fuzz targets: the input as a read-only stream, and a
// current emulated PC for loaders that allocate memory blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/machine/machine.h"

namespace fuzz {

// The fuzzer's bytes as a FILE (fmemopen does not write to them in "rb").
inline FILE* openInput(const uint8_t* data, size_t size) {
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) std::abort();
    return f;
}

// One machine for the whole run; loaders get their blocks from its DPMI host.
inline host::Machine& machine() {
    static host::Machine* m = [] {
        auto* created = new host::Machine();
        created->makeCurrent();
        return created;
    }();
    return *m;
}

// A broken invariant is a finding: stop with a trap libFuzzer reports.
inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace fuzz
