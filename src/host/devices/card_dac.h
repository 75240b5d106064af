// A card's digital-to-analogue stage as the machine hears it: the card's own
// samples at the card's own rate, band-limited to the 44 100 Hz output
// (speexdsp's resampler), instead of each sample held and read at 44 100 Hz,
// which folds the images of the card's rate back into the audible band.
//
// The card runs a sample clock: frame m of a clock started at t0 with period
// P lies at t0 + m P.  Output sample j of the resampler is the band-limited
// signal at t0 + j / 44 100 s and leaves at the first machine output sample
// at or after t0 + D, a fixed delay just longer than the resampler needs to
// see past it, so every output is ready by its own time.  A card whose rate
// is the output rate, or that has not started a clock, passes its held level
// straight through.
#pragma once

#include <cstdint>
#include <vector>

#include "host/machine/audio_queue.h"
#include "host/machine/machine.h"

struct SpeexResamplerState_;
typedef struct SpeexResamplerState_ SpeexResamplerState;

namespace host {

class CardDac {
public:
    explicit CardDac(AudioQueue& out);
    ~CardDac();
    CardDac(const CardDac&) = delete;
    CardDac& operator=(const CardDac&) = delete;

    // Frames of the clock follow from `t0` at 1e9 * periodNum / periodDen ns
    // each (the card's exact rate).  The frames of the previous clock that
    // are still inside the resampler come out first, held at the last level.
    void startClock(Time t0, uint64_t periodNum, uint64_t periodDen, int32_t left, int32_t right);
    bool clocked() const { return clocked_; }
    // Back to passing the held level straight through from time t on.
    void stopClock(Time t);
    // Time of the clock's next frame.
    Time nextFrameTime() const;
    // The clock's next frame.
    void frame(int32_t left, int32_t right);
    // Unclocked: the held level for every output sample before `end`.
    void hold(int64_t end, int32_t left, int32_t right);
    // Whatever the resampler can give now goes out (before the mixer reads).
    void flush();

    // How late the output of the current clock is, in seconds: what the
    // card plays at t is heard at t + delay.
    double delaySeconds() const { return double(k0_) / kAudioRate - double(t0_) / 1e9; }
    // Tests: every frame the clock takes, before the resampler (interleaved).
    void tapInto(std::vector<int32_t>* tap) { tap_ = tap; }

private:
    void process();
    void drainTo(int64_t k);
    void emit(const float* out, uint32_t frames);

    AudioQueue& out_;
    SpeexResamplerState* rs_ = nullptr;
    bool clocked_ = false;
    Time t0_ = 0, delayNs_ = 0;
    uint64_t periodNum_ = 1, periodDen_ = 1;
    uint64_t frames_ = 0;            // frames taken since t0
    int64_t k0_ = 0;                 // machine output index of resampler output 0
    int64_t limit_ = INT64_MAX;      // while the old clock drains: where the new one starts
    float dcLeft_ = 0, dcRight_ = 0; // the level the resampler's history stands for
    int32_t lastLeft_ = 0, lastRight_ = 0;
    std::vector<float> pending_, scratch_;
    std::vector<int32_t>* tap_ = nullptr;
};

}  // namespace host
