// The songs' encoder against the show's own decoder: what comes out must
// track what went in, block headers must continue the stream, and a start
// state must carry over -- with either search.  The trellis search must beat
// the greedy choice where attacks are sharp and hold its own on tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "formats/adpcm_encoder.h"
#include "audio/adpcm.h"
#include "support/adpcm_blocks.h"
#include "formats/wav_writer.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::vector<int16_t> makeSignal(size_t n, const std::function<double(size_t)>& f) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(std::lround(std::clamp(f(i), -1.0, 1.0) * 32000.0));
    return s;
}

using adpcm_blocks::snrDb;

void decodeAllStereo(const std::vector<uint8_t>& blocks, std::vector<int16_t>& l, std::vector<int16_t>& r) {
    adpcm_blocks::decodeStereoBlocks(blocks, l, r);
}
void decodeAllMono(const std::vector<uint8_t>& blocks, std::vector<int16_t>& out) {
    out = adpcm_blocks::decodeMonoBlocks(blocks);
}

const formats::AdpcmSearch kSearches[] = {formats::AdpcmSearch::Greedy, formats::AdpcmSearch::Trellis};
const char* searchName(formats::AdpcmSearch s) { return s == formats::AdpcmSearch::Greedy ? "greedy" : "trellis"; }

struct SignalCase {
    std::string name;
    std::function<double(size_t)> f;
    double minSnrDb;
};

std::vector<SignalCase> signalCases() {
    return {
        {"sine440", [](size_t i) { return 0.5 * std::sin(kTwoPi * 440.0 * i / 22050.0); }, 30.0},
        {"sweep", [](size_t i) {
             const double t = i / 22050.0;
             return 0.7 * std::sin(kTwoPi * (50.0 * t + 900.0 * t * t));
         }, 22.0},
        {"chord", [](size_t i) {
             const double t = i / 22050.0;
             return 0.3 * std::sin(kTwoPi * 110 * t) + 0.2 * std::sin(kTwoPi * 277 * t) + 0.2 * std::sin(kTwoPi * 659 * t);
         }, 28.0},
        {"bursts", [](size_t i) {
             // Sudden loud starts after silence: the step size must catch up.
             const size_t period = 5000;
             const double env = (i % period) < 2500 ? std::exp(-static_cast<double>(i % period) / 800.0) : 0.0;
             return 0.9 * env * std::sin(kTwoPi * 180.0 * i / 22050.0);
         }, 15.0},
    };
}

TEST(AdpcmEncoder, DecodedStereoTracksTheInput) {
    const int blocks = 40;
    const size_t frames = static_cast<size_t>(blocks) * formats::kStereoFramesPerBlock;
    for (const formats::AdpcmSearch search : kSearches)
    for (const SignalCase& c : signalCases()) {
        SCOPED_TRACE(c.name + " " + searchName(search));
        // The right channel carries the signal a little later: the channels must not mix.
        const std::vector<int16_t> left = makeSignal(frames, c.f);
        const std::vector<int16_t> right = makeSignal(frames, [&](size_t i) { return i >= 777 ? -c.f(i - 777) : 0.0; });
        const std::vector<uint8_t> enc =
            formats::encodeAdpcmStereo(left.data(), right.data(), frames, blocks, {}, 0, nullptr, search);
        ASSERT_EQ(enc.size(), static_cast<size_t>(blocks) * kAdpcmBlockBytes);
        std::vector<int16_t> l, r;
        decodeAllStereo(enc, l, r);
        const double snrL = snrDb(left, l, frames), snrR = snrDb(right, r, frames);
        std::printf("%-8s %-7s SNR left %.1f dB, right %.1f dB\n", c.name.c_str(), searchName(search), snrL, snrR);
        EXPECT_GT(snrL, c.minSnrDb);
        EXPECT_GT(snrR, c.minSnrDb);
    }
}

