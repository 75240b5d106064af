// trckdata.bin as bytes, every field under the caller's control: a header of
// six little-endian 32-bit words (reserved, channels, rows, reserved, pattern
// count, order count), each pattern as its length and rows x channels cells,
// then the order list.  Header only and free of the test framework, so the
// fuzz seed writer uses it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testpc {

struct SyncTrackFile {
    int32_t reserved0 = 0, channels = 1, rows = 128, reserved3 = 0;
    std::vector<int32_t> lengths;  // one per pattern
    std::vector<int32_t> orders;   // pattern numbers
    int32_t orderCount = -1;       // -1: orders.size()
    uint8_t (*cell)(int pattern, int row, int channel) = [](int, int, int) -> uint8_t { return 0; };

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        auto put = [&](int32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        };
        put(reserved0);
        put(channels);
        put(rows);
        put(reserved3);
        put(static_cast<int32_t>(lengths.size()));
        put(orderCount >= 0 ? orderCount : static_cast<int32_t>(orders.size()));
        for (size_t p = 0; p < lengths.size(); ++p) {
            put(lengths[p]);
            for (int r = 0; r < rows; ++r)
                for (int ch = 0; ch < channels; ++ch) out.push_back(cell(static_cast<int>(p), r, ch));
        }
        for (int32_t o : orders) put(o);
        return out;
    }
};

// A track of the show's 23 orders where order i plays pattern i modulo the
// number of patterns; `lengths[i]` is the length of pattern i.
inline SyncTrackFile syncTrack(const std::vector<int32_t>& lengths, int channels = 1, int rows = 128) {
    SyncTrackFile f;
    f.channels = channels;
    f.rows = rows;
    f.lengths = lengths;
    for (int i = 0; i < 23; ++i) f.orders.push_back(lengths.empty() ? 0 : i % static_cast<int>(lengths.size()));
    return f;
}

inline std::vector<uint8_t> syncTrackBytes(const std::vector<int32_t>& lengths, int channels = 1, int rows = 128) {
    return syncTrack(lengths, channels, rows).bytes();
}

}  // namespace testpc
