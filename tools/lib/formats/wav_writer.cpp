/*
 * Writes the fixed 94-byte header of an IMA ADPCM WAV and appends blocks that are already encoded.
 * Every size and sample count in the header is derived from the channel count and the number of
 * whole blocks.
 */
#include "formats/wav_writer.h"

#include <cstring>

#include "audio/adpcm.h"

namespace formats {

namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void tag(std::vector<uint8_t>& out, const char* t) { out.insert(out.end(), t, t + 4); }
}  // namespace

// Each channel takes a 4-byte block header. The remaining bytes hold two 4-bit codes each, shared
// among the channels, plus one predictor sample. Mono gives (1024 - 4) * 2 + 1 = 2041; stereo
// gives (1024 - 8) * 2 / 2 + 1 = 1017.
int imaSamplesPerBlock(int channels) { return (kAdpcmBlockBytes - 4 * channels) * 2 / channels + 1; }

std::vector<uint8_t> wavHeader(int channels, int blocks) {
    const uint32_t dataBytes = static_cast<uint32_t>(blocks) * kAdpcmBlockBytes;
    const uint32_t samplesPerBlock = static_cast<uint32_t>(imaSamplesPerBlock(channels));
    // The LIST chunk's text is sized so that the data starts at byte 94.
    static const char kSoftware[14] = "velmorak data";  // 13 characters and the NUL
    std::vector<uint8_t> out;
    out.reserve(kWavHeaderBytes);
    tag(out, "RIFF");
    put32(out, kWavHeaderBytes - 8 + dataBytes);
    tag(out, "WAVE");
    tag(out, "fmt ");
    put32(out, 20);
    put16(out, 0x0011);  // IMA ADPCM
    put16(out, static_cast<uint32_t>(channels));
    put32(out, kSongSampleRate);
    // Average bytes per second, worked out in 64 bits. For mono, 22050 * 1024 / 2041 gives 11062.
    put32(out, static_cast<uint32_t>(static_cast<uint64_t>(kSongSampleRate) * kAdpcmBlockBytes / samplesPerBlock));
    put16(out, kAdpcmBlockBytes);
    put16(out, 4);  // bits per sample
    put16(out, 2);  // cbSize
    put16(out, samplesPerBlock);
    tag(out, "fact");
    put32(out, 4);
    // The total samples per channel over all blocks.
    put32(out, samplesPerBlock * static_cast<uint32_t>(blocks));
    tag(out, "LIST");
    put32(out, 4 + 8 + sizeof kSoftware);
    tag(out, "INFO");
    tag(out, "ISFT");
    put32(out, sizeof kSoftware);
    out.insert(out.end(), kSoftware, kSoftware + sizeof kSoftware);
    tag(out, "data");
    put32(out, dataBytes);
    return out;
}

std::vector<uint8_t> makeWav(int channels, const std::vector<uint8_t>& blocks) {
    // The header counts whole blocks only, by integer division of the byte length.
    std::vector<uint8_t> out = wavHeader(channels, static_cast<int>(blocks.size() / kAdpcmBlockBytes));
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

}  // namespace formats
