// The song's patterns and order list (trckdata.bin) and the song position.
#pragma once

#include <cstdint>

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
    // Loads trckdata.bin on first use.
    static SyncTrack* instance();
    // Forgets the singleton (tests); its block is not returned, as at exit.
    static void reset();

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
