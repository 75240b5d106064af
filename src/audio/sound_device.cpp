#include "audio/sound_device.h"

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

constexpr int32_t kKindUltrasound = 1;
constexpr int32_t kKindBlaster = 2;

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

// scanf-style field at a fixed offset; -1 when the value does not reach the
// offset or the field does not parse there.
int scanHexAt(const char* value, size_t offset, bool withA) {
    if (std::strlen(value) < offset) return -1;
    unsigned int n = 0;
    int got = withA ? std::sscanf(value + offset, "A%x", &n) : std::sscanf(value + offset, "%x", &n);
    return got == 1 ? static_cast<int>(n) : -1;
}

int scanDecimalAt(const char* value, size_t offset, char letter) {
    if (std::strlen(value) < offset) return -1;
    int n = -1;
    int got;
    switch (letter) {
    case 'I': got = std::sscanf(value + offset, "I%d", &n); break;
    case 'D': got = std::sscanf(value + offset, "D%d", &n); break;
    default: got = std::sscanf(value + offset, "%d", &n); break;
    }
    return got == 1 ? n : -1;
}

// Unsigned arithmetic on the int32 position counters: they wrap, never overflow.
int32_t addWrapping(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }

uint8_t toUnsigned8(int32_t sample) { return static_cast<uint8_t>((sample + 32767) >> 8); }

void putInt16(uint8_t* at, int32_t sample) {
    const uint16_t v = static_cast<uint16_t>(static_cast<int16_t>(sample));
    at[0] = static_cast<uint8_t>(v & 0xFF);
    at[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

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
            const int port = scanHexAt(ultrasnd, 0, false);
            const int dma = scanDecimalAt(ultrasnd, 4, 0);
            const int irq = scanDecimalAt(ultrasnd, 8, 0);
            if (port == -1 || dma == -1 || irq == -1) {
                std::printf("Found ULTRASND but can't parse it.");
            } else if (gusProbe(port, irq, dma)) {
                kind = kKindUltrasound;
                return 1;
            }
        }
    }
    if (choice == 1) return 0;
    const char* blaster = std::getenv("BLASTER");
    if (!blaster) return 0;
    const int port = scanHexAt(blaster, 0, true);
    const int irq = scanDecimalAt(blaster, 5, 'I');
    const int dma = scanDecimalAt(blaster, 8, 'D');
    if (port == -1 || irq == -1 || dma == -1) {
        std::printf("Found BLASTER but can't parse it.");
        return 0;
    }
    if (!sbProbe(port, irq, dma)) return 0;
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