TEST(AdpcmEncoder, DecodedMonoTracksTheInput) {
    const int blocks = 20;
    const size_t n = static_cast<size_t>(blocks) * formats::kMonoSamplesPerBlock;
    for (const formats::AdpcmSearch search : kSearches)
    for (const SignalCase& c : signalCases()) {
        SCOPED_TRACE(c.name + " " + searchName(search));
        const std::vector<int16_t> in = makeSignal(n, c.f);
        std::vector<int16_t> out;
        decodeAllMono(formats::encodeAdpcmMono(in.data(), n, blocks, {}, 0, nullptr, search), out);
        EXPECT_GT(snrDb(in, out, n), c.minSnrDb);
    }
}

// Reads a mono block stream nibble by nibble, checking on the way that each
// header holds the state the decoder reached at the end of the block before.
void expectMonoHeadersContinue(const std::vector<uint8_t>& enc) {
    AdpcmState st;
    resetDecoder(st);
    for (size_t b = 0; b < enc.size() / kAdpcmBlockBytes; ++b) {
        const uint8_t* block = enc.data() + b * kAdpcmBlockBytes;
        const int16_t predictor = static_cast<int16_t>(block[0] | (block[1] << 8));
        if (b > 0) {
            ASSERT_EQ(predictor, st.predictor[0]) << "block " << b;
            ASSERT_EQ(block[2], st.stepIndex[0]) << "block " << b;
        }
        st.predictor[0] = predictor;
        st.stepIndex[0] = block[2];
        for (int k = 4; k < kAdpcmBlockBytes; ++k) {
            decodeNibble(st, 0, block[k] & 0x0F);
            decodeNibble(st, 0, block[k] >> 4);
        }
    }
}

TEST(AdpcmEncoder, FullScaleDoesNotWrapAround) {
    // A square wave at full scale: the decoder saturates at +-32767 and the
    // encoder must never pick a code that overshoots into the other sign.
    const int blocks = 4;
    const size_t n = static_cast<size_t>(blocks) * formats::kMonoSamplesPerBlock;
    std::vector<int16_t> in(n);
    for (size_t i = 0; i < n; ++i) in[i] = (i / 300) % 2 ? 32767 : -32767;
    for (const formats::AdpcmSearch search : kSearches) {
        SCOPED_TRACE(searchName(search));
        std::vector<int16_t> out;
        decodeAllMono(formats::encodeAdpcmMono(in.data(), n, blocks, {}, 0, nullptr, search), out);
        for (size_t i = 0; i < n; ++i) {
            if (i % 300 < 40) continue;  // the edge itself takes a few samples
            ASSERT_GT(out[i] * static_cast<int>(in[i]), 0) << "sample " << i;
            ASSERT_GT(std::abs(out[i]), 30000) << "sample " << i;
        }
    }
}

// The decoder's floor is -32767, not -32768.  An input that sits at -32768
// across block boundaries must be met at -32767 with the encoder's idea of
// the state the same as the decoder's, so the headers still continue the
// stream and nothing drifts.
TEST(AdpcmEncoder, NegativeFullScaleEdgeStaysOnTheDecodersFloor) {
    const int blocks = 3;
    const size_t n = static_cast<size_t>(blocks) * formats::kMonoSamplesPerBlock;
    std::vector<int16_t> in(n);
    for (size_t i = 0; i < n; ++i) in[i] = (i % 1500) < 700 ? 32767 : -32768;
    for (const formats::AdpcmSearch search : kSearches) {
        SCOPED_TRACE(searchName(search));
        const std::vector<uint8_t> enc = formats::encodeAdpcmMono(in.data(), n, blocks, {}, 0, nullptr, search);
        expectMonoHeadersContinue(enc);
        std::vector<int16_t> out;
        decodeAllMono(enc, out);
        int32_t lowest = 0;
        for (size_t i = 0; i < n; ++i) {
            lowest = std::min<int32_t>(lowest, out[i]);
            if (i % 1500 >= 760) {
                ASSERT_LE(out[i], -32700) << "sample " << i;
            }
        }
        EXPECT_EQ(lowest, -32767);
    }
}

