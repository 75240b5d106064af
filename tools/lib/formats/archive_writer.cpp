/*
 * Collects named entries in memory and serialises them in order. The output is one count byte,
 * then for each entry a 12-byte encoded name and a 4-byte little-endian size, then every entry's
 * data in insertion order. add checks the name's characters before handing off to addRaw, which
 * checks only length, count and size. Failures leave a message that error() returns.
 */
#include "formats/archive_writer.h"

#include <cstdio>

#include "assets/resource_pack.h"

namespace formats {

// Names shorter than 12 characters are padded with spaces, and every byte is shifted by
// kPackNameKey, wrapping modulo 256.
void ArchiveWriter::encodeName(const std::string& name, uint8_t out[12]) {
    for (size_t j = 0; j < 12; ++j) {
        uint8_t c = j < name.size() ? static_cast<uint8_t>(name[j]) : ' ';
        out[j] = static_cast<uint8_t>(c + kPackNameKey);
    }
}

bool ArchiveWriter::add(const std::string& name, std::vector<uint8_t> data) {
    if (name.empty() || name.size() > kMaxNameLength) {
        error_ = "entry name '" + name + "' must have 1 to 12 characters";
        return false;
    }
    for (char c : name) {
        if (c == ' ' || static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126) {
            error_ = "entry name '" + name + "' may only hold printable characters without spaces";
            return false;
        }
    }
    return addRaw(name, std::move(data));
}

// No character check here: names with spaces, control bytes or no characters at all are accepted.
bool ArchiveWriter::addRaw(const std::string& name, std::vector<uint8_t> data) {
    if (name.size() > kMaxNameLength) {
        error_ = "entry name '" + name + "' is longer than 12 characters";
        return false;
    }
    // The directory's count is a single byte.
    if (entries_.size() >= kMaxEntries) {
        error_ = "an archive holds at most 255 entries";
        return false;
    }
    // Sizes are stored in four bytes.
    if (data.size() > 0x7FFFFFFF) {
        error_ = "entry '" + name + "' is larger than 2 GB";
        return false;
    }
    entries_.push_back(ArchiveEntry{name, std::move(data)});
    return true;
}

// One entry "a" holding 3 bytes gives 1 + 16 + 3 = 20 bytes.
std::vector<uint8_t> ArchiveWriter::bytes() const {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(entries_.size()));
    for (const auto& e : entries_) {
        uint8_t raw[12];
        encodeName(e.name, raw);
        out.insert(out.end(), raw, raw + 12);
        uint32_t size = static_cast<uint32_t>(e.data.size());
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    }
    for (const auto& e : entries_) out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

bool ArchiveWriter::write(const std::string& path) const {
    std::vector<uint8_t> data = bytes();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error_ = "can't write " + path;
        return false;
    }
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose runs even after a short write, and its own failure also counts as a failed write.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) error_ = "can't write " + path;
    return ok;
}

}  // namespace formats
