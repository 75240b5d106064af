/*
 * Loads trckdata.bin into one allocated block on the first instance() and maps a song time in ms
 * to an order, pattern and row. parse checks the header against the block's capacities and reads
 * each pattern transposed; load ends the program if parse refuses the track.
 */
#include "sync/sync_track.h"

#include <cstdio>

#include "assets/entry_reader.h"
#include "assets/memory.h"
#include "assets/resource_pack.h"
#include "pc/pc.h"
#include "video/modex.h"

namespace {
constexpr const char* kTrackName = "trckdata.bin";

SyncTrack* g_track = nullptr;
}  // namespace

SyncTrack* SyncTrack::instance() {
    if (!g_track) {
        g_track = new SyncTrack();
        g_track->load();
    }
    return g_track;
}

void SyncTrack::reset() { delete g_track; }

SyncTrack::~SyncTrack() {
    if (g_track == this) g_track = nullptr;
}

const char* SyncTrack::parse(FILE* file, int64_t available, TrackData& data) {
    EntryReader in{file, available};
    for (int32_t& h : data.header)
        if (!in.getInt(h)) return "is truncated";
    // Header entries 0 and 3 are read but neither checked nor used.
    const int32_t channels = data.header[1];
    const int32_t rows = data.header[2];
    const int32_t patterns = data.header[4];
    const int32_t orders = data.header[5];
    // The block has fixed capacities, and the position walk always reads 23
    // orders: anything else cannot be held or played.
    if (channels < 0 || channels > kSyncMaxChannels) return "has a channel count outside 0..34";
    if (rows < 0 || rows > kSyncMaxRows) return "has a row count outside 0..128";
    if (patterns < 0 || patterns > kSyncMaxPatterns) return "has a pattern count outside 0..25";
    if (orders != kSyncOrders) return "has an order count other than 23";
    for (int p = 0; p < patterns; ++p) {
        TrackPattern& pat = data.patterns[p];
        if (!in.getInt(pat.length)) return "is truncated";
        // A shorter length does not shorten the data: every pattern still holds rows times
        // channels bytes.
        if (pat.length < 0 || pat.length > rows) return "has a pattern length outside its rows";
        // The file is row-major, the block lane-major.
        for (int r = 0; r < rows; ++r)
            for (int ch = 0; ch < channels; ++ch) {
                int b = in.get();
                if (b == EOF) return "is truncated";
                // With 4 channels, file byte 5 of a pattern's cells is row 1, channel 1.
                pat.cells[ch][r] = static_cast<uint8_t>(b);
            }
    }
    for (int i = 0; i < orders; ++i) {
        if (!in.getInt(data.orders[i])) return "is truncated";
        // With a pattern count of 0 every order fails this check, so an accepted track holds at
        // least one pattern.
        if (data.orders[i] < 0 || data.orders[i] >= patterns)
            return "has an order naming a pattern it does not hold";
    }
    return nullptr;
}

void SyncTrack::load() {
    ResourcePack* pack = ResourcePack::instance();
    FILE* f = pack->open(kTrackName);
    data = static_cast<TrackData*>(allocBlock(sizeof(TrackData)));
    if (const char* why = parse(f, pack->entrySize(kTrackName), *data)) {
        // Text mode first, so the message shows on a text screen.
        setVideoMode(3);
        std::printf("%s %s\n", kTrackName, why);
        pc::exit(255);
    }
    loaded = true;
    row = pattern = order = 0;
}

void SyncTrack::setPosition(uint32_t ms) {
    positionMs = ms;
    if (!loaded) return;
    // Rows of 107 ms, rounded to the nearest row, halves upward.
    const int32_t t = static_cast<int32_t>(static_cast<double>(ms) / kSyncRowMs + 0.5);
    row = t;
    int32_t sum = 0;
    int i = 0;
    // Example: lengths 64 and 64, t = 100: the first order ends at 64, leaving row 36; the second
    // reaches 128 > 100, so order 1, row 36.
    for (; i < kSyncOrders; ++i) {
        const int32_t n = data->patterns[data->orders[i]].length;
        sum += n;
        if (sum > t) break;
        row -= n;
    }
    order = i;
    // Past the last order, order is 23, pattern -1 and row counts on beyond the song's total
    // length.
    pattern = i < kSyncOrders ? data->orders[i] : -1;
}