// Each block header must hold the state the decoder reached at the end of the
// block before, so the stream continues through headers without a jump.
TEST(AdpcmEncoder, BlockHeadersContinueTheStream) {
    const int blocks = 6;
    const size_t frames = static_cast<size_t>(blocks) * formats::kStereoFramesPerBlock;
    const auto f = [](size_t i) { return 0.6 * std::sin(kTwoPi * 300.0 * i / 22050.0) + 0.2 * std::sin(i * 0.37); };
    const std::vector<int16_t> left = makeSignal(frames, f);
    const std::vector<int16_t> right = makeSignal(frames, [&](size_t i) { return f(i + 100); });
    for (const formats::AdpcmSearch search : kSearches) {
        SCOPED_TRACE(searchName(search));
        const std::vector<uint8_t> enc =
            formats::encodeAdpcmStereo(left.data(), right.data(), frames, blocks, {}, 0, nullptr, search);
        AdpcmState st;
        resetDecoder(st);
        for (int b = 0; b < blocks; ++b) {
            const uint8_t* block = enc.data() + static_cast<size_t>(b) * kAdpcmBlockBytes;
            for (int ch = 0; ch < 2; ++ch) {
                const uint8_t* h = block + 4 * ch;
                const int16_t predictor = static_cast<int16_t>(h[0] | (h[1] << 8));
                if (b > 0) {
                    EXPECT_EQ(predictor, st.predictor[ch]) << "block " << b << " channel " << ch;
                    EXPECT_EQ(h[2], st.stepIndex[ch]) << "block " << b << " channel " << ch;
                }
                EXPECT_LE(h[2], 88);
                EXPECT_EQ(h[3], 0);
                st.predictor[ch] = predictor;
                st.stepIndex[ch] = h[2];
            }
            for (int g = 0; g < formats::kStereoFramesPerBlock / 8; ++g)
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 4; ++i) {
                        const uint8_t byte = block[8 + 8 * g + 4 * ch + i];
                        decodeNibble(st, ch, byte & 0x0F);
                        decodeNibble(st, ch, byte >> 4);
                    }
        }
    }
}

// Encoding from a given start state: the first header holds it, and the
// state reported at a sample is the decoder's state there.
TEST(AdpcmEncoder, StartStateAndStateAtASample) {
    const int blocks = 3;
    const size_t n = static_cast<size_t>(blocks) * formats::kMonoSamplesPerBlock;
    const std::vector<int16_t> in = makeSignal(n, [](size_t i) { return 0.4 + 0.3 * std::sin(i * 0.01); });
    for (const formats::AdpcmSearch search : kSearches) {
        SCOPED_TRACE(searchName(search));
        formats::AdpcmStart start;
        start.predictor[0] = in[0];
        start.stepIndex[0] = 20;
        formats::AdpcmStart at;
        const size_t stateAt = 3001;  // inside the second block
        const std::vector<uint8_t> enc = formats::encodeAdpcmMono(in.data(), n, blocks, start, stateAt, &at, search);
        EXPECT_EQ(static_cast<int16_t>(enc[0] | (enc[1] << 8)), in[0]);
        EXPECT_EQ(enc[2], 20);
        AdpcmState st;
        resetDecoder(st);
        std::vector<uint8_t> padded = enc;
        padded.resize(enc.size() + 2048, 0);
        std::vector<int16_t> out(4096);
        const int32_t used = decodeMono(st, padded.data(), out.data());
        decodeMono(st, padded.data() + used, out.data() + 2048);
        // Replay up to stateAt with single nibbles to read the state there.
        AdpcmState s2;
        resetDecoder(s2);
        size_t produced = 0;
        for (int b = 0; b < blocks && produced < stateAt; ++b) {
            const uint8_t* block = enc.data() + static_cast<size_t>(b) * kAdpcmBlockBytes;
            s2.predictor[0] = static_cast<int16_t>(block[0] | (block[1] << 8));
            s2.stepIndex[0] = block[2];
            for (int k = 0; k < kAdpcmBlockBytes - 4 && produced < stateAt; ++k) {
                decodeNibble(s2, 0, block[4 + k] & 0x0F);
                if (++produced == stateAt) break;
                decodeNibble(s2, 0, block[4 + k] >> 4);
                ++produced;
            }
        }
        EXPECT_EQ(at.predictor[0], s2.predictor[0]);
        EXPECT_EQ(at.stepIndex[0], s2.stepIndex[0]);
        EXPECT_EQ(out[stateAt - 1], s2.predictor[0]);
        // The start is honoured: the first decoded sample is one step from it.
        EXPECT_LT(std::abs(out[0] - in[0]), 200);
    }
}

