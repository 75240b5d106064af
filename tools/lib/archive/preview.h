// Pictures of what an archive holds, for people to look at: every picture in
// its own palette, the palette strips, a sheet of every dancer's frames, and a
// sample of the scroller font.  Entries are decoded with the show's own checked
// loaders (which need a current emulated PC for their memory blocks) or with a
// walk that never reads past an entry; a damaged entry is refused with a
// reason, never drawn from bytes that are not its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "assets/resource_pack.h"

namespace archive::preview {

// 8-bit RGB, row after row.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

using Bytes = std::vector<uint8_t>;

// Each decoder returns true and fills `out`, or false with the reason in
// `why`, worded to follow the entry's name ("is truncated").

// A PCX entry as the show loads it, shown through its palette as the VGA's
// DAC shows it (6-bit components widened to 8 bits).
bool picture(const Bytes& entry, Image& out, std::string& why);
// A palette strip as the tunnel reads it: the 18-byte header skipped, then
// 256 rows of 256 blue-green-red pixels; row r is palette row r.
bool paletteStrip(const Bytes& entry, Image& out, std::string& why);

// Dancer sheets: 16 x 16 thumbnails of the frames at a quarter of their size,
// frame k at column k mod 16, row k div 16, light figures on dark.
constexpr int kSheetColumns = 16;
constexpr int kThumbWidth = 80, kThumbHeight = 60;
constexpr int kSheetWidth = kSheetColumns * (kThumbWidth + 1) + 1;
constexpr int kSheetHeight = kSheetColumns * (kThumbHeight + 1) + 1;
// One frame decoded into a 320 x 240 mask (1 = covered), drawn at offset 0
// and clipped as the show clips.  False when the frame's offset or any of its
// bytes lies past the frames entry.
bool dancerFrame(const Bytes& frames, const Bytes& offsets, int k, std::vector<uint8_t>& mask, std::string& why);
bool dancerSheet(const Bytes& frames, const Bytes& offsets, Image& out, std::string& why);

// The lines of the font sample, each set in a strip of kSampleLineRows.
extern const std::vector<std::string> kSampleLines;
constexpr int kSampleLineRows = 30;
// The descriptor parsed as the scroller parses it; `pageEntry` looks up the
// page picture by name (false when there is none).  The sample is the lines
// above on black, centred as the scroller centres them, in its grey palette.
bool fontSample(const Bytes& descriptor, const std::string& descriptorName,
                const std::function<bool(const std::string&, Bytes&)>& pageEntry, Image& out, std::string& why);

// A name that lands inside a directory: no path separators, no parent
// references, nothing empty or made of dots and spaces alone.
bool plainFileName(const std::string& name);

// Writes the preview of the archive open as `archive`, with directory
// `entries`, into `dir` (which must exist).  One line on `out` per file
// written, one line on `err` per entry refused.  Returns 0 when everything
// was written, 1 when an entry was refused or a file could not be written.
int writeArchivePreview(FILE* archive, const std::vector<PackEntry>& entries, const std::string& dir, FILE* out,
                        FILE* err);

}  // namespace archive::preview
