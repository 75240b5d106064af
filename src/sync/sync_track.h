// The song's patterns and order list (trckdata.bin) and the song position.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kSyncMaxChannels = 34;
constexpr int kSyncMaxRows = 128;
constexpr int kSyncMaxPatterns = 25;
constexpr int kSyncOrders = 23;
constexpr double kSyncRowMs = 107.0;

struct TrackPattern {
    uint8_t cells[kSyncMaxChannels][kSyncMaxRows];  // lane by channel, then row
    int32_t length;
};

struct TrackData {
    int32_t header[6];  // reserved, channels, rowsPerPattern, reserved, patternCount, orderCount
    TrackPattern patterns[kSyncMaxPatterns];
    int32_t orders[kSyncOrders];
};
static_assert(sizeof(TrackData) == 109016, "TrackData is one 109016-byte block");

class SyncTrack {
public:
    // Loads trckdata.bin on first use.  A file beyond the capacities above, or
    // one that ends early, restores text mode, prints
    // "trckdata.bin <reason>\n" and exits 255.
    static SyncTrack* instance();
    // Deletes the singleton (tests); its block is not returned, as at exit.
    // Deleting the instance directly also forgets it, so the next instance()
    // loads again either way.
    static void reset();
    ~SyncTrack();

    // The loader's core: reads a track from `file`, of which `available`
    // bytes from its position on belong to it, into `data`.  Never reads more
    // than `available` bytes.  Returns nullptr, or the reason the track is
    // refused ("is truncated").
    static const char* parse(FILE* file, int64_t available, TrackData& data);

    void setPosition(uint32_t ms);
    int32_t currentOrder() const { return loaded ? order : 0; }
    int32_t currentRow() const { return loaded ? row : 0; }

    TrackData* data = nullptr;
    int32_t row = 0;
    int32_t pattern = 0;
    int32_t order = 0;
    bool loaded = false;
    uint32_t positionMs = 0;

private:
    SyncTrack() = default;
    void load();
};
