#include "audio/sound_device.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/memory.h"
#include "assets/resource_pack.h"
#include "audio/gus_driver.h"
#include "audio/sb_driver.h"
#include "pc/pc.h"

namespace {

SoundDevice* g_device = nullptr;

// The Sound Blaster plays 8192 bytes of 8-bit stereo out of DMA block 0; the
// Ultrasound plays 16384 bytes of card memory, fed through two 8192-byte
// staging blocks.
constexpr int32_t kBlasterRingBytes = 8192;
constexpr int32_t kBlasterHalfBytes = kBlasterRingBytes / 2;
constexpr int32_t kBlasterBlockBytes = 16384;
constexpr int32_t kStagingBytes = 8192;
constexpr int32_t kCardRingSamples = 8192;
constexpr uint32_t kCardRingBytes = 16384;    // the byte just past the ring
constexpr int32_t kVoiceHalfPairs = 2048;     // voice position of the ring's middle
constexpr uint32_t kVoiceLoopPairs = 4096;    // pairs of samples in one loop
constexpr uint8_t kUploadControl = 0x41;      // start, 16-bit data, into card memory
constexpr uint8_t kSilentByte = 127;          // what a zero sample converts to
// Decoding stops once the read offset lies this far past the song's end.
constexpr int32_t kExhaustedSlack = 4064;

constexpr int32_t kDecodeBytes = kAdpcmFramesPerCall * 2;  // one channel, int16

// scanf-style field at a fixed offset: white space, a sign and digits (hex
// with an optional 0x), after the letter `prefix` when there is one; -1 when
// the value does not reach the offset or the field does not parse there.  A
// number that is negative or does not fit an int is no port, DMA channel or
// interrupt: it counts as not parsed too (scanf leaves that undefined).
int scanNumberAt(const char* value, size_t offset, char prefix, int base) {
    if (std::strlen(value) < offset) return -1;
    const char* p = value + offset;
    if (prefix && *p++ != prefix) return -1;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(p, &end, base);
    if (end == p || errno == ERANGE || n < 0 || n > INT32_MAX) return -1;
    return static_cast<int>(n);
}

int scanHexAt(const char* value, size_t offset, bool withA) { return scanNumberAt(value, offset, withA ? 'A' : 0, 16); }

int scanDecimalAt(const char* value, size_t offset, char letter) { return scanNumberAt(value, offset, letter, 10); }

// Unsigned arithmetic on the int32 position counters: they wrap, never overflow.
int32_t addWrapping(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }

uint8_t toUnsigned8(int32_t sample) { return static_cast<uint8_t>((sample + 32767) >> 8); }

void putInt16(uint8_t* at, int32_t sample) {
    const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(sample));
    at[0] = static_cast<uint8_t>(v & 0xFF);
    at[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

bool parseUltrasnd(const char* value, CardSettings& out) {
    out.port = scanHexAt(value, 0, false);
    out.dma = scanDecimalAt(value, 4, 0);
    out.irq = scanDecimalAt(value, 8, 0);
    return out.port != -1 && out.dma != -1 && out.irq != -1;
}

bool parseBlaster(const char* value, CardSettings& out) {
    out.port = scanHexAt(value, 0, true);
    out.irq = scanDecimalAt(value, 5, 'I');
    out.dma = scanDecimalAt(value, 8, 'D');
    return out.port != -1 && out.irq != -1 && out.dma != -1;
}

SoundDevice* SoundDevice::instance() {
    if (!g_device) g_device = new SoundDevice();
    return g_device;
}

void SoundDevice::forget() {
    if (!g_device) return;
    g_device->skipCardWork_ = true;
    delete g_device;
}

int SoundDevice::detect(int choice) {
    if (choice != 2) {
        if (const char* ultrasnd = std::getenv("ULTRASND")) {
            CardSettings gus;
            if (!parseUltrasnd(ultrasnd, gus)) {
                std::printf("Found ULTRASND but can't parse it.");
            } else if (gusProbe(gus.port, gus.irq, gus.dma)) {
                kind = kKindUltrasound;
                return 1;
            }
        }
    }
    if (choice == 1) return 0;
    const char* blaster = std::getenv("BLASTER");
    if (!blaster) return 0;
    CardSettings sb;
    if (!parseBlaster(blaster, sb)) {
        std::printf("Found BLASTER but can't parse it.");
        return 0;
    }
    if (!sbProbe(sb.port, sb.irq, sb.dma)) return 0;
    kind = kKindBlaster;
    return 1;
}

void SoundDevice::loadSong(Song& song, const char* name, int32_t size, uint8_t stereo) {
    ResourcePack* pack = ResourcePack::instance();
    FILE* file = pack->open(name);
    std::fseek(file, pack->entryOffset(name) + kSongHeaderBytes, SEEK_SET);
    song.size = size;
    const int32_t allocated = size + kSongReadMargin;
    song.data = static_cast<uint8_t*>(allocBlock(allocated));
    // Only the entry's own bytes: a short entry ends in silence instead of
    // playing the entries that follow it in the archive.
    int32_t wanted = pack->entrySize(name) - kSongHeaderBytes;
    if (wanted < 0) wanted = 0;
    if (wanted > size) wanted = size;
    const size_t got = std::fread(song.data, 1, static_cast<size_t>(wanted), file);
    std::memset(song.data + got, 0, static_cast<size_t>(allocated) - got);
    song.readOffset = 0;
    song.stereo = stereo;
}

void SoundDevice::loadSongs() {
    decodeLeft = static_cast<int16_t*>(allocBlock(kDecodeBytes));
    decodeRight = static_cast<int16_t*>(allocBlock(kDecodeBytes));
    std::memset(decodeLeft, 0, kDecodeBytes);
    std::memset(decodeRight, 0, kDecodeBytes);
    loadSong(songs[0], kMainSongName, kMainSongBytes, 1);
    loadSong(songs[1], kEndSongName, kEndSongBytes, 0);
    if (kind == kKindUltrasound) {
        allocDmaBuffer(dmaBlocks[0], kStagingBytes);
        allocDmaBuffer(dmaBlocks[1], kStagingBytes);
    } else if (kind == kKindBlaster) {
        allocDmaBuffer(dmaBlocks[0], kBlasterBlockBytes);
    }
}

uint8_t* SoundDevice::ring() const { return pc::linear(dmaBlocks[0].address); }

uint8_t* SoundDevice::stagingBlock(int index) const { return pc::linear(dmaBlocks[index].address); }

void SoundDevice::start() {
    if (kind == kKindBlaster) {
        fillHalf();
        writeIndex = kBlasterHalfBytes;
        fillHalf();
        sbStartPlayback(dmaBlocks[0].address, kBlasterRingBytes);
    } else if (kind == kKindUltrasound) {
        // The voice starts in the first half, so the second half follows at
        // the first refill.
        gusInSecondHalf = 1;
        fillHalf();
        gusStartVoice(0, 0, kCardRingSamples);
    }
    started = 1;
}

int SoundDevice::refill() {
    if (started != 1) return 0;
    if (kind == kKindUltrasound) {
        const int32_t x = gusVoicePosition();
        lastVoicePosition = x;
        if (x < prevVoicePosition) playedBase = addWrapping(playedBase, kVoiceLoopPairs);
        prevVoicePosition = x;
        const int32_t h = x >= kVoiceHalfPairs ? 1 : 0;
        if (h != gusInSecondHalf) {
            gusInSecondHalf = h;
            fillHalf();
        }
    } else if (kind == kKindBlaster) {
        lastDmaPosition = dmaPosition();
        const int32_t h = lastDmaPosition > kBlasterHalfBytes ? 1 : 0;
        if (h != sbInSecondHalf) {
            sbInSecondHalf = h;
            if (h == 1) {
                writeIndex = 0;
            } else {
                writeIndex = kBlasterHalfBytes;
                playedBase = addWrapping(playedBase, kBlasterRingBytes);
            }
            fillHalf();
        }
    }
    return 1;
}

uint32_t SoundDevice::playPosition() {
    if (kind == kKindUltrasound)
        return (static_cast<uint32_t>(playedBase) + static_cast<uint32_t>(lastVoicePosition)) * 4u;
    return static_cast<uint32_t>(playedBase) + static_cast<uint32_t>(lastDmaPosition);
}

void SoundDevice::selectSong(int index) {
    if (index != 0 && index != 1) return;  // there are two songs
    if (index != currentSong) currentSong = index;
}

void SoundDevice::stop() {
    if (kind == kKindBlaster) {
        sbStop();
    } else if (kind == kKindUltrasound) {
        gusStopVoices();
    }
}

SoundDevice::~SoundDevice() {
    if (g_device == this) g_device = nullptr;
    if (skipCardWork_) return;
    if (kind == kKindUltrasound) {
        gusShutdown();
    } else if (kind == kKindBlaster) {
        sbResetDsp();
    }
    if (dmaBlocks[1].selector != 0) freeDmaBuffer(dmaBlocks[1]);
    if (dmaBlocks[0].selector != 0) freeDmaBuffer(dmaBlocks[0]);
}

void SoundDevice::fillHalf() {
    Song& song = songs[currentSong];
    if (song.size == 0) return;
    if (song.readOffset == 0) resetDecoder(decoder);
    if (currentSong == 1 && song.readOffset > kEndSongRestart) {
        song.readOffset = 0;
        resetDecoder(decoder);
    }
    if (song.readOffset - kExhaustedSlack > song.size) {
        silence();
        return;
    }
    if (kind == kKindBlaster) {
        fillHalfBlaster(song);
    } else if (kind == kKindUltrasound) {
        fillHalfUltrasound(song);
    }
}

void SoundDevice::fillHalfBlaster(Song& song) {
    uint8_t* out = ring();
    if (song.stereo) {
        song.readOffset += decodeStereo(decoder, song.data + song.readOffset, decodeLeft, decodeRight);
        for (int i = 0; i < kAdpcmFramesPerCall; ++i) {
            out[writeIndex++] = toUnsigned8(decodeLeft[i]);
            out[writeIndex++] = toUnsigned8(decodeRight[i]);
        }
    } else {
        song.readOffset += decodeMono(decoder, song.data + song.readOffset, decodeLeft);
        for (int i = 0; i < kAdpcmFramesPerCall; ++i) {
            const uint8_t v = toUnsigned8(decodeLeft[i]);
            out[writeIndex + 2 * i] = v;
            out[writeIndex + 2 * i + 1] = v;
        }
    }
}

void SoundDevice::fillHalfUltrasound(Song& song) {
    uint8_t* staging = stagingBlock(gusInSecondHalf == 1 ? 0 : 1);
    writeIndex = 0;
    for (int round = 0; round < 2; ++round) {
        uint8_t* out = staging + writeIndex;
        if (song.stereo) {
            song.readOffset += decodeStereo(decoder, song.data + song.readOffset, decodeLeft, decodeRight);
            for (int i = 0; i < kAdpcmFramesPerCall; ++i)
                putInt16(out + 2 * i, (decodeLeft[i] + decodeRight[i]) / 2);
        } else {
            song.readOffset += decodeMono(decoder, song.data + song.readOffset, decodeLeft);
            for (int i = 0; i < kAdpcmFramesPerCall; ++i) putInt16(out + 2 * i, decodeLeft[i]);
        }
        writeIndex += kAdpcmFramesPerCall * 2;
    }
    deliverStaging();
}

// The staging block of the half being refilled goes to card memory: byte by
// byte before the voice runs, by DMA afterwards.
void SoundDevice::deliverStaging() {
    const int index = gusInSecondHalf == 1 ? 0 : 1;
    const uint8_t* staging = stagingBlock(index);
    const uint32_t cardAddress = static_cast<uint32_t>(index * kStagingBytes);
    if (index == 0) {
        // At the loop end the voice interpolates the ring's last sample with
        // the one after it in card memory, not with the loop start: a copy of
        // the ring's first sample there keeps that step on the song.  The
        // voice is in the second half now and reaches the loop end only after
        // this half has arrived.
        gusPoke(kCardRingBytes, staging[0]);
        gusPoke(kCardRingBytes + 1, staging[1]);
    }
    if (voiceRunning == 0) {
        for (int32_t b = 0; b < kStagingBytes; ++b) gusPoke(cardAddress + static_cast<uint32_t>(b), staging[b]);
    } else {
        gusUploadDma(dmaBlocks[index].address, kStagingBytes, static_cast<uint16_t>(cardAddress >> 4),
                     kUploadControl);
    }
}

void SoundDevice::silence() {
    if (kind == kKindBlaster) {
        std::memset(ring(), kSilentByte, kBlasterRingBytes);
    } else if (kind == kKindUltrasound) {
        std::memset(stagingBlock(0), 0, kStagingBytes);
        std::memset(stagingBlock(1), 0, kStagingBytes);
        deliverStaging();
    }
}
