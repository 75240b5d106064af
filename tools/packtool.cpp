// packtool: the velmorak.dat archive on the command line.
//
//   packtool list FILE             name, size and offset of every entry
//   packtool extract FILE DIR      every entry into DIR as a file of its name
//   packtool create FILE ENTRY...  a new archive from files, named by base name
//   packtool preview FILE DIR      the pictures, strips, dancers and font as PNGs
//
// Archives are read with the same checked directory reader the show uses, but
// never through the show's singleton (which ends the process): a damaged file
// is one clear line and exit 1.  Usage errors exit 2.  The preview decodes
// entries with the show's own loaders on an emulated PC of its own; an entry
// it can't decode is named on stderr and skipped, and the exit status is 1.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/archive_writer.h"
#include "assets/resource_pack.h"
#include "host/machine/machine.h"
#include "archive/preview.h"

namespace {

namespace fs = std::filesystem;

// Exit status 1 covers any file that can't be read or written or is damaged, and 2 covers a bad
// command line; each command returns 0 itself on success.
constexpr int kExitIo = 1;
constexpr int kExitUsage = 2;

// Printed after every usage error message, and ahead of kHelp for --help.
const char kUsage[] =
    "usage: packtool list FILE\n"
    "       packtool extract FILE DIR\n"
    "       packtool create FILE ENTRY...\n"
    "       packtool preview FILE DIR\n"
    "       packtool --help\n";

const char kHelp[] =
    "\n"
    "The velmorak.dat archive: an entry count, a directory of scrambled 12-byte\n"
    "names with their sizes, then the entries back to back.\n"
    "\n"
    "  list FILE             print the name, size and offset of each entry\n"
    "  extract FILE DIR      write each entry to DIR/NAME (DIR is created if needed);\n"
    "                        when two entries share a name, the first is written,\n"
    "                        as the show reads the first\n"
    "  create FILE ENTRY...  write a new archive holding the given files, in order,\n"
    "                        each named by its base name (1 to 12 printable\n"
    "                        characters, no spaces; at most 255 entries)\n"
    "  preview FILE DIR      write PNG pictures of the archive's art into DIR (created\n"
    "                        if needed), one line per file written:\n"
    "                          NAME.png for every picture NAME.pcx, in its palette\n"
    "                          NAME.png for every palette strip NAME.tga (256 x 256,\n"
    "                            row r is palette row r)\n"
    "                          danceN.png for every dancer danceN.dat + danceNb.dat:\n"
    "                            its 256 frames at quarter size, 16 to a row\n"
    "                          NAME_sample.png for every font NAME.fnt: sample lines\n"
    "                            set with it, grey on black as in the end scroller\n"
    "                        an entry that is damaged or lacks its partner is named\n"
    "                        on stderr and skipped, and the exit status is 1\n"
    "\n"
    "Exit status: 0 done, 1 a file can't be read or written or is damaged,\n"
    "2 a usage error.\n";

// Never returns: std::exit ends the process without running destructors of local objects such as
// Archive, but it still flushes and closes open C streams.
[[noreturn]] void fail(int code, const std::string& message) {
    std::fprintf(stderr, "packtool: %s\n", message.c_str());
    std::exit(code);
}

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "packtool: %s\n%s", message.c_str(), kUsage);
    std::exit(kExitUsage);
}

// Must be called straight after the failing call, before anything else can overwrite errno.
std::string systemError() { return std::strerror(errno); }

