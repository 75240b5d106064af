// Writes a small valid corpus for each fuzz target, made with the same writers
// the tools use: corpus/archive, corpus/pcx, corpus/sync_track under the
// directory given.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/archive_writer.h"
#include "formats/pcx_writer.h"
#include "support/sync_track_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool save(const std::filesystem::path& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return (std::fclose(f) == 0) && ok;
}

Bytes picture(int w, int h) {
    Bytes shown(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shown[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x / 5) ^ (y * 3));
    Bytes palette(768);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i);
    return formats::encodePcx(w, h, shown.data(), palette.data());
}

// A track whose cells name their pattern now and then.
Bytes track(int channels, int rows, const std::vector<int32_t>& lengths) {
    testpc::SyncTrackFile f = testpc::syncTrack(lengths, channels, rows);
    f.cell = [](int pattern, int row, int channel) -> uint8_t {
        return (row + channel) % 7 == 0 ? static_cast<uint8_t>(pattern + 1) : 0;
    };
    return f.bytes();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    for (const char* d : {"archive", "pcx", "sync_track"}) std::filesystem::create_directories(root / d);

    bool ok = true;
    formats::ArchiveWriter three;
    ok = ok && three.add("ten.bin", Bytes(10, 1)) && three.add("empty.bin", {}) && three.add("pic.pcx", picture(8, 4));
    ok = ok && save(root / "archive" / "three.dat", three.bytes());
    ok = ok && save(root / "archive" / "none.dat", formats::ArchiveWriter().bytes());

    ok = ok && save(root / "pcx" / "small.pcx", picture(6, 3));
    ok = ok && save(root / "pcx" / "square.pcx", picture(32, 32));

    ok = ok && save(root / "sync_track" / "small.bin", track(2, 4, {4, 0, 3}));
    ok = ok && save(root / "sync_track" / "wide.bin", track(5, 16, std::vector<int32_t>(6, 16)));
    if (!ok) {
        std::fprintf(stderr, "fuzz_seeds: can't write the corpus under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
