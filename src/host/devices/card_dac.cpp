#include "host/devices/card_dac.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace host {

namespace {

// Quality 5 of 10: images of the card's rate more than 100 dB down and the
// pass band flat to 0.01 dB up to 9 kHz, at well under 1 % of a core per
// card-second (bench/dac_bench).
constexpr int kQuality = 5;
constexpr size_t kChunkFrames = 64;

}  // namespace

CardDac::CardDac(AudioQueue& out) : out_(out) {}

CardDac::~CardDac() {
    if (rs_) speex_resampler_destroy(rs_);
}

Time CardDac::nextFrameTime() const {
    const __int128 span = static_cast<__int128>(frames_) * periodNum_;
    return t0_ + static_cast<Time>((span + periodDen_ - 1) / periodDen_);
}

void CardDac::hold(int64_t end, int32_t left, int32_t right) {
    while (out_.produced() < end) out_.push(left, right);
}

void CardDac::startClock(Time t0, uint64_t periodNum, uint64_t periodDen, int32_t left, int32_t right) {
    // Input frames a second against output frames a second, as integers.
    uint64_t num = 1'000'000'000ull * periodDen, den = uint64_t{kAudioRate} * periodNum;
    const uint64_t g = std::gcd(num, den);
    num /= g;
    den /= g;
    while (num > UINT32_MAX || den > UINT32_MAX) num = (num + 1) / 2, den = (den + 1) / 2;  // not reached by the cards
    const uint32_t inRate = static_cast<uint32_t>(std::llround(1e9 * double(periodDen) / double(periodNum)));
    int err = 0;
    if (!rs_) {
        rs_ = speex_resampler_init_frac(2, static_cast<uint32_t>(num), static_cast<uint32_t>(den), inRate, kAudioRate,
                                       kQuality, &err);
    }
    const uint64_t latency = rs_ ? speex_resampler_get_input_latency(rs_) : 0;
    // The delay covers the frames the resampler keeps back, and one more.
    const __int128 delayNs = static_cast<__int128>(latency + 2) * periodNum * 2 / periodDen;
    int64_t k0 = audioSamplesBefore(t0 + static_cast<Time>(delayNs));
    if (clocked_) drainTo(k0);
    hold(k0, left, right);
    k0 = std::max(k0, out_.produced());
    speex_resampler_set_rate_frac(rs_, static_cast<uint32_t>(num), static_cast<uint32_t>(den), inRate, kAudioRate);
    speex_resampler_reset_mem(rs_);
    speex_resampler_skip_zeros(rs_);
    clocked_ = true;
    t0_ = t0;
    delayNs_ = static_cast<Time>(delayNs);
    periodNum_ = periodNum;
    periodDen_ = periodDen;
    frames_ = 0;
    k0_ = k0;
    // The resampler's empty history stands for the level held now, so the
    // new clock starts without a step.
    dcLeft_ = static_cast<float>(left);
    dcRight_ = static_cast<float>(right);
    lastLeft_ = left;
    lastRight_ = right;
}

// The old clock's last frames come out, held at its last level, up to
// output sample `k`.
void CardDac::drainTo(int64_t k) {
    limit_ = k;
    for (int guard = 0; out_.produced() < k && guard < 1 << 16; ++guard) {
        for (size_t i = 0; i < kChunkFrames / 4; ++i) {
            pending_.push_back(static_cast<float>(lastLeft_) - dcLeft_);
            pending_.push_back(static_cast<float>(lastRight_) - dcRight_);
        }
        process();
    }
    limit_ = INT64_MAX;
    pending_.clear();
}

void CardDac::stopClock(Time t) {
    if (!clocked_) return;
    drainTo(audioSamplesBefore(t + delayNs_));
    clocked_ = false;
}

void CardDac::frame(int32_t left, int32_t right) {
    if (tap_) {
        tap_->push_back(left);
        tap_->push_back(right);
    }
    pending_.push_back(static_cast<float>(left) - dcLeft_);
    pending_.push_back(static_cast<float>(right) - dcRight_);
    lastLeft_ = left;
    lastRight_ = right;
    ++frames_;
    if (pending_.size() >= kChunkFrames * 2) process();
}

void CardDac::flush() {
    if (clocked_ && !pending_.empty()) process();
}

void CardDac::process() {
    size_t at = 0;
    const size_t frames = pending_.size() / 2;
    scratch_.resize(frames * 6 + 64);
    while (at < frames) {
        spx_uint32_t inLen = static_cast<spx_uint32_t>(frames - at);
        spx_uint32_t outLen = static_cast<spx_uint32_t>(scratch_.size() / 2);
        speex_resampler_process_interleaved_float(rs_, pending_.data() + at * 2, &inLen, scratch_.data(), &outLen);
        emit(scratch_.data(), outLen);
        at += inLen;
        if (inLen == 0 && outLen == 0) break;
    }
    pending_.clear();
}

void CardDac::emit(const float* out, uint32_t frames) {
    for (uint32_t i = 0; i < frames && out_.produced() < limit_; ++i)
        out_.push(static_cast<int32_t>(std::lrint(out[2 * i] + dcLeft_)),
                  static_cast<int32_t>(std::lrint(out[2 * i + 1] + dcRight_)));
}

}  // namespace host
