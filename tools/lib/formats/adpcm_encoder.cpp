#include "formats/adpcm_encoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>

namespace formats {
namespace {

// The search's vectors never cross a call boundary that is not inlined, so
// their argument passing convention does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"

constexpr int kSteps = 89;

// Picks the code whose decoded value lies nearest the target and advances
// the channel state by it.  Ties go to the smaller step index, which keeps
// the quantiser from growing without need.
inline uint8_t encodeSample(int32_t& predictor, int32_t& stepIndex, int32_t target) {
    uint8_t best = 0;
    int32_t bestErr = INT32_MAX, bestP = predictor, bestI = stepIndex;
    for (uint8_t code = 0; code < 16; ++code) {
        int32_t p = predictor, i = stepIndex;
        imaStep(p, i, code);
        const int32_t err = std::abs(p - target);
        if (err < bestErr || (err == bestErr && i < bestI)) {
            best = code;
            bestErr = err;
            bestP = p;
            bestI = i;
        }
    }
    predictor = bestP;
    stepIndex = bestI;
    return best;
}

// The trellis search for one channel: a Viterbi search over the decoder's
// 89 step indices.  For every step index it keeps one node, the code
// sequence with the least summed squared error so far that leaves the
// decoder at that index, with the predictor it reached.  From index i the
// four small magnitudes all lead to i - 1 and only the nearest of them is
// worth extending; the four big ones lead to i + 2, 4, 6, 8.  Each is taken
// with the sign towards the target: the other sign lands further away in
// the same state.  So a node has five successors and an index at most five
// predecessors, which keeps a sample's work small and regular.
//
// Most step indices are hopeless at any moment (a step far too big for a
// quiet passage, far too small for a loud one): nodes far behind the
// cheapest are dropped, and only the span of indices still alive is worked.
//
// Links (predecessor index and code) are kept for a window of samples; when it
// fills, the codes more than kDelay samples back are settled along the
// cheapest node's path, and nodes that branched off that path earlier are
// dropped (the paths have nearly always merged by then anyway).
class Trellis {
public:
    static constexpr int kDelay = 128;
    static constexpr int kWindow = 2048;

    Trellis(int32_t predictor, int32_t stepIndex, uint8_t* out)
        : out_(out), links_(kWindow * kLanes) {
        for (int i = 0; i < kLanes; ++i) {
            cost_[i] = kInf;
            pred_[i] = 0;
            for (int m = 0; m < 8; ++m) {
                const int32_t step = i < kSteps ? kImaStepTable[i] : 0;
                delta_[m][i] =
                    (step >> 3) + ((m & 4) ? step : 0) + ((m & 2) ? step >> 1 : 0) + ((m & 1) ? step >> 2 : 0);
            }
        }
        cost_[stepIndex] = 0;
        pred_[stepIndex] = predictor;
        lo_ = hi_ = stepIndex;
        std::fill(std::begin(smallCost_), std::end(smallCost_), kInf);
        for (auto& row : bigCost_) std::fill(std::begin(row), std::end(row), kInf);
    }

    // `motion`: the summed squared sample-to-sample change of the input
    // over the samples just ahead, the scale of the error to expect there.
    [[gnu::always_inline]] void push(int32_t target, float motion) {
        if (steps_ == kWindow) settle(kWindow - kDelay);
        extend(target);
        select(&links_[static_cast<size_t>(steps_) * kLanes]);
        prune(motion);
        ++steps_;
    }

    // Settles every code left, along the cheapest path.
    void finish() { settle(steps_); }

private:
    // kW step indices at a time, side by side.
    static constexpr int kW = 8;
    typedef int32_t Ints __attribute__((vector_size(4 * kW)));
    typedef float Floats __attribute__((vector_size(4 * kW)));
    typedef int32_t IntsU __attribute__((vector_size(4 * kW), aligned(4)));
    typedef float FloatsU __attribute__((vector_size(4 * kW), aligned(4)));
    static constexpr Ints kIota = {0, 1, 2, 3, 4, 5, 6, 7};

