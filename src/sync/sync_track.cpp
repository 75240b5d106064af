#include "sync/sync_track.h"

#include <cstdio>
#include <cstring>

#include "assets/memory.h"
#include "assets/resource_pack.h"
#include "pc/pc.h"

namespace {
SyncTrack* g_track = nullptr;

[[noreturn]] void refuse(const char* why) {
    std::printf("trckdata.bin: %s\n", why);
    pc::exit(255);
}

int32_t readInt(FILE* f) {
    uint8_t b[4];
    if (std::fread(b, 1, 4, f) != 4) refuse("file is truncated");
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}
}  // namespace

SyncTrack* SyncTrack::instance() {
    if (!g_track) {
        g_track = new SyncTrack();
        g_track->load();
    }
    return g_track;
}

void SyncTrack::reset() { g_track = nullptr; }

void SyncTrack::load() {
    FILE* f = ResourcePack::instance()->open("trckdata.bin");
    data = static_cast<TrackData*>(allocBlock(sizeof(TrackData)));
    for (int i = 0; i < 6; ++i) data->header[i] = readInt(f);
    const int32_t channels = data->header[1];
    const int32_t rows = data->header[2];
    const int32_t patterns = data->header[4];
    const int32_t orders = data->header[5];
    if (channels < 0 || channels > kSyncMaxChannels) refuse("too many channels");
    if (rows < 0 || rows > kSyncMaxRows) refuse("too many rows per pattern");
    if (patterns < 0 || patterns > kSyncMaxPatterns) refuse("too many patterns");
    if (orders != kSyncOrders) refuse("the order list must have 23 entries");
    for (int p = 0; p < patterns; ++p) {
        TrackPattern& pat = data->patterns[p];
        pat.length = readInt(f);
        if (pat.length < 0 || pat.length > rows) refuse("a pattern is longer than its rows");
        for (int r = 0; r < rows; ++r)
            for (int ch = 0; ch < channels; ++ch) {
                int b = std::fgetc(f);
                if (b == EOF) refuse("file is truncated");
                pat.cells[ch][r] = static_cast<uint8_t>(b);
            }
    }
    for (int i = 0; i < orders; ++i) {
        data->orders[i] = readInt(f);
        if (data->orders[i] < 0 || data->orders[i] >= patterns)
            refuse("the order list names a pattern that is not there");
    }
    loaded = true;
    row = pattern = order = 0;
}

void SyncTrack::setPosition(uint32_t ms) {
    positionMs = ms;
    if (!loaded) return;
    const int32_t t = static_cast<int32_t>(static_cast<double>(ms) / kSyncRowMs + 0.5);
    row = t;
    int32_t sum = 0;
    int i = 0;
    for (; i < kSyncOrders; ++i) {
        int32_t n = data->patterns[data->orders[i]].length;
        sum += n;
        if (sum > t) break;
        row -= n;
    }
    order = i;
    pattern = i < kSyncOrders ? data->orders[i] : -1;
}