// The stereo state at a frame, and a second encoding that starts from it:
// its first header holds that state for both channels.
TEST(AdpcmEncoder, StereoStateCarriesIntoTheNextEncoding) {
    const int blocks = 3;
    const size_t frames = static_cast<size_t>(blocks) * formats::kStereoFramesPerBlock;
    const std::vector<int16_t> left = makeSignal(frames, [](size_t i) { return 0.5 * std::sin(i * 0.02); });
    const std::vector<int16_t> right = makeSignal(frames, [](size_t i) { return -0.3 + 0.4 * std::sin(i * 0.013); });
    const size_t stateAt = 1500;  // inside the second block, not on a group of 8
    formats::AdpcmStart at;
    const std::vector<uint8_t> enc =
        formats::encodeAdpcmStereo(left.data(), right.data(), frames, blocks, {}, stateAt, &at);
    std::vector<int16_t> l, r;
    decodeAllStereo(enc, l, r);
    EXPECT_EQ(at.predictor[0], l[stateAt - 1]);
    EXPECT_EQ(at.predictor[1], r[stateAt - 1]);
    const std::vector<uint8_t> next = formats::encodeAdpcmStereo(left.data(), right.data(), frames, 1, at);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(static_cast<int16_t>(next[4 * ch] | (next[4 * ch + 1] << 8)), at.predictor[ch]) << ch;
        EXPECT_EQ(next[4 * ch + 2], at.stepIndex[ch]) << ch;
    }
}

// The trellis search against the greedy choice, both through the show's
// decoder.  Onsets after silence are where greedy lags and then hunts with a
// step grown too big; on steady tones the search must not lose.
TEST(AdpcmEncoder, TrellisBeatsGreedyOnAttacksAndHoldsOnTones) {
    struct Case {
        std::string name;
        std::function<double(size_t)> f;
        double minGainDb;
    };
    const std::vector<Case> cases = {
        {"decaying bursts", [](size_t i) {
             const size_t k = i % 5000;
             const double env = k < 2500 ? std::exp(-static_cast<double>(k) / 800.0) : 0.0;
             return 0.9 * env * std::sin(kTwoPi * 180.0 * i / 22050.0);
         }, 6.0},
        {"square onsets", [](size_t i) {
             if (i % 4410 > 2000) return 0.0;
             return (i / 50) % 2 ? 0.8 : -0.8;
         }, 6.0},
        {"kick after silence", [](size_t i) {
             // A falling-pitch thump every 0.3 s.
             const double t = static_cast<double>(i % 6615) / 22050.0;
             return t < 0.15 ? 0.95 * std::exp(-t * 30.0) * std::sin(kTwoPi * (150.0 * t - 300.0 * t * t)) : 0.0;
         }, 6.0},
        {"sine440", [](size_t i) { return 0.5 * std::sin(kTwoPi * 440.0 * i / 22050.0); }, 0.0},
        {"sweep", [](size_t i) {
             const double t = i / 22050.0;
             return 0.7 * std::sin(kTwoPi * (50.0 * t + 400.0 * t * t));
         }, 0.0},
    };
    const int blocks = 30;
    const size_t n = static_cast<size_t>(blocks) * formats::kMonoSamplesPerBlock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> in = makeSignal(n, c.f);
        double snr[2];
        for (const formats::AdpcmSearch search : kSearches) {
            std::vector<int16_t> out;
            decodeAllMono(formats::encodeAdpcmMono(in.data(), n, blocks, {}, 0, nullptr, search), out);
            snr[search == formats::AdpcmSearch::Trellis] = snrDb(in, out, n);
        }
        std::printf("%-18s greedy %.2f dB, trellis %.2f dB\n", c.name.c_str(), snr[0], snr[1]);
        EXPECT_GE(snr[1], snr[0] + c.minGainDb);
    }
}