    static constexpr float kInf = std::numeric_limits<float>::infinity();
    static constexpr int kLanes = 96;  // 89 step indices, rounded up to whole vectors
    static constexpr int kPad = 8;     // room below index 0 for the big steps' sources

    [[gnu::always_inline]] static Ints loadI(const int32_t* p) { return *reinterpret_cast<const IntsU*>(p); }
    [[gnu::always_inline]] static Floats loadF(const float* p) { return *reinterpret_cast<const FloatsU*>(p); }
    [[gnu::always_inline]] static void store(int32_t* p, const Ints& v) { *reinterpret_cast<IntsU*>(p) = v; }
    [[gnu::always_inline]] static void store(float* p, const Floats& v) { *reinterpret_cast<FloatsU*>(p) = v; }

    // Every node's five successors: cost, predictor and code.
    [[gnu::always_inline]] void extend(int32_t target) {
        const Ints t = Ints{} + target;
        const Floats tf = Floats{} + static_cast<float>(target);
        const Ints hi = Ints{} + 32767, lo = Ints{} - 32767;
        // Lanes left out keep infinite successor costs: clear what the last
        // sample wrote outside this one's range.
        const int from = lo_ & ~(kW - 1), to = (hi_ & ~(kW - 1)) + kW;
        for (int i = extFrom_; i < extTo_; i += kW)
            if (i < from || i >= to) {
                store(&smallCost_[i], Floats{} + kInf);
                for (int k = 0; k < 4; ++k) store(&bigCost_[k][kPad + i], Floats{} + kInf);
            }
        extFrom_ = from;
        extTo_ = to;
        for (int i = from; i < to; i += kW) {
            const Ints p = loadI(&pred_[i]);
            const Floats c = loadF(&cost_[i]);
            const Ints neg = t < p;  // all ones where the step goes down
            Ints bestQ{}, bestCode{};
            Floats bestE = Floats{} + kInf;
            for (int m = 0; m < 8; ++m) {
                Ints q = p + ((loadI(&delta_[m][i]) ^ neg) - neg);
                q = q > hi ? hi : q;
                q = q < lo ? lo : q;
                const Floats d = __builtin_convertvector(q, Floats) - tf;
                const Floats e = d * d;
                if (m < 4) {
                    // The small magnitudes all end at i - 1: keep the nearest.
                    const Ints better = e < bestE;
                    bestQ = better ? q : bestQ;
                    bestE = better ? e : bestE;
                    bestCode = better ? Ints{} + m : bestCode;
                } else {
                    store(&bigCost_[m - 4][kPad + i], c + e);
                    store(&bigPred_[m - 4][kPad + i], q);
                }
            }
            store(&smallCost_[i], c + bestE);
            store(&smallPred_[i], bestQ);
            store(&smallCode_[i], bestCode | (neg & 8));
            store(&sign_[kPad + i], neg & 8);
        }
    }

    // For every index the cheapest of its predecessors.  Ties go to the
    // small step, then to the smaller jump.
    [[gnu::always_inline]] void select(int32_t* links) {
        newFrom_ = std::max(lo_ - 1, 0) & ~(kW - 1);
        newTo_ = std::min(kLanes, ((std::min(hi_ + 8, kSteps - 1)) & ~(kW - 1)) + kW);
        for (int j = newFrom_; j < newTo_; j += kW) {
            // From j + 1 by a small magnitude.
            Floats c = loadF(&smallCost_[j + 1]);
            Ints p = loadI(&smallPred_[j + 1]);
            Ints parent = kIota + (j + 1);
            Ints code = loadI(&smallCode_[j + 1]);
            for (int k = 0; k < 4; ++k) {
                const int from = kPad + j - 2 * (k + 1);
                const Floats bc = loadF(&bigCost_[k][from]);
                const Ints better = bc < c;
                c = better ? bc : c;
                p = better ? loadI(&bigPred_[k][from]) : p;
                parent = better ? kIota + (j - 2 * (k + 1)) : parent;
                code = better ? (loadI(&sign_[from]) | (4 + k)) : code;
            }
            store(&cost_[j], c);
            store(&pred_[j], p);
            store(links + j, parent << 8 | code);
        }
        // The lanes above the last index hold no state.
        for (int j = kSteps; j < newTo_; ++j) cost_[j] = kInf;
        // The index clamps: index 0 stays at 0 on a small step; index 88 is
        // also reached by big steps that would overshoot it.
        auto offer = [&](int j, float c, int32_t p, int parent, int32_t code) {
            if (c < cost_[j]) {
                cost_[j] = c;
                pred_[j] = p;
                links[j] = parent << 8 | code;
            }
        };
        if (newFrom_ == 0) offer(0, smallCost_[0], smallPred_[0], 0, smallCode_[0]);
        if (newTo_ == kLanes)
            for (int k = 0; k < 4; ++k)
                for (int from = kSteps - 2 - 2 * k; from < kSteps; ++from)
                    offer(kSteps - 1, bigCost_[k][kPad + from], bigPred_[k][kPad + from], from,
                          sign_[kPad + from] | (4 + k));
    }

