// The one object through which the show plays music: card detection, song
// loading, the ADPCM stream that keeps the card's ring fed, the play position.
#pragma once

#include <cstdint>

// DOS memory below 1 MB for DMA.
struct DosBlock {
    uint32_t address = 0;   // segment * 16: physical and linear address
    uint16_t selector = 0;
    uint16_t segment = 0;
};

struct Song {
    uint8_t* data = nullptr;
    int32_t readOffset = 0;
    int32_t size = 0;
    uint8_t stereo = 0;
};

class SoundDevice {
public:
    static SoundDevice* instance();
    // Drops the singleton without running the destructor's card work (tests).
    static void forget();

    int detect(int choice);
    void loadSongs();
    void start();
    int refill();
    uint32_t playPosition();
    void selectSong(int index);
    void stop();
    ~SoundDevice();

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

private:
    SoundDevice() = default;
    void fillHalf();
};