// The same input gives the same bytes, and a stereo channel's codes are the
// ones that channel gets on its own: the two search threads do not interact.
TEST(AdpcmEncoder, TrellisIsDeterministicAndChannelsAreIndependent) {
    const int blocks = 8;
    const size_t frames = static_cast<size_t>(blocks) * formats::kStereoFramesPerBlock;
    const std::vector<int16_t> left = makeSignal(frames, [](size_t i) {
        return (i % 3000) < 1200 ? std::exp(-static_cast<double>(i % 3000) / 400.0) * std::sin(i * 0.09) : 0.0;
    });
    const std::vector<int16_t> right = makeSignal(frames, [](size_t i) { return 0.6 * std::sin(i * 0.031); });
    const std::vector<uint8_t> a = formats::encodeAdpcmStereo(left.data(), right.data(), frames, blocks);
    EXPECT_EQ(a, formats::encodeAdpcmStereo(left.data(), right.data(), frames, blocks));
    const std::vector<int16_t>* in[2] = {&left, &right};
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        const std::vector<uint8_t> alone =
            formats::encodeAdpcmCodes(in[ch]->data(), frames, frames, 0, 0, formats::AdpcmSearch::Trellis);
        for (size_t f = 0; f < frames; ++f) {
            const size_t b = f / formats::kStereoFramesPerBlock, k = f % formats::kStereoFramesPerBlock;
            const uint8_t byte = a[b * kAdpcmBlockBytes + 8 + 8 * (k / 8) + 4 * static_cast<size_t>(ch) + (k % 8) / 2];
            ASSERT_EQ((k % 2) ? byte >> 4 : byte & 0x0F, alone[f]) << "frame " << f;
        }
    }
}

TEST(WavHeader, NinetyFourBytesOfWellFormedChunks) {
    struct Case {
        int channels, blocks, samplesPerBlock;
    };
    for (const Case c : {Case{2, 4609, 1017}, Case{1, 758, 2041}, Case{1, 1, 2041}}) {
        SCOPED_TRACE(c.channels);
        const std::vector<uint8_t> h = formats::wavHeader(c.channels, c.blocks);
        ASSERT_EQ(h.size(), 94u);
        auto u32 = [&](size_t at) { return static_cast<uint32_t>(h[at] | (h[at + 1] << 8) | (h[at + 2] << 16) | (h[at + 3] << 24)); };
        auto u16 = [&](size_t at) { return static_cast<uint32_t>(h[at] | (h[at + 1] << 8)); };
        auto tagAt = [&](size_t at) { return std::string(h.begin() + static_cast<long>(at), h.begin() + static_cast<long>(at) + 4); };
        const uint32_t dataBytes = static_cast<uint32_t>(c.blocks) * 1024;
        EXPECT_EQ(tagAt(0), "RIFF");
        EXPECT_EQ(u32(4), 86 + dataBytes);
        EXPECT_EQ(tagAt(8), "WAVE");
        // Walk the chunks: each size must lead exactly to the next tag.
        size_t at = 12;
        std::vector<std::string> tags;
        while (at + 8 <= h.size()) {
            tags.push_back(tagAt(at));
            if (tagAt(at) == "data") {
                EXPECT_EQ(u32(at + 4), dataBytes);
                EXPECT_EQ(at + 8, 94u);
                break;
            }
            at += 8 + u32(at + 4);
        }
        EXPECT_EQ(tags, (std::vector<std::string>{"fmt ", "fact", "LIST", "data"}));
        EXPECT_EQ(u32(16), 20u);
        EXPECT_EQ(u16(20), 0x11u);
        EXPECT_EQ(u16(22), static_cast<uint32_t>(c.channels));
        EXPECT_EQ(u32(24), 22050u);
        EXPECT_EQ(u16(32), 1024u);
        EXPECT_EQ(u16(34), 4u);
        EXPECT_EQ(u16(36), 2u);
        EXPECT_EQ(u16(38), static_cast<uint32_t>(c.samplesPerBlock));
        EXPECT_EQ(u32(48), static_cast<uint32_t>(c.samplesPerBlock * c.blocks));
        EXPECT_EQ(tagAt(60), "INFO");
    }
}

}  // namespace
