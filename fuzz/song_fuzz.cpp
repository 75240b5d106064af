// Song data through the ADPCM stream: the input is a song's data (its first
// byte picks stereo or mono), kept with the zeroed margin the loader adds, and
// decoded call after call as the stream does until it counts the song as
// exhausted.  No read may leave data plus margin, and every sample stays in
// -32767..32767 (the 8-bit conversion relies on it).
#include <vector>

#include "audio/adpcm.h"
#include "audio/sound_device.h"
#include "fuzz_input.h"

namespace {
constexpr int32_t kExhaustedSlack = 4064;  // as the stream's refill uses it
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024) return 0;
    const bool stereo = data[0] & 1;
    ++data;
    --size;
    const int32_t songSize = static_cast<int32_t>(size);
    // Exactly the song and its margin: ASan sees a read past the end.
    std::vector<uint8_t> song(static_cast<size_t>(songSize) + kSongReadMargin, 0);
    std::copy(data, data + size, song.begin());
    AdpcmState state{};
    resetDecoder(state);
    static int16_t left[kAdpcmFramesPerCall], right[kAdpcmFramesPerCall];
    int32_t readOffset = 0;
    int calls = 0;
    while (readOffset - kExhaustedSlack <= songSize) {
        // The card's refill decodes two calls at a time.
        for (int round = 0; round < 2; ++round) {
            const int32_t used = stereo ? decodeStereo(state, song.data() + readOffset, left, right)
                                        : decodeMono(state, song.data() + readOffset, left);
            fuzz::check(stereo ? (used >= 2064 && used <= 2072) : (used >= 1024 && used <= 1032));
            readOffset += used;
            fuzz::check(readOffset <= songSize + kSongReadMargin);
            for (int i = 0; i < kAdpcmFramesPerCall; ++i) {
                fuzz::check(left[i] >= -32767);
                if (stereo) fuzz::check(right[i] >= -32767);
            }
        }
        fuzz::check(++calls < 1000);
    }
    return 0;
}