    // Costs are kept relative to the cheapest node, so float keeps the
    // differences that matter, and nodes that have fallen far behind it are
    // dropped.
    [[gnu::always_inline]] void prune(float motion) {
        Floats least = Floats{} + kInf;
        for (int j = newFrom_; j < newTo_; j += kW) {
            const Floats c = loadF(&cost_[j]);
            least = c < least ? c : least;
        }
        float l = least[0];
        for (int k = 1; k < kW; ++k) l = least[k] < l ? least[k] : l;
        const Floats limit = Floats{} + (kPruneScale * motion + kPruneFloor);
        for (int j = newFrom_; j < newTo_; j += kW) {
            const Floats c = loadF(&cost_[j]) - l;
            store(&cost_[j], c <= limit ? c : Floats{} + kInf);
        }
        // The cheapest node is kept, so both scans stop.
        lo_ = newFrom_;
        while (cost_[lo_] == kInf) ++lo_;
        hi_ = newTo_ - 1;
        while (cost_[hi_] == kInf) --hi_;
    }

    // Writes the codes of the first `count` stored samples along the
    // cheapest path, drops the nodes that branch off it within them and
    // keeps the links of the samples after them.
    void settle(int count) {
        if (steps_ == 0) return;
        int best = 0;
        for (int j = 1; j < kSteps; ++j)
            if (cost_[j] < cost_[best]) best = j;
        // Each node's index at the last settled sample.
        int origin[kSteps];
        for (int j = 0; j < kSteps; ++j) {
            origin[j] = -1;
            if (cost_[j] == kInf) continue;  // its links may be stale
            int at = j;
            for (int t = steps_ - 1; t >= count; --t) at = links_[static_cast<size_t>(t) * kLanes + at] >> 8;
            origin[j] = at;
        }
        int at = origin[best];
        for (int t = count - 1; t >= 0; --t) {
            const int32_t link = links_[static_cast<size_t>(t) * kLanes + at];
            out_[written_ + static_cast<size_t>(t)] = static_cast<uint8_t>(link & 15);
            at = link >> 8;
        }
        for (int j = 0; j < kSteps; ++j)
            if (origin[j] != origin[best]) cost_[j] = kInf;
        std::copy(links_.begin() + static_cast<long>(count) * kLanes, links_.begin() + static_cast<long>(steps_) * kLanes,
                  links_.begin());
        written_ += static_cast<size_t>(count);
        steps_ -= count;
    }

    // A node survives while it is behind the cheapest by no more than a
    // sixteenth of the input's squared change over the next 32 samples (so
    // ahead of an onset the paths that grow the step early stay alive) plus
    // a floor for near silence.
    static constexpr float kPruneScale = 0.0625f;
    static constexpr float kPruneFloor = 1024.0f;

