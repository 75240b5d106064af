/*
 * Turns entries of a packed archive into PNG previews with the show's own decoders: PCX pictures
 * through their palette, TGA palette strips, a bitmap font drawn with sample lines from its page,
 * and each dancer as a sheet of 256 thumbnails. writeArchivePreview walks the entry list once,
 * picks a handler by the entry's name, reads bytes by seeking in the archive file and writes one
 * PNG per previewed entry into `dir`, printing each path and size. An entry that can't be
 * previewed is reported as skipped and sets status 1 while the walk goes on; a failed PNG write
 * ends it.
 */
#include "archive/preview.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "assets/pcx_image.h"
#include "effects/bitmap_font.h"
#include "host/frontends/outputs.h"

namespace archive::preview {
namespace {

namespace fs = std::filesystem;

// A dancer frame is a 320 x 240 mask, the offset table must cover 256 frames, and a strip is 256 x
// 256 pixels after an 18-byte TGA header.
constexpr int kFrameWidth = 320, kFrameHeight = 240;
constexpr int kFramesShown = 256;
constexpr int kStripSide = 256;
constexpr int kStripHeaderBytes = 18;
// Larger pictures are refused before any memory is asked for: the emulated
// PC's extended memory holds 16 MB.
constexpr int64_t kMostPicturePixels = 4 << 20;

// Widens a 6-bit DAC level to 8 bits by repeating its top bits in the bottom two: 63 gives 255, 32
// gives 130, 0 gives 0.
uint8_t scale6(uint8_t c) { return static_cast<uint8_t>((c << 2) | (c >> 4)); }

// The entry's bytes as a read-only stream for the show's loaders.
struct MemoryFile {
    FILE* file = nullptr;
    // An empty entry opens no stream, so `file` stays null and loadPicture reports it as
    // truncated; fmemopen takes a non-const buffer, hence the cast, but the mode is read-only.
    explicit MemoryFile(const Bytes& data) {
        if (!data.empty()) file = fmemopen(const_cast<uint8_t*>(data.data()), data.size(), "rb");
    }
    ~MemoryFile() {
        if (file) std::fclose(file);
    }
};

// Loads a PCX entry with the show's decoder; nullptr and `why` when refused.
std::unique_ptr<PcxImage> loadPicture(const Bytes& entry, std::string& why) {
    if (entry.size() >= 12) {
        // Size comes from bytes 8 to 11, the header's 16-bit little-endian maximum x and y, plus
        // one: xmax 319 gives a width of 320. Entries under 12 bytes go straight to the decoder.
        const int64_t w = (entry[8] | (entry[9] << 8)) + 1;
        const int64_t h = (entry[10] | (entry[11] << 8)) + 1;
        if (w * h > kMostPicturePixels) {
            why = "is too large to preview (" + std::to_string(w) + " x " + std::to_string(h) + ")";
            return nullptr;
        }
    }
    MemoryFile in(entry);
    if (!in.file) {
        why = "is truncated";
        return nullptr;
    }
    auto image = std::make_unique<PcxImage>();
    // decode returns null on success and a reason string otherwise.
    if (const char* reason = image->decode(in.file, static_cast<int64_t>(entry.size()))) {
        why = reason;
        return nullptr;
    }
    return image;
}

// Drops the last extension: "cloud1.pcx" gives "cloud1"; a name with no dot, or whose only dot is
// its first character, is kept whole.
std::string stem(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The string must be strictly longer than the tail, so ".pcx" alone is not taken as a picture.
    return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// "dance3.dat" -> "3": a frames entry is "dance", digits, ".dat".
bool dancerNumber(const std::string& name, std::string& number) {
    const std::string head = "dance", tail = ".dat";
    // At least one character must sit between head and tail, and all must be digits, so
    // "dance3b.dat" is not taken as a frames entry.
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 || !endsWith(name, tail))
        return false;
    number = name.substr(head.size(), name.size() - head.size() - tail.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Capitals, small letters, digits, punctuation and kerning pairs, each drawn centred on its own
// line of the sample.
const std::vector<std::string> kSampleLines = {
    "SKORVINA  V E L M O R A K",
    "ABCDEFGHIJKLM",
    "NOPQRSTUVWXYZ",
    "abcdefghijklm",
    "nopqrstuvwxyz",
    "0123456789",
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`",
    "AV To Wa Ty LT Yo P. F,",
    "Thank you for watching.",
};

bool picture(const Bytes& entry, Image& out, std::string& why) {
    std::unique_ptr<PcxImage> image = loadPicture(entry, why);
    if (!image) return false;
    out.width = image->width;
    out.height = image->height;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    const uint8_t* pal = image->palette->bytes;
    // Each pixel index is looked up in the picture's 6-bit palette and widened to 8 bits per
    // channel.
    for (size_t i = 0; i < static_cast<size_t>(out.width) * out.height; ++i)
        for (int c = 0; c < 3; ++c) out.rgb[3 * i + c] = scale6(pal[3 * image->pixels[i] + c]);
    return true;
}

bool paletteStrip(const Bytes& entry, Image& out, std::string& why) {
    // Only the length is checked; the TGA header's fields are not read, and bytes past the 256 x
    // 256 pixels are ignored.
    const size_t need = kStripHeaderBytes + static_cast<size_t>(kStripSide) * kStripSide * 3;
    if (entry.size() < need) {
        why = "is too short for 256 rows of 256 colours (" + std::to_string(entry.size()) + " of " +
              std::to_string(need) + " bytes)";
        return false;
    }
    out.width = out.height = kStripSide;
    out.rgb.resize(static_cast<size_t>(kStripSide) * kStripSide * 3);
    const uint8_t* bgr = entry.data() + kStripHeaderBytes;
    // Pixels are stored blue, green, red, so the first and third channels are swapped; rows keep
    // their stored order.
    for (size_t i = 0; i < static_cast<size_t>(kStripSide) * kStripSide; ++i) {
        out.rgb[3 * i] = bgr[3 * i + 2];
        out.rgb[3 * i + 1] = bgr[3 * i + 1];
        out.rgb[3 * i + 2] = bgr[3 * i];
    }
    return true;
}

// Frame k starts at the k-th little-endian 32-bit offset and holds a first row and an end row,
// then per row a run count and, if nonzero, a start x and that many lengths alternating covered
// and uncovered, starting covered.
bool dancerFrame(const Bytes& frames, const Bytes& offsets, int k, std::vector<uint8_t>& mask, std::string& why) {
    mask.assign(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0);
    const std::string frame = "frame " + std::to_string(k);
    if (offsets.size() < 4 * static_cast<size_t>(k + 1)) {
        why = "has no offset for " + frame + " in its table";
        return false;
    }
    const uint8_t* o = offsets.data() + 4 * k;
    const uint32_t offset = o[0] | (o[1] << 8) | (o[2] << 16) | (static_cast<uint32_t>(o[3]) << 24);
    size_t p = offset;
    const size_t end = frames.size();
    auto next = [&](int& value) {
        if (p >= end) return false;
        value = frames[p++];
        return true;
    };
    const std::string past = "has a " + frame + " that runs past the end of the entry";
    if (offset >= end) {
        why = "has a " + frame + " that starts past the end of the entry";
        return false;
    }
    int y = 0, endRow = 0;
    if (!next(y) || !next(endRow)) {
        why = past;
        return false;
    }
    for (; y < endRow; ++y) {
        int n = 0, x = 0;
        if (!next(n)) {
            why = past;
            return false;
        }
        if (n == 0) continue;
        if (!next(x)) {
            why = past;
            return false;
        }
        for (int i = 0; i < n; ++i) {
            int len = 0;
            if (!next(len)) {
                why = past;
                return false;
            }
            // Rows from 240 on and columns outside 0 to 319 are clipped. For x 10 and lengths 5,
            // 4, 6 the row covers columns 10 to 14 and 19 to 24.
            if ((i & 1) == 0 && y < kFrameHeight)
                for (int c = std::max(x, 0); c < std::min(x + len, kFrameWidth); ++c)
                    mask[static_cast<size_t>(y) * kFrameWidth + c] = 1;
            x += len;
        }
    }
    return true;
}

bool dancerSheet(const Bytes& frames, const Bytes& offsets, Image& out, std::string& why) {
    // Fails before drawing when the table holds fewer than 256 offsets; the first bad frame also
    // fails the whole sheet.
    if (offsets.size() < 4 * static_cast<size_t>(kFramesShown)) {
        why = "has an offset table of " + std::to_string(offsets.size() / 4) +
              " frames, fewer than the 256 the scenes use";
        return false;
    }
    constexpr uint8_t kGap[3] = {70, 72, 104}, kGround[3] = {18, 20, 38}, kFigure[3] = {238, 236, 228};
    out.width = kSheetWidth;
    out.height = kSheetHeight;
    out.rgb.assign(static_cast<size_t>(out.width) * out.height * 3, 0);
    // The whole sheet starts in the gap colour, which remains as the one-pixel lines between
    // thumbnails.
    for (size_t i = 0; i < out.rgb.size(); i += 3) std::copy(kGap, kGap + 3, out.rgb.begin() + static_cast<long>(i));
    std::vector<uint8_t> mask;
    for (int k = 0; k < kFramesShown; ++k) {
        if (!dancerFrame(frames, offsets, k, mask, why)) return false;
        // Thumbnails lie in frame order on a grid, kSheetColumns to a row, with a one-pixel border
        // and gap.
        const int left = 1 + (k % kSheetColumns) * (kThumbWidth + 1);
        const int top = 1 + (k / kSheetColumns) * (kThumbHeight + 1);
        for (int ty = 0; ty < kThumbHeight; ++ty) {
            for (int tx = 0; tx < kThumbWidth; ++tx) {
                // Each thumbnail pixel is the share of its 4 x 4 block covered.
                int covered = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) covered += mask[static_cast<size_t>(4 * ty + j) * kFrameWidth + 4 * tx + i];
                uint8_t* px = &out.rgb[(static_cast<size_t>(top + ty) * out.width + left + tx) * 3];
                // Blends ground to figure by coverage out of 16: with 8 covered pixels the red is
                // (18 * 8 + 238 * 8) / 16 = 128.
                for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>((kGround[c] * (16 - covered) + kFigure[c] * covered) / 16);
            }
        }
    }
    return true;
}

bool fontSample(const Bytes& descriptor, const std::string& descriptorName,
                const std::function<bool(const std::string&, Bytes&)>& pageEntry, Image& out, std::string& why) {
    BitmapFont font;
    char pageName[BitmapFont::kMaxPageName + 1];
    // Parsing fills pageName with the page the descriptor names; that page is then fetched through
    // `pageEntry`, which writeArchivePreview backs with its own read.
    if (const char* reason = font.parseDescriptor(reinterpret_cast<const char*>(descriptor.data()), descriptor.size(),
                                                  descriptorName.c_str(), pageName)) {
        why = std::string("is damaged: ") + reason;
        return false;
    }
    Bytes page;
    if (!pageEntry(pageName, page)) {
        why = std::string("names the page ") + pageName + ", which the archive does not hold";
        return false;
    }
    std::string pageWhy;
    std::unique_ptr<PcxImage> image = loadPicture(page, pageWhy);
    if (!image) {
        why = std::string("has a page ") + pageName + " that " + pageWhy;
        return false;
    }
    // release hands the raw pointer to the font, so the unique_ptr no longer deletes it.
    if (const char* reason = font.attachPage(image.release())) {
        why = std::string("is damaged: ") + reason;
        return false;
    }
    // The canvas is kCanvasWidth wide and one band of kSampleLineRows rows tall per sample line.
    const int rows = kSampleLineRows * static_cast<int>(kSampleLines.size());
    std::vector<uint8_t> canvas(static_cast<size_t>(BitmapFont::kCanvasWidth) * rows, 0);
    for (size_t i = 0; i < kSampleLines.size(); ++i) {
        const char* line = kSampleLines[i].c_str();
        // Centred as the scroller centres its lines.
        font.drawText(canvas.data(), 160 - (font.textWidth(line) >> 1), kSampleLineRows * static_cast<int>(i), line,
                      rows);
    }
    out.width = BitmapFont::kCanvasWidth;
    out.height = rows;
    out.rgb.resize(canvas.size() * 3);
    // The scroller's palette: entry i is the grey i / 4 of the DAC.
    for (size_t i = 0; i < canvas.size(); ++i)
        out.rgb[3 * i] = out.rgb[3 * i + 1] = out.rgb[3 * i + 2] = scale6(static_cast<uint8_t>(canvas[i] / 4));
    return true;
}

bool plainFileName(const std::string& s) {
    // Entry names become output file names under `dir`, so names with a slash or "..", names of
    // only dots and spaces, and names with control characters are refused.
    if (s.empty() || s.find('/') != std::string::npos || s.find("..") != std::string::npos) return false;
    if (s.find_first_not_of(". ") == std::string::npos) return false;
    for (unsigned char c : s)
        if (c < 32 || c == 127) return false;
    return true;
}

int writeArchivePreview(FILE* archive, const std::vector<PackEntry>& entries, const std::string& dir, FILE* out,
                        FILE* err) {
    // The show reads the first of equal names; so does the preview.
    std::map<std::string, const PackEntry*> byName;
    // emplace leaves an existing key alone, so the first entry of a repeated name wins.
    for (const PackEntry& e : entries) byName.emplace(e.name, &e);
    auto read = [&](const std::string& name, Bytes& data) {
        auto it = byName.find(name);
        if (it == byName.end()) return false;
        const PackEntry& e = *it->second;
        // A negative size reads as empty; a failed seek or a short read makes the read fail.
        data.resize(static_cast<size_t>(std::max(e.size, 0)));
        return std::fseek(archive, e.offset, SEEK_SET) == 0 &&
               std::fread(data.data(), 1, data.size(), archive) == data.size();
    };

    // A refused entry sets status 1 but the walk goes on; a failed PNG write stops it at the next
    // entry.
    int status = 0;
    bool writeFailed = false;
    std::set<std::string> outputs;
    auto refuse = [&](const std::string& name, const std::string& why) {
        std::fprintf(err, "packtool: %s %s; skipped\n", name.c_str(), why.c_str());
        status = 1;
    };
    auto write = [&](const std::string& name, const std::string& base, const Image& image) {
        // Two entries that differ only in their extension get distinct files.
        std::string file = base + ".png";
        // When the base is taken, say by "tunnel.pcx", a later "tunnel.tga" becomes
        // "tunnel.tga.png", then "tunnel_tga_png", then "tunnel_tga.png".
        if (!outputs.insert(file).second) {
            file = name + ".png";
            std::replace(file.begin(), file.end(), '.', '_');
            file.replace(file.size() - 4, 4, ".png");
            outputs.insert(file);
        }
        const std::string path = (fs::path(dir) / file).string();
        std::string error;
        if (!host::writePng(path, image.width, image.height, image.rgb.data(), error)) {
            std::fprintf(err, "packtool: %s\n", error.c_str());
            writeFailed = true;
            return;
        }
        std::fprintf(out, "%s  %d x %d\n", path.c_str(), image.width, image.height);
    };

    std::set<std::string> seen;
    for (const PackEntry& e : entries) {
        if (writeFailed) return 1;
        const std::string name = e.name;
        // Only the first entry of a name is previewed, the same one `read` returns.
        if (!seen.insert(name).second) continue;
        std::string number;
        const bool isPicture = endsWith(name, ".pcx"), isStrip = endsWith(name, ".tga"),
                   isFont = endsWith(name, ".fnt"), isDancer = dancerNumber(name, number);
        // An offsets entry such as "dance3b.dat" is recognised by turning it back into
        // "dance3.dat"; it is drawn with its frames entry and reported alone only when that entry
        // is missing.
        const bool isOffsets = !isDancer && endsWith(name, "b.dat") &&
                               dancerNumber(name.substr(0, name.size() - 5) + ".dat", number);
        if (!isPicture && !isStrip && !isFont && !isDancer && !isOffsets) continue;
        if (!plainFileName(name)) {
            refuse(name, "is not a plain file name");
            continue;
        }
        Bytes data;
        if (!read(name, data)) {
            refuse(name, "can't be read from the archive");
            continue;
        }
        Image image;
        std::string why;
        if (isPicture) {
            if (picture(data, image, why)) write(name, stem(name), image);
            else refuse(name, why);
        } else if (isStrip) {
            if (paletteStrip(data, image, why)) write(name, stem(name), image);
            else refuse(name, why);
        } else if (isFont) {
            if (fontSample(data, name, read, image, why)) write(name, stem(name) + "_sample", image);
            else refuse(name, why);
        } else if (isDancer) {
            // Existence, readability and the 256 offsets are checked here so each failure names
            // the entry at fault.
            const std::string offsetsName = "dance" + number + "b.dat";
            Bytes offsets;
            if (!byName.count(offsetsName)) refuse(name, "has no offset table " + offsetsName);
            else if (!read(offsetsName, offsets)) refuse(offsetsName, "can't be read from the archive");
            else if (offsets.size() < 4u * kFramesShown)
                refuse(offsetsName, "holds " + std::to_string(offsets.size() / 4) +
                                        " frame offsets, fewer than the 256 the scenes use");
            else if (dancerSheet(data, offsets, image, why)) write(name, stem(name), image);
            else refuse(name, why);
        } else if (!byName.count("dance" + number + ".dat")) {
            refuse(name, "has no frames entry dance" + number + ".dat");
        }
    }
    return writeFailed ? 1 : status;
}

}  // namespace archive::preview
