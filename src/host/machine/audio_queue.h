// The 44 100 Hz stereo output a card has produced up to "now", waiting for
// the machine to mix it (Device::renderAudio).  A card fills it while it is
// advanced; the mixer takes it in order.  If nobody mixes for a long time
// (a test that never flushes), the oldest frames are dropped so memory stays
// flat; a dropped frame mixes as silence.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// Output sample k of the 44 100 Hz stream lies at k * 1e9 / 44100 ns.  These
// count samples by time without overflowing for any run length (t >= 0).
// Samples that lie strictly before t:
inline int64_t outputSamplesBefore(int64_t t) {
    int64_t q = t / 1'000'000'000, r = t % 1'000'000'000;
    return q * 44100 + (r * 44100 + 999'999'999) / 1'000'000'000;
}
// The first whole ns at or after output sample k:
inline int64_t outputSampleTime(int64_t k) {
    return k / 44100 * 1'000'000'000 + ((k % 44100) * 1'000'000'000 + 44099) / 44100;
}
// Samples that lie at or before t:
inline int64_t outputSamplesThrough(int64_t t) {
    int64_t q = t / 1'000'000'000, r = t % 1'000'000'000;
    return q * 44100 + r * 44100 / 1'000'000'000 + 1;
}

class AudioQueue {
public:
    explicit AudioQueue(size_t capacityFrames = size_t{1} << 20) : capacity_(capacityFrames) {}

    // Index of the next frame to be pushed (= frames produced so far).
    int64_t produced() const { return first_ + static_cast<int64_t>((buf_.size() - head_) / 2); }

    void push(int32_t left, int32_t right) {
        buf_.push_back(left);
        buf_.push_back(right);
        if ((buf_.size() - head_) / 2 > capacity_) head_ += 2, ++first_;
        compact();
    }

    // Adds frames [first, first + frames) into accum; frames never produced
    // or already dropped add nothing.  Frames before `first` are discarded.
    void render(int64_t first, size_t frames, int32_t* accum) {
        discardBefore(first);
        int64_t end = first + static_cast<int64_t>(frames);
        int64_t from = std::max(first, first_);
        int64_t to = std::min(end, produced());
        for (int64_t k = from; k < to; ++k) {
            size_t src = head_ + static_cast<size_t>(k - first_) * 2;
            size_t dst = static_cast<size_t>(k - first) * 2;
            accum[dst] += buf_[src];
            accum[dst + 1] += buf_[src + 1];
        }
        discardBefore(to);
    }

private:
    void discardBefore(int64_t k) {
        if (k <= first_) return;
        int64_t n = std::min<int64_t>(k - first_, static_cast<int64_t>((buf_.size() - head_) / 2));
        head_ += static_cast<size_t>(n) * 2;
        first_ += n;
        if (head_ == buf_.size()) {
            buf_.clear();
            head_ = 0;
        }
        compact();
    }
    void compact() {
        if (head_ > 4096 && head_ * 2 > buf_.size()) {
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head_));
            head_ = 0;
        }
    }

    size_t capacity_;
    std::vector<int32_t> buf_;
    size_t head_ = 0;
    int64_t first_ = 0;  // index of the frame at buf_[head_]
};

}  // namespace host
