// The conductor: once per frame, music -> song time -> order -> scene.
#pragma once

#include <cstdint>

class Effect;

struct TimelineSlot {
    Effect* effect = nullptr;
    uint32_t firstOrder = 0;
    uint32_t lastOrder = 0;
};

// The operations a step calls on the sound device, the sync track and the DAC.
// They default to the real singletons; a test puts its own functions here to
// drive the timeline with chosen positions and orders.
struct TimelineServices {
    int (*refill)();
    uint32_t (*playPosition)();
    void (*selectSong)(int index);
    void (*setPosition)(uint32_t ms);
    int32_t (*currentOrder)();
    int32_t (*currentRow)();
    void (*setDacColor)(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

    static TimelineServices real();
};

class Timeline {
public:
    static constexpr int kSlots = 20;
    static Timeline* instance();
    // Deletes the singleton (and with it every scheduled effect once).
    static void destroy();

    void add(Effect* effect, uint32_t firstOrder, uint32_t lastOrder);
    // true: the sound device is not playing and the frame loop ends.
    bool step();
    ~Timeline();

    TimelineSlot slots[kSlots];
    Effect* currentEffect = nullptr;
    int32_t ticks = 0;
    uint32_t effectStartMs = 0;
    int32_t pageToggle = 0;

    // What step() calls; tests may replace it.
    static TimelineServices services;

    // Time conversions of the frame step, exposed for tests.
    static uint32_t positionToMs(uint32_t position);
    static int32_t msToTicks(uint32_t elapsedMs);

private:
    Timeline() = default;
};
