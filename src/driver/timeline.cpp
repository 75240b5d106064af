/*
 * Drives the show one frame per step. The sound device's play position becomes song milliseconds,
 * the sync track turns those into an order, and the first slot whose order range holds it picks
 * the effect to render and present. Every outside call goes through the services table, so tests
 * can feed chosen positions and orders. Slots are filled by add in schedule order and own their
 * effects, and one pointer may sit in several slots.
 */
#include "driver/timeline.h"

#include <bit>

#include "audio/sound_device.h"
#include "pc/pc.h"
#include "sync/sync_track.h"
#include "video/effect.h"
#include "video/modex.h"

namespace {
Timeline* g_timeline = nullptr;

// Single-precision factors, used at their exact float values: the one nearest
// to 1/44.1 (slightly above it) and the one just below 0.06.
const float kMsPerSample = std::bit_cast<float>(0x3CB9C278u);
const float kTicksPerMs = std::bit_cast<float>(0x3D75C28Cu);

// The order index past the last of the main song's 23 orders.
constexpr uint32_t kEndOrder = 23;
}  // namespace

TimelineServices TimelineServices::real() {
    return TimelineServices{
        [] { return SoundDevice::instance()->refill(); },
        [] { return SoundDevice::instance()->playPosition(); },
        [](int index) { SoundDevice::instance()->selectSong(index); },
        [](uint32_t ms) { SyncTrack::instance()->setPosition(ms); },
        [] { return SyncTrack::instance()->currentOrder(); },
        [] { return SyncTrack::instance()->currentRow(); },
        [](uint8_t i, uint8_t r, uint8_t g, uint8_t b) { ::setDacColor(i, r, g, b); },
    };
}

TimelineServices Timeline::services = TimelineServices::real();

Timeline* Timeline::instance() {
    if (!g_timeline) g_timeline = new Timeline();
    return g_timeline;
}

void Timeline::destroy() {
    delete g_timeline;
    g_timeline = nullptr;
}

uint32_t Timeline::positionToMs(uint32_t position) {
    // The result truncates toward zero: 44100 samples times a factor just above 1/44.1 gives 1000
    // ms.
    return static_cast<uint32_t>(static_cast<double>(position) * static_cast<double>(kMsPerSample));
}

int32_t Timeline::msToTicks(uint32_t elapsedMs) {
    // With a factor just below 0.06, 1000 ms gives 59 ticks, not 60.
    return static_cast<int32_t>(static_cast<double>(elapsedMs) * static_cast<double>(kTicksPerMs));
}

void Timeline::add(Effect* effect, uint32_t firstOrder, uint32_t lastOrder) {
    // Each call takes the first free slot; when all 20 are taken, the call does nothing.
    for (TimelineSlot& slot : slots) {
        if (slot.effect) continue;
        // A null effect writes the range but leaves the slot free.
        slot.effect = effect;
        slot.firstOrder = firstOrder;
        slot.lastOrder = lastOrder;
        return;
    }
}

bool Timeline::step() {
    if (!services.refill()) return true;
    const uint32_t position = services.playPosition();
    const uint32_t ms = positionToMs(position);
    services.setPosition(ms);
    const uint32_t order = static_cast<uint32_t>(services.currentOrder());
    // This is checked on every step, so from order 23 on the end song is requested each frame.
    if (order >= kEndOrder) services.selectSong(1);

    Effect* found = nullptr;
    // Slots are searched in the order they were added, so where ranges overlap the earlier entry
    // wins.
    for (const TimelineSlot& slot : slots) {
        if (slot.effect && slot.firstOrder <= order && order <= slot.lastOrder) {
            found = slot.effect;
            break;
        }
    }
    if (!found) {
        // Nothing scheduled here: the last picture stays, with colour 0 red.
        services.setDacColor(0, 63, 0, 0);
        // Clearing it makes the next scheduled effect enter again, even if it was the one shown
        // before.
        currentEffect = nullptr;
        return false;
    }
    // On each new appearance, enter() runs once and ticks count from 0 at the current song time.
    if (found != currentEffect) {
        services.setDacColor(0, 0, 0, 0);
        ticks = 0;
        currentEffect = found;
        effectStartMs = ms;
        found->enter();
    }
    ticks = msToTicks(ms - effectStartMs);
    found->render(ticks);
    pageToggle = pageToggle == 0 ? 1 : 0;
    found->present(pageToggle);

    pc::StepReport report;
    report.position = position;
    report.songMs = ms;
    report.order = order;
    report.row = services.currentRow();
    report.effect = found->name();
    report.ticks = ticks;
    report.drawPage = pageToggle != 0 ? kPage0Start : kPage1Start;
    pc::reportStep(report);
    return false;
}

Timeline::~Timeline() {
    // An effect entered in several slots, such as the tunnel, is deleted once, because its other
    // slots are nulled first.
    for (int i = 0; i < kSlots; ++i) {
        Effect* effect = slots[i].effect;
        if (!effect) continue;
        for (int j = 0; j < kSlots; ++j)
            if (j != i && slots[j].effect == effect) slots[j].effect = nullptr;
        delete effect;
        slots[i].effect = nullptr;
    }
}