// A name as a terminal can show it: bytes outside printable ASCII as \xNN.
std::string printable(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // The backslash is escaped too, so the output can't be confused with an escape; the byte
        // 0x07 prints as \x07 and a backslash prints as \x5C.
        if (c >= 32 && c < 127 && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Owns the open archive file, which is closed when a command returns normally; entries holds the
// checked directory read by openArchive.
struct Archive {
    FILE* file = nullptr;
    std::vector<PackEntry> entries;
    ~Archive() {
        if (file) std::fclose(file);
    }
};

// A directory is rejected before fopen so the message names the real problem; on any failure fail
// ends the process, so callers only continue with a file and a valid directory.
void openArchive(const std::string& path, Archive& archive) {
    if (fs::is_directory(path)) fail(kExitIo, "can't read " + path + ": it is a directory");
    archive.file = std::fopen(path.c_str(), "rb");
    if (!archive.file) fail(kExitIo, "can't open " + path + ": " + systemError());
    int64_t size = -1;
    // The size is found by seeking to the end; if that fails, size stays -1 and counts as a read
    // error.
    if (std::fseek(archive.file, 0, SEEK_END) == 0) size = std::ftell(archive.file);
    // Rewinding is needed because readDirectory starts from the current position, and it receives
    // the size so it can check the directory against the file's length.
    if (size < 0 || std::fseek(archive.file, 0, SEEK_SET) != 0)
        fail(kExitIo, "can't read " + path + ": " + systemError());
    std::string why;
    if (!ResourcePack::readDirectory(archive.file, size, archive.entries, why))
        fail(kExitIo, path + " " + why);
}

int list(const std::string& path) {
    Archive archive;
    openArchive(path, archive);
    // The name column is 12 wide, the longest name create accepts.
    std::printf("%-12s %10s %10s\n", "name", "size", "offset");
    for (const PackEntry& e : archive.entries)
        std::printf("%-12s %10d %10d\n", printable(e.name).c_str(), e.size, e.offset);
    return 0;
}

int extract(const std::string& path, const std::string& dir) {
    Archive archive;
    openArchive(path, archive);
    // Every name is checked before anything is written.
    for (const PackEntry& e : archive.entries)
        if (!archive::preview::plainFileName(e.name))
            fail(kExitIo, path + " holds an entry named '" + printable(e.name) +
                              "', which is not a plain file name; nothing extracted");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) fail(kExitIo, "can't create directory " + dir);

    // Names already written: a later entry with the same name is skipped, so the file on disk is
    // always the first one, as the show reads it.
    std::set<std::string> written;
    // One 64 KiB buffer is reused for every entry; a 150000-byte entry is copied as 65536, 65536
    // and then 18928 bytes.
    std::vector<uint8_t> buffer(1 << 16);
    for (const PackEntry& e : archive.entries) {
        if (!written.insert(e.name).second) {
            std::fprintf(stderr, "packtool: skipping a second entry named '%s' (the show reads the first)\n",
                         e.name);
            continue;
        }
        const std::string target = (fs::path(dir) / e.name).string();
        // Each entry is reached by its directory offset, because skipped duplicates leave the read
        // position in the wrong place.
        if (std::fseek(archive.file, e.offset, SEEK_SET) != 0)
            fail(kExitIo, "can't read " + path + ": " + systemError());
        FILE* out = std::fopen(target.c_str(), "wb");
        if (!out) fail(kExitIo, "can't write " + target + ": " + systemError());
        int64_t left = e.size;
        bool ok = true;
        while (ok && left > 0) {
            // Each chunk is the smaller of the bytes left and the buffer size, so the loop never
            // reads past the end of the entry.
            size_t chunk = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
            ok = std::fread(buffer.data(), 1, chunk, archive.file) == chunk &&
                 std::fwrite(buffer.data(), 1, chunk, out) == chunk;
            left -= static_cast<int64_t>(chunk);
        }
        // fclose is called first, so the file is closed even after a failed copy, and a failure
        // while flushing also counts.
        ok = (std::fclose(out) == 0) && ok;
        // A partly written target file is left in place when this fails.
        if (!ok) fail(kExitIo, "can't extract '" + std::string(e.name) + "' to " + target);
    }
    return 0;
}

int create(const std::string& path, const std::vector<std::string>& inputs) {
    if (inputs.empty()) usageError("create needs at least one entry");
    // The count is checked before any name, so too many entries is reported first, with a usage
    // status.
    if (inputs.size() > formats::ArchiveWriter::kMaxEntries)
        usageError("an archive holds at most 255 entries, " + std::to_string(inputs.size()) + " given");
    // All names first, so a bad one is reported before any file is read.
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& input : inputs) {
        std::string name = fs::path(input).filename().string();
        if (name.empty() || name.size() > formats::ArchiveWriter::kMaxNameLength)
            usageError("entry name '" + name + "' (from " + input + ") must have 1 to 12 characters");
        for (unsigned char c : name)
            if (c <= ' ' || c >= 127)
                usageError("entry name '" + name + "' may only hold printable characters without spaces");
        if (!seen.insert(name).second)
            usageError("two entries are named '" + name + "'; the show would only ever read the first");
        names.push_back(name);
    }

    formats::ArchiveWriter writer;
    // A running estimate of the archive's size: 1 for the count plus 16 per directory record, so
    // three inputs start at 49, and each file's size is added after it is read.
    int64_t total = 1 + 16 * static_cast<int64_t>(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        if (fs::is_directory(input)) fail(kExitIo, "can't read " + input + ": it is a directory");
        FILE* in = std::fopen(input.c_str(), "rb");
        if (!in) fail(kExitIo, "can't open " + input + ": " + systemError());
        std::vector<uint8_t> data;
        // A 64 KiB stack buffer; each read appends to data until fread returns 0.
        uint8_t chunk[1 << 16];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
            data.insert(data.end(), chunk, chunk + got);
            // Checked after every chunk, so an input that would push the archive past INT32_MAX is
            // stopped partway instead of being read whole.
            if (total + static_cast<int64_t>(data.size()) > INT32_MAX) {
                std::fclose(in);
                fail(kExitIo, "the archive would be larger than 2 GB at " + input);
            }
        }
        // fread returning 0 means either end of file or an error; ferror tells the two apart.
        bool readError = std::ferror(in) != 0;
        std::fclose(in);
        if (readError) fail(kExitIo, "can't read " + input);
        total += static_cast<int64_t>(data.size());
        // A name or entry the writer rejects is reported as a usage error with status 2, not as an
        // I/O error.
        if (!writer.add(names[i], std::move(data))) usageError(writer.error());
    }
    // Nothing is written to path until every input has been read, so a failed input leaves any
    // existing archive at path untouched.
    if (!writer.write(path)) fail(kExitIo, writer.error());
    return 0;
}

int previewCommand(const std::string& path, const std::string& dir) {
    Archive archive;
    openArchive(path, archive);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) fail(kExitIo, "can't create directory " + dir);
    // The show's loaders take their memory blocks from an emulated PC.
    host::Machine machine;
    // makeCurrent must come before the loaders run, and machine lives until the preview returns,
    // because they take their memory from it.
    machine.makeCurrent();
    // The preview's result is the exit status, 1 when any entry was skipped.
    return archive::preview::writeArchivePreview(archive.file, archive.entries, dir, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
    // The program name is dropped, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) usageError("no command given");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (command == "list") {
        if (args.size() != 2) usageError("list takes one archive");
        return list(args[1]);
    }
    if (command == "extract") {
        if (args.size() != 3) usageError("extract takes an archive and a directory");
        return extract(args[1], args[2]);
    }
    if (command == "create") {
        // create with an archive but no entries passes this check and reaches create's own
        // empty-list error.
        if (args.size() < 2) usageError("create takes an archive and its entries");
        return create(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    }
    if (command == "preview") {
        if (args.size() != 3) usageError("preview takes an archive and a directory");
        return previewCommand(args[1], args[2]);
    }
    // usageError never returns, so main needs no final return after it.
    usageError("unknown command '" + command + "'");
}
