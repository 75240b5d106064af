// The one object through which the show plays music: card detection, song
// loading, the ADPCM stream that keeps the card's ring fed, the play position.
#pragma once

#include <cstdint>

#include "audio/adpcm.h"
#include "audio/dma.h"

// Songs in the archive: a 94-byte WAV header, then a fixed number of bytes of
// 1024-byte IMA ADPCM blocks.
constexpr const char* kMainSongName = "velmorak.wav";
constexpr const char* kEndSongName = "end.wav";
constexpr int32_t kSongHeaderBytes = 94;
constexpr int32_t kMainSongBytes = 4719616;   // 4609 stereo blocks
constexpr int32_t kEndSongBytes = 776192;     // 758 mono blocks
// The end song starts again once this much of it has been consumed.
constexpr int32_t kEndSongRestart = 775000;
// Zeroed bytes kept after each song's data.  The stream may start decoding the
// main song up to 4064 bytes past its end and then consume two stereo calls
// (at most 2072 + 2064 bytes), so it reads at most 8200 bytes past the end;
// the end song wraps before it reads more than 868 bytes past its end.
constexpr int32_t kSongReadMargin = 4064 + 2072 + 2064;

// The port, IRQ and DMA channel an environment variable names, read the way
// the detection reads them: fields at fixed offsets, ULTRASND "240,3,3,7,7"
// (port hex at 0, DMA at 4, IRQ at 8), BLASTER "A220 I5 D1" (A at 0, I at 5,
// D at 8).  False when a field is missing or does not parse where it stands.
struct CardSettings {
    int port = -1, irq = -1, dma = -1;
};
bool parseUltrasnd(const char* value, CardSettings& out);
bool parseBlaster(const char* value, CardSettings& out);

struct Song {
    uint8_t* data = nullptr;
    int32_t readOffset = 0;
    int32_t size = 0;
    uint8_t stereo = 0;
};

class SoundDevice {
public:
    static SoundDevice* instance();
    // Drops the singleton without the destructor's card work (tests): its
    // memory came from the emulated PC, which goes away with the test.
    static void forget();

    int detect(int choice);
    void loadSongs();
    void start();
    int refill();
    uint32_t playPosition();
    void selectSong(int index);
    void stop();
    ~SoundDevice();

    // The card found by detect(): 0 none, else one of these.
    static constexpr int32_t kKindUltrasound = 1;
    static constexpr int32_t kKindBlaster = 2;
    int32_t kind = 0;
    int16_t* decodeLeft = nullptr;
    int16_t* decodeRight = nullptr;
    int32_t writeIndex = 0;
    int32_t started = 0;
    DosBlock dmaBlocks[2];
    Song songs[2];
    int32_t currentSong = 0;
    int32_t playedBase = 0;
    int32_t lastDmaPosition = 0;

    // Stream state per card.
    int32_t gusInSecondHalf = 0;
    int32_t lastVoicePosition = 0;
    int32_t prevVoicePosition = -1;
    int32_t sbInSecondHalf = 0;

    AdpcmState decoder{};

private:
    SoundDevice() = default;
    // One half of the ring: the next stretch of the current song, or silence.
    void fillHalf();
    void loadSong(Song& song, const char* name, int32_t size, uint8_t stereo);
    void fillHalfBlaster(Song& song);
    void fillHalfUltrasound(Song& song);
    void silence();
    uint8_t* ring() const;
    uint8_t* stagingBlock(int index) const;
    void deliverStaging();
    bool skipCardWork_ = false;
};
