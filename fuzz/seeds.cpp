// Writes a small valid corpus for each fuzz target, made with the same writers
// the tools use, into DIR/NAME for each target NAME; with a second argument,
// the entries of that archive (the real velmorak.dat) are added as seeds of
// the targets that read them.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/resource_pack.h"
#include "formats/archive_writer.h"
#include "formats/pcx_writer.h"
#include "support/sync_track_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns false when the file can't be opened, the write is short or the close fails; the close
// runs even after a short write.
bool save(const std::filesystem::path& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0) && ok;
}

Bytes picture(int w, int h) {
    // Each pixel is (x/5) xor (y*3), cut to a byte; for example x=12, y=2 gives 2 xor 6 = 4.
    Bytes shown(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shown[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x / 5) ^ (y * 3));
    Bytes palette(768);
    // The byte cast wraps, so the 768 entries run 0..255 three times.
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i);
    return formats::encodePcx(w, h, shown.data(), palette.data());
}

// A track whose cells name their pattern now and then.
Bytes track(int channels, int rows, const std::vector<int32_t>& lengths) {
    testpc::SyncTrackFile f = testpc::syncTrack(lengths, channels, rows);
    f.cell = [](int pattern, int row, int channel) -> uint8_t {
        // A cell names its pattern plus one where (row + channel) is a multiple of 7; for example
        // row 5, channel 2 in pattern 0 gives 1, and all other cells are 0.
        return (row + channel) % 7 == 0 ? static_cast<uint8_t>(pattern + 1) : 0;
    };
    return f.bytes();
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A literal with zero bytes in it, all of it.
template <size_t N>
std::string withZeros(const char (&s)[N]) {
    // N - 1 drops only the literal's final terminator and keeps the zeros inside it, which a const
    // char* constructor would stop at.
    return std::string(s, N - 1);
}

// A descriptor with every kind of line: info, common, page, chars with char
// lines, kernings with kerning lines (numbers at columns 14, 25 and 36).
std::string fontDescriptor(bool kernings) {
    std::string s = "info face=\"Seed\" size=10 bold=0 italic=0\n";
    s += "common lineHeight=12 base=10 scaleW=256 scaleH=64 pages=1 packed=0 alphaChnl=0 redChnl=0 greenChnl=0 "
         "blueChnl=0\n";
    s += "page id=0 file=\"page.pcx\"\n";
    s += "chars count=4\n";
    char line[160];
    const int codes[4] = {65, 66, 111, 33};
    for (int i = 0; i < 4; ++i) {
        // The padded fields keep every char line's numbers in fixed columns. Codes 65, 66, 111 and
        // 33 get x = 0, 8, 16 and 274 and y = 0, 16, 0, 16, so the last char lies past scaleW.
        std::snprintf(line, sizeof line,
                      "char id=%-4d x=%-5d y=%-5d width=6     height=10    xoffset=1     yoffset=2     "
                      "xadvance=7     page=0  chnl=15\n",
                      codes[i], 250 * (i == 3) + 8 * i, 16 * (i & 1));
        s += line;
    }
    if (kernings) {
        s += "kernings count=3\n";
        // The second pair names 255, which has no char line.
        for (auto [a, b, n] : {std::tuple{65, 111, -2}, std::tuple{111, 255, 3}, std::tuple{66, 65, 1}}) {
            std::snprintf(line, sizeof line, "kerning first=%-4dsecond=%-4damount=%-4d\n", a, b, n);
            s += line;
        }
    }
    // Every character of the trailing text is one of the four chars the descriptor defines.
    return s + "Ao!B";
}

// Dancer input: two bytes of offset-table length, the table, the frames.
Bytes dancer(const Bytes& offsets, const Bytes& frames) {
    // Only the low 16 bits of the table size are stored, low byte first.
    Bytes out{static_cast<uint8_t>(offsets.size()), static_cast<uint8_t>(offsets.size() >> 8)};
    out.insert(out.end(), offsets.begin(), offsets.end());
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

Bytes dancerSeed() {
    // Frame 0: rows 100..102, runs 3 covered, 2 gap, 4 covered; frame 1 one blank row.
    const Bytes frames{100, 103, 3, 150, 3, 2, 4, 0, 3, 10, 3, 2, 4, 0, 0, 5, 1, 0};
    const Bytes offsets{0, 0, 0, 0, 15, 0, 0, 0};
    return dancer(offsets, frames);
}

Bytes fileBytes(FILE* f, int32_t offset, int32_t size) {
    Bytes b(static_cast<size_t>(size));
    // A failed seek gives an empty result; a short read shrinks the vector to what was read.
    if (std::fseek(f, offset, SEEK_SET) != 0) return {};
    b.resize(std::fread(b.data(), 1, b.size(), f));
    return b;
}

bool endsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The real archive's entries as seeds: its directory, each picture, the sync
// track, the font descriptor, the palette strips, dancer pairs and the start
// of each song.
bool archiveSeeds(const std::filesystem::path& root, const char* archive) {
    FILE* f = std::fopen(archive, "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    // The size comes from seeking to the end and is passed to readDirectory, which refuses entries
    // that run past it.
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::vector<PackEntry> entries;
    std::string why;
    if (!ResourcePack::readDirectory(f, size, entries, why)) {
        std::fprintf(stderr, "fuzz_seeds: %s %s\n", archive, why.c_str());
        std::fclose(f);
        return false;
    }
    // The directory is the count byte plus 16 bytes per entry; for example, 10 entries give 161
    // bytes.
    bool ok = save(root / "archive" / "real-directory.dat", fileBytes(f, 0, 1 + 16 * static_cast<int32_t>(entries.size())));
    for (const PackEntry& e : entries) {
        const std::string name = e.name;
        // Each entry is capped at 1 MiB.
        Bytes b = fileBytes(f, e.offset, std::min<int32_t>(e.size, 1 << 20));
        if (endsWith(name, ".pcx")) ok = ok && save(root / "pcx" / name, b);
        if (endsWith(name, ".fnt")) ok = ok && save(root / "font" / name, b);
        if (endsWith(name, ".tga")) {
            b.insert(b.begin(), 0);  // the fuzz input's first byte: claim the real size
            ok = ok && save(root / "palette_strip" / name, b);
        }
        if (name == "trckdata.bin") ok = ok && save(root / "sync_track" / name, b);
        if (endsWith(name, ".wav") && b.size() > 94) {
            // The first 94 bytes are skipped and at most 16 KiB after them are kept.
            Bytes song(b.begin() + 94, b.begin() + std::min<size_t>(b.size(), 94 + 16 * 1024));
            song.insert(song.begin(), name == "end.wav" ? 0 : 1);  // mono or stereo
            ok = ok && save(root / "song" / name, song);
        }
        // Pairs each "danceX.dat" with its table "danceXb.dat". Any name containing a 'b' anywhere
        // is skipped as a frame file.
        if (name.rfind("dance", 0) == 0 && endsWith(name, ".dat") && name.find('b') == std::string::npos) {
            const std::string tableName = name.substr(0, name.size() - 4) + "b.dat";
            for (const PackEntry& t : entries)
                if (tableName == t.name)
                    ok = ok && save(root / "dancer" / name,
                                    dancer(fileBytes(f, t.offset, std::min<int32_t>(t.size, 4096)), b));
        }
    }
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Usage errors exit 2; write failures exit 1.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR [ARCHIVE]\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const char* d : {"archive", "pcx", "sync_track", "font", "dancer", "song", "card_env", "palette_strip",
                          "host_options", "score"})
        std::filesystem::create_directories(root / d);

    bool ok = true;
    formats::ArchiveWriter three;
    // The && chain stops all further writes after the first failure.
    ok = ok && three.add("ten.bin", Bytes(10, 1)) && three.add("empty.bin", {}) && three.add("pic.pcx", picture(8, 4));
    ok = ok && save(root / "archive" / "three.dat", three.bytes());
    // An archive with no entries.
    ok = ok && save(root / "archive" / "none.dat", formats::ArchiveWriter().bytes());

    ok = ok && save(root / "pcx" / "small.pcx", picture(6, 3));
    ok = ok && save(root / "pcx" / "square.pcx", picture(32, 32));

    // Two channels, four rows and three patterns.
    ok = ok && save(root / "sync_track" / "small.bin", track(2, 4, {4, 0, 3}));
    ok = ok && save(root / "sync_track" / "wide.bin", track(5, 16, std::vector<int32_t>(6, 16)));

    ok = ok && save(root / "font" / "kerned.fnt", text(fontDescriptor(true)));
    ok = ok && save(root / "font" / "plain.fnt", text(fontDescriptor(false)));

    ok = ok && save(root / "dancer" / "two.bin", dancerSeed());

    // One stereo and one mono block of codes, 1024 bytes each.
    Bytes stereoSong(1 + 2 * 1024), monoSong(1 + 1024);
    for (size_t i = 1; i < stereoSong.size(); ++i) stereoSong[i] = static_cast<uint8_t>(i * 37);
    for (size_t i = 1; i < monoSong.size(); ++i) monoSong[i] = static_cast<uint8_t>(i * 11);
    stereoSong[0] = 1;
    monoSong[0] = 0;
    ok = ok && save(root / "song" / "stereo.bin", stereoSong) && save(root / "song" / "mono.bin", monoSong);

    ok = ok && save(root / "card_env" / "gus.txt", text("240,3,3,7,7")) &&
         save(root / "card_env" / "sb.txt", text("A220 I5 D1 H5 T6"));

    // The leading 0 is the fuzz input's first byte, as in the archive seeds; the rest is a byte
    // ramp that wraps every 256.
    Bytes strip(1 + 18 + 196608);
    for (size_t i = 1; i < strip.size(); ++i) strip[i] = static_cast<uint8_t>(i);
    ok = ok && save(root / "palette_strip" / "ramp.tga", strip);

    const std::string options[] = {
        withZeros("--headless\0--seconds\0003\0--wav\0out.wav\0002"),
        withZeros("--capture=show.mkv\0--capture-scale\0002\0--from\00010.5\0--keys\0001:esc,2.5:f1"),
        withZeros("--sb-dsp\0004.05\0--dos-base\0x2000\0--memory\00016\0--no-gus\0--\0--frames"),
    };
    for (size_t i = 0; i < std::size(options); ++i)
        ok = ok && save(root / "host_options" / ("args" + std::to_string(i)), text(options[i]));

    ok = ok && save(root / "score" / "tiny.txt",
                    text("song tiny\nchannels 2\nrows 8\nrow_ms 107\ninstrument 00 sub\ninstrument 01 bell\n"
                         "channel 0 bass 00 vol 0.5 pan -0.2\nchannel 1 bell 01 delay 0.3 reverb 0.4 key\n"
                         "pattern 00 8\n 0 | C-3 | E-5 01 v20\n 2 | === | A14\n 4 | . | C#5 S04\norder 00 00\n"));

    // Archive seeds are added only after all built-in seeds are written, and an archive failure
    // returns before the write status is checked.
    if (argc == 3 && !archiveSeeds(root, argv[2])) {
        std::fprintf(stderr, "fuzz_seeds: can't take seeds from %s\n", argv[2]);
        return 1;
    }
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: can't write the corpus under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
