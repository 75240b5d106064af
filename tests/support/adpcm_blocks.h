// Whole songs through the show's ADPCM decoder, 2048 frames a call as the
// stream decodes them, and the signal-to-noise ratio of what comes out.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "formats/adpcm_encoder.h"
#include "audio/adpcm.h"

namespace adpcm_blocks {

// SNR in dB of `got` against `ref` over their first n samples (both sizes if n is 0).
inline double snrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t n = 0) {
    if (n == 0) n = std::min(ref.size(), got.size());
    double sig = 0, err = 0;
    for (size_t i = 0; i < n; ++i) {
        sig += static_cast<double>(ref[i]) * ref[i];
        const double e = static_cast<double>(ref[i]) - got[i];
        err += e * e;
    }
    return 10.0 * std::log10(sig / std::max(err, 1.0));
}

// The decoder reads whole calls past the last block; the padding is silence.
inline void decodeStereoBlocks(const std::vector<uint8_t>& blocks, std::vector<int16_t>& l, std::vector<int16_t>& r) {
    AdpcmState st;
    resetDecoder(st);
    const size_t frames = blocks.size() / kAdpcmBlockBytes * formats::kStereoFramesPerBlock;
    std::vector<uint8_t> padded = blocks;
    padded.resize(blocks.size() + 4 * kAdpcmBlockBytes, 0);
    l.assign(frames + 2048, 0);
    r.assign(frames + 2048, 0);
    size_t at = 0;
    for (size_t done = 0; done < frames; done += 2048) at += decodeStereo(st, padded.data() + at, &l[done], &r[done]);
    l.resize(frames);
    r.resize(frames);
}

inline std::vector<int16_t> decodeMonoBlocks(const std::vector<uint8_t>& blocks) {
    AdpcmState st;
    resetDecoder(st);
    const size_t n = blocks.size() / kAdpcmBlockBytes * formats::kMonoSamplesPerBlock;
    std::vector<uint8_t> padded = blocks;
    padded.resize(blocks.size() + 4 * kAdpcmBlockBytes, 0);
    std::vector<int16_t> out(n + 2048, 0);
    size_t at = 0;
    for (size_t done = 0; done < n; done += 2048) at += decodeMono(st, padded.data() + at, &out[done]);
    out.resize(n);
    return out;
}

}  // namespace adpcm_blocks
