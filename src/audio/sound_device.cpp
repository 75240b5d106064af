// Placeholder until the card drivers land: no card answers, so the show stops
// after detection with "Unable to detect GUS or SB!".
#include "audio/sound_device.h"

namespace {
SoundDevice* g_device = nullptr;
}

SoundDevice* SoundDevice::instance() {
    if (!g_device) g_device = new SoundDevice();
    return g_device;
}
void SoundDevice::forget() { g_device = nullptr; }
int SoundDevice::detect(int) { return 0; }
void SoundDevice::loadSongs() {}
void SoundDevice::start() { started = 1; }
int SoundDevice::refill() { return started == 1 ? 1 : 0; }
uint32_t SoundDevice::playPosition() { return 0; }
void SoundDevice::selectSong(int index) {
    if (index != currentSong) currentSong = index;
}
void SoundDevice::stop() {}
SoundDevice::~SoundDevice() = default;
void SoundDevice::fillHalf() {}
