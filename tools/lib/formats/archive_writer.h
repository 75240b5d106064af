// Writes velmorak.dat archives: entry count, scrambled 12-byte names with their
// sizes, then the entries back to back.  The name key is the reader's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace formats {

struct ArchiveEntry {
    std::string name;
    std::vector<uint8_t> data;
};

class ArchiveWriter {
public:
    static constexpr size_t kMaxEntries = 255;
    static constexpr size_t kMaxNameLength = 12;

    // Adds an entry; returns false (and sets error()) for a bad name or a full archive.
    bool add(const std::string& name, std::vector<uint8_t> data);
    // Adds an entry whose name is up to 12 bytes taken as they are (leading or
    // inner spaces, zero bytes), padded with spaces: directories that add()
    // refuses but a reader must still cope with.  False only for a name longer
    // than 12 bytes or a full archive.
    bool addRaw(const std::string& name, std::vector<uint8_t> data);
    const std::vector<ArchiveEntry>& entries() const { return entries_; }

    // The whole archive file.
    std::vector<uint8_t> bytes() const;
    // Writes it; false (and error()) when the file cannot be written.
    bool write(const std::string& path) const;
    const std::string& error() const { return error_; }

    // The 12 stored bytes of a name: padded with spaces, key added.
    static void encodeName(const std::string& name, uint8_t out[12]);

private:
    std::vector<ArchiveEntry> entries_;
    mutable std::string error_;
};

}  // namespace formats
