// The sync track loader on any bytes: it loads or refuses, and whatever it
// accepts is safe for the position walk (orders name loaded patterns whose
// lengths fit their rows).
#include <memory>

#include "fuzz_input.h"
#include "sync/sync_track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fuzz::openInput(data, size);
    auto track = std::make_unique<TrackData>();
    if (!SyncTrack::parse(f, static_cast<int64_t>(size), *track)) {
        const int32_t rows = track->header[2];
        const int32_t patterns = track->header[4];
        fuzz::check(track->header[1] >= 0 && track->header[1] <= kSyncMaxChannels);
        fuzz::check(rows >= 0 && rows <= kSyncMaxRows);
        fuzz::check(patterns >= 1 && patterns <= kSyncMaxPatterns && track->header[5] == kSyncOrders);
        for (int i = 0; i < kSyncOrders; ++i) {
            const int32_t p = track->orders[i];
            fuzz::check(p >= 0 && p < patterns);
            fuzz::check(track->patterns[p].length >= 0 && track->patterns[p].length <= rows);
        }
    }
    std::fclose(f);
    return 0;
}
