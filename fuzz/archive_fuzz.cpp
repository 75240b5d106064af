// The archive directory: any bytes are either refused with a reason or give
// entries that lie inside the file, and reading every entry stays inside it.
#include <string>
#include <vector>

#include "assets/resource_pack.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fuzz::openInput(data, size);
    std::vector<PackEntry> entries;
    std::string why;
    const bool ok = ResourcePack::readDirectory(f, static_cast<int64_t>(size), entries, why);
    if (!ok) fuzz::check(entries.empty() && !why.empty());
    if (ok) {
        fuzz::check(entries.size() == data[0]);
        int64_t expected = 1 + 16 * static_cast<int64_t>(entries.size());
        for (const PackEntry& e : entries) {
            fuzz::check(e.size >= 0 && e.offset == expected);
            fuzz::check(static_cast<int64_t>(e.offset) + e.size <= static_cast<int64_t>(size));
            fuzz::check(e.name[12] == 0 && e.rawName[12] == 0);
            expected += e.size;
            // The entry's bytes are all there.
            fuzz::check(std::fseek(f, e.offset, SEEK_SET) == 0);
            std::vector<char> bytes(static_cast<size_t>(e.size));
            fuzz::check(std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size());
        }
    }
    std::fclose(f);
    return 0;
}