    uint8_t* out_;
    std::vector<int32_t> links_;  // per sample and index: the predecessor's index << 8 | the code
    int lo_ = 0, hi_ = 0;              // nodes live only in lo_..hi_
    int extFrom_ = 0, extTo_ = 0;      // lanes the last extend wrote
    int newFrom_ = 0, newTo_ = 0;      // lanes the last select wrote
    int steps_ = 0;
    size_t written_ = 0;
    alignas(32) int32_t delta_[8][kLanes];  // the difference magnitude m adds at each index
    alignas(32) float cost_[kLanes];
    alignas(32) int32_t pred_[kLanes];
    // Successors by source index; one spare lane above for index 89.
    alignas(32) float smallCost_[kLanes + kW];
    alignas(32) int32_t smallPred_[kLanes + kW] = {};
    alignas(32) int32_t smallCode_[kLanes + kW] = {};
    // Big steps' successors, kPad lanes below index 0 that never win.
    alignas(32) float bigCost_[4][kPad + kLanes];
    alignas(32) int32_t bigPred_[4][kPad + kLanes] = {};
    alignas(32) int32_t sign_[kPad + kLanes] = {};
};

// Runs the search over a channel.  Built twice, for processors with and
// without 256-bit vectors; both do the same arithmetic (no fused multiply-add)
// and so choose the same codes.
__attribute__((target_clones("avx2", "default"))) void runTrellis(Trellis& trellis, const int16_t* samples,
                                                                   size_t count, size_t length) {
    auto target = [&](size_t n) -> int32_t { return n < count ? samples[n] : 0; };
    // A running sum of squared changes over the next kAhead samples.
    constexpr size_t kAhead = 32;
    auto change = [&](size_t n) -> int64_t {
        const int64_t d = static_cast<int64_t>(target(n + 1)) - target(n);
        return d * d;
    };
    int64_t motion = 0;
    for (size_t k = 0; k < kAhead; ++k) motion += change(k);
    for (size_t n = 0; n < length; ++n) {
        trellis.push(target(n), static_cast<float>(motion));
        motion += change(n + kAhead) - change(n);
    }
    trellis.finish();
}

void putHeader(uint8_t* h, int32_t predictor, int32_t stepIndex) {
    const uint16_t p = static_cast<uint16_t>(static_cast<int16_t>(predictor));
    h[0] = static_cast<uint8_t>(p & 0xFF);
    h[1] = static_cast<uint8_t>(p >> 8);
    h[2] = static_cast<uint8_t>(stepIndex);
    h[3] = 0;
}

// A start state as a header can hold it.
void validStart(int32_t& predictor, int32_t& stepIndex) {
    predictor = std::clamp(predictor, -32767, 32767);
    stepIndex = std::clamp(stepIndex, 0, 88);
}

// Replays one channel's codes through the decoder: the state at the start
// of every block of `perBlock` samples, and after sample `stateAt`.
struct Replay {
    std::vector<int32_t> predictor, stepIndex;  // per block
    int32_t atPredictor = 0, atStepIndex = 0;
    bool reached = false;
};

Replay replay(const std::vector<uint8_t>& codes, int32_t p, int32_t i, size_t perBlock, size_t stateAt) {
    Replay r;
    for (size_t n = 0; n <= codes.size(); ++n) {
        if (n % perBlock == 0 && n < codes.size()) {
            r.predictor.push_back(p);
            r.stepIndex.push_back(i);
        }
        if (n == stateAt) {
            r.atPredictor = p;
            r.atStepIndex = i;
            r.reached = true;
        }
        if (n < codes.size()) imaStep(p, i, codes[n]);
    }
    return r;
}

}  // namespace

std::vector<uint8_t> encodeAdpcmCodes(const int16_t* samples, size_t count, size_t length, int32_t predictor,
                                      int32_t stepIndex, AdpcmSearch search) {
    validStart(predictor, stepIndex);
    std::vector<uint8_t> codes(length);
    auto target = [&](size_t n) -> int32_t { return n < count ? samples[n] : 0; };
    if (search == AdpcmSearch::Greedy) {
        for (size_t n = 0; n < length; ++n) codes[n] = encodeSample(predictor, stepIndex, target(n));
        return codes;
    }
    // Large: its node tables and links.
    auto trellis = std::make_unique<Trellis>(predictor, stepIndex, codes.data());
    runTrellis(*trellis, samples, count, length);
    return codes;
}

std::vector<uint8_t> encodeAdpcmStereo(const int16_t* left, const int16_t* right, size_t frames, int blocks,
                                       const AdpcmStart& start, size_t stateAt, AdpcmStart* endState,
                                       AdpcmSearch search) {
    const size_t length = static_cast<size_t>(std::max(blocks, 0)) * kStereoFramesPerBlock;
    std::vector<uint8_t> out(static_cast<size_t>(std::max(blocks, 0)) * kAdpcmBlockBytes, 0);
    int32_t predictor[2] = {start.predictor[0], start.predictor[1]};
    int32_t index[2] = {start.stepIndex[0], start.stepIndex[1]};
    for (int ch = 0; ch < 2; ++ch) validStart(predictor[ch], index[ch]);
    // The channels share nothing but the block layout: one thread each.
    std::vector<uint8_t> codes[2];
    std::thread other([&] { codes[1] = encodeAdpcmCodes(right, frames, length, predictor[1], index[1], search); });
    codes[0] = encodeAdpcmCodes(left, frames, length, predictor[0], index[0], search);
    other.join();
    for (int ch = 0; ch < 2; ++ch) {
        const Replay r = replay(codes[ch], predictor[ch], index[ch], kStereoFramesPerBlock, stateAt);
        if (endState && r.reached) {
            endState->predictor[ch] = r.atPredictor;
            endState->stepIndex[ch] = r.atStepIndex;
        }
        for (int b = 0; b < blocks; ++b) {
            uint8_t* block = out.data() + static_cast<size_t>(b) * kAdpcmBlockBytes;
            putHeader(block + 4 * ch, r.predictor[static_cast<size_t>(b)], r.stepIndex[static_cast<size_t>(b)]);
            const uint8_t* c = codes[ch].data() + static_cast<size_t>(b) * kStereoFramesPerBlock;
            for (int g = 0; g < kStereoFramesPerBlock / 8; ++g)
                for (int k = 0; k < 4; ++k) {
                    const uint8_t* pair = c + 8 * g + 2 * k;
                    block[8 + 8 * g + 4 * ch + k] = static_cast<uint8_t>(pair[0] | (pair[1] << 4));
                }
        }
    }
    return out;
}

std::vector<uint8_t> encodeAdpcmMono(const int16_t* samples, size_t count, int blocks, const AdpcmStart& start,
                                     size_t stateAt, AdpcmStart* endState, AdpcmSearch search) {
    const size_t length = static_cast<size_t>(std::max(blocks, 0)) * kMonoSamplesPerBlock;
    std::vector<uint8_t> out(static_cast<size_t>(std::max(blocks, 0)) * kAdpcmBlockBytes, 0);
    int32_t predictor = start.predictor[0], index = start.stepIndex[0];
    validStart(predictor, index);
    const std::vector<uint8_t> codes = encodeAdpcmCodes(samples, count, length, predictor, index, search);
    const Replay r = replay(codes, predictor, index, kMonoSamplesPerBlock, stateAt);
    if (endState && r.reached) {
        endState->predictor[0] = r.atPredictor;
        endState->stepIndex[0] = r.atStepIndex;
    }
    for (int b = 0; b < blocks; ++b) {
        uint8_t* block = out.data() + static_cast<size_t>(b) * kAdpcmBlockBytes;
        putHeader(block, r.predictor[static_cast<size_t>(b)], r.stepIndex[static_cast<size_t>(b)]);
        const uint8_t* c = codes.data() + static_cast<size_t>(b) * kMonoSamplesPerBlock;
        for (int k = 0; k < kAdpcmBlockBytes - 4; ++k)
            block[4 + k] = static_cast<uint8_t>(c[2 * k] | (c[2 * k + 1] << 4));
    }
    return out;
}

}  // namespace formats
