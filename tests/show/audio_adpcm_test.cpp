#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "audio/adpcm.h"
#include "support/audio_fakes.h"

namespace {

AdpcmState freshState() {
    AdpcmState s;
    s.predictor[0] = s.predictor[1] = 123;
    s.stepIndex[0] = s.stepIndex[1] = 45;
    s.blockBytesLeft = 77;
    resetDecoder(s);
    return s;
}

TEST(AdpcmTest, ResetClearsEveryField) {
    AdpcmState s = freshState();
    EXPECT_EQ(s.predictor[0], 0);
    EXPECT_EQ(s.predictor[1], 0);
    EXPECT_EQ(s.stepIndex[0], 0);
    EXPECT_EQ(s.stepIndex[1], 0);
    EXPECT_EQ(s.blockBytesLeft, 0);
}

TEST(AdpcmTest, NibblesFollowTheImaRule) {
    // Worked by hand from the step and index tables.
    struct Step {
        uint8_t code;
        int32_t sample, index;
    };
    AdpcmState s = freshState();
    for (const Step& st : {Step{7, 11, 8},     // step 7: 0 + 7 + 3 + 1
                           Step{0, 13, 7},     // step 16: 2
                           Step{12, -2, 9},    // step 14: -(1 + 14)
                           Step{3, 12, 8},     // step 17: 2 + 8 + 4
                           Step{8, 10, 7},     // step 16: -2
                           Step{0, 11, 6}}) {  // step 14: 1
        EXPECT_EQ(decodeNibble(s, 0, st.code), st.sample) << int(st.code);
        EXPECT_EQ(s.predictor[0], st.sample);
        EXPECT_EQ(s.stepIndex[0], st.index);
    }
    // The other channel keeps its own state.
    EXPECT_EQ(s.predictor[1], 0);
    EXPECT_EQ(s.stepIndex[1], 0);
    EXPECT_EQ(decodeNibble(s, 1, 0), 0);  // step 7: 7 >> 3 = 0
    EXPECT_EQ(s.stepIndex[1], 0);         // clamped at the bottom
}

TEST(AdpcmTest, SaturatesAtPlusMinus32767) {
    AdpcmState s = freshState();
    s.predictor[0] = 32000;
    s.stepIndex[0] = 88;
    EXPECT_EQ(decodeNibble(s, 0, 7), 32767);
    EXPECT_EQ(s.stepIndex[0], 88);  // clamped at the top
    // Step 32767: a full code moves 4095 + 32767 + 16383 + 8191 = 61436.
    EXPECT_EQ(decodeNibble(s, 0, 15), -28669);
    EXPECT_EQ(decodeNibble(s, 0, 15), -32767);  // never -32768
    EXPECT_EQ(decodeNibble(s, 0, 15), -32767);
    EXPECT_EQ(decodeNibble(s, 0, 7), 28669);
}

// A stereo block whose header sets predictor and index of both channels and
// whose codes are all `leftCode` / `rightCode`.
std::vector<uint8_t> stereoBlock(int16_t leftPredictor, uint8_t leftIndex, int16_t rightPredictor, uint8_t rightIndex,
                                 uint8_t leftCodes, uint8_t rightCodes) {
    std::vector<uint8_t> b(kAdpcmBlockBytes);
    b[0] = static_cast<uint8_t>(leftPredictor & 0xFF);
    b[1] = static_cast<uint8_t>((leftPredictor >> 8) & 0xFF);
    b[2] = leftIndex;
    b[3] = 0xEE;
    b[4] = static_cast<uint8_t>(rightPredictor & 0xFF);
    b[5] = static_cast<uint8_t>((rightPredictor >> 8) & 0xFF);
    b[6] = rightIndex;
    b[7] = 0xEE;
    for (size_t g = 8; g < b.size(); g += 8) {
        std::fill(b.begin() + static_cast<long>(g), b.begin() + static_cast<long>(g + 4), leftCodes);
        std::fill(b.begin() + static_cast<long>(g + 4), b.begin() + static_cast<long>(g + 8), rightCodes);
    }
    return b;
}

TEST(AdpcmTest, StereoBlockHeaderSetsTheStateAndIsNotOutput) {
    // Left codes 0x70: low nibble 0 first, then 7; right codes 0xFF.
    auto block = stereoBlock(1000, 10, -32768, 88, 0x70, 0xFF);
    block.resize(3 * kAdpcmBlockBytes, 0);
    AdpcmState s = freshState();
    std::vector<int16_t> left(2048), right(2048);
    decodeStereo(s, block.data(), left.data(), right.data());

    AdpcmState ref = freshState();
    ref.predictor[0] = 1000;
    ref.stepIndex[0] = 10;
    EXPECT_EQ(left[0], decodeNibble(ref, 0, 0));  // the header's 1000 is not a sample
    EXPECT_EQ(left[1], decodeNibble(ref, 0, 7));
    EXPECT_EQ(left[2], decodeNibble(ref, 0, 0));
    // The right channel starts at -32768 from its header but never outputs it.
    EXPECT_EQ(right[0], -32767);
    EXPECT_EQ(*std::min_element(right.begin(), right.begin() + 1016), -32767);
    EXPECT_EQ(*std::max_element(left.begin(), left.begin() + 1016), 32767);  // saturates upward
}

TEST(AdpcmTest, HeaderStepIndexAbove88DecodesAs88) {
    std::vector<int16_t> l88(2048), r88(2048), l(2048), r(2048);
    auto decodeWith = [](uint8_t index, std::vector<int16_t>& left, std::vector<int16_t>& right) {
        auto block = stereoBlock(0, index, 0, index, 0x13, 0x9A);
        block.resize(3 * kAdpcmBlockBytes, 0);
        AdpcmState s = freshState();
        decodeStereo(s, block.data(), left.data(), right.data());
    };
    decodeWith(88, l88, r88);
    for (uint8_t index : {89, 200, 255}) {
        decodeWith(index, l, r);
        EXPECT_EQ(l, l88) << int(index);
        EXPECT_EQ(r, r88) << int(index);
    }
    decodeWith(87, l, r);
    EXPECT_NE(l, l88);

    // The same in a mono header.
    std::vector<uint8_t> mono(2 * kAdpcmBlockBytes, 0x31);
    std::vector<int16_t> m88(2048), m(2048);
    mono[0] = mono[1] = 0;
    mono[2] = 88;
    AdpcmState s = freshState();
    decodeMono(s, mono.data(), m88.data());
    mono[2] = 89;
    s = freshState();
    decodeMono(s, mono.data(), m.data());
    EXPECT_EQ(m, m88);
}

// Bytes consumed by n calls from a block boundary: the code bytes of 2048
// frames per call, plus one header for every block begun.
int32_t expectedBytes(int calls, bool stereo) {
    const int64_t frames = 2048LL * calls;
    const int64_t perBlock = stereo ? 1016 : 2040;
    const int64_t blocks = (frames + perBlock - 1) / perBlock;
    return static_cast<int32_t>(stereo ? frames + 8 * blocks : frames / 2 + 4 * blocks);
}

TEST(AdpcmTest, CallsConsumeWholeGroupsAndTheHeadersTheyCross) {
    const auto stereoData = audiotest::adpcmBytes(40 * kAdpcmBlockBytes, 1, true);
    const auto monoData = audiotest::adpcmBytes(20 * kAdpcmBlockBytes, 2, false);
    std::vector<int16_t> left(2048), right(2048);
    AdpcmState s = freshState();
    int32_t total = 0;
    std::vector<int32_t> each;
    for (int n = 1; n <= 16; ++n) {
        const int32_t used = decodeStereo(s, stereoData.data() + total, left.data(), right.data());
        each.push_back(used);
        total += used;
        EXPECT_EQ(total, expectedBytes(n, true)) << n;
    }
    EXPECT_EQ(each[0], 2072);  // three headers
    EXPECT_EQ(each[1], 2064);  // then two
    EXPECT_EQ(*std::min_element(each.begin(), each.end()), 2064);
    EXPECT_EQ(*std::max_element(each.begin(), each.end()), 2072);

    s = freshState();
    total = 0;
    for (int n = 1; n <= 16; ++n) {
        const int32_t used = decodeMono(s, monoData.data() + total, left.data());
        EXPECT_GE(used, 1024 + 4);
        EXPECT_LE(used, 1024 + 8);
        total += used;
        EXPECT_EQ(total, expectedBytes(n, false)) << n;
    }
}

TEST(AdpcmTest, StateCarriesOverBetweenCalls) {
    // Decoding continues mid-block: the second call's first frame follows the
    // first call's last with the carried predictor, not a fresh header.
    const auto data = audiotest::adpcmBytes(8 * kAdpcmBlockBytes, 3, true);
    std::vector<int16_t> left(2048), right(2048);
    AdpcmState s = freshState();
    const int32_t first = decodeStereo(s, data.data(), left.data(), right.data());
    const AdpcmState carried = s;
    EXPECT_EQ(carried.blockBytesLeft, 3 * 1016 - 2048);
    decodeStereo(s, data.data() + first, left.data(), right.data());
    AdpcmState ref = carried;
    EXPECT_EQ(left[0], decodeNibble(ref, 0, data[first] & 0x0F));
    EXPECT_EQ(left[1], decodeNibble(ref, 0, data[first] >> 4));
    EXPECT_EQ(right[0], decodeNibble(ref, 1, data[first + 4] & 0x0F));
}

}  // namespace
