// The conductor: once per frame, music -> song time -> order -> scene.
#pragma once

#include <cstdint>

class Effect;

struct TimelineSlot {
    Effect* effect = nullptr;
    uint32_t firstOrder = 0;
    uint32_t lastOrder = 0;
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

    // Time conversions of the frame step, exposed for tests.
    static uint32_t positionToMs(uint32_t position);
    static int32_t msToTicks(uint32_t elapsedMs);

private:
    Timeline() = default;
};
