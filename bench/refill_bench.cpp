// One refill that fills a half of the play ring (decode and convert) on each
// card.  Target: well under 100 us, against a frame budget of 16.7 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/archive_writer.h"
#include "assets/resource_pack.h"
#include "audio/dma.h"
#include "audio/gus_driver.h"
#include "audio/sb_driver.h"
#include "audio/sound_device.h"
#include "host/machine/machine.h"

namespace {

// The 8237 count register of channel 1, set by the benchmark.
class CountRegister : public host::Device {
public:
    uint8_t in8(uint16_t port) override {
        (void)port;
        high_ = !high_;
        return static_cast<uint8_t>(high_ ? count & 0xFF : count >> 8);
    }
    void out8(uint16_t port, uint8_t value) override {
        (void)value;
        if (port == 0x0C) high_ = false;
    }
    uint16_t count = 8191;

private:
    bool high_ = false;
};

// Voice 0's current address of a GF1, set by the benchmark.
class VoiceAddress : public host::Device {
public:
    uint8_t in8(uint16_t port) override {
        (void)port;
        return 0;
    }
    uint16_t in16(uint16_t port) override {
        (void)port;
        return reg_ == 0x8A ? high : reg_ == 0x8B ? low : 0;
    }
    void out8(uint16_t port, uint8_t value) override {
        if ((port & 0xF) == 0x3) reg_ = value;
    }
    void out16(uint16_t port, uint16_t value) override {
        (void)port;
        (void)value;
    }
    void setPairs(uint32_t pairs) {
        high = gusAddressHigh(pairs * 2);
        low = gusAddressLow(pairs * 2);
    }
    uint16_t high = 0, low = 0;

private:
    uint8_t reg_ = 0;
};

std::vector<uint8_t> songEntry(size_t bytes, uint32_t seed, bool stereo) {
    std::vector<uint8_t> out(kSongHeaderBytes + bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    const size_t header = stereo ? 8 : 4;
    for (size_t at = kSongHeaderBytes; at + header <= out.size(); at += 1024)
        for (size_t h = 0; h < header; h += 4) out[at + h + 2] = static_cast<uint8_t>(out[at + h + 2] % 89);
    return out;
}

// A machine with the two songs in a scratch directory, the sound device loaded
// for `kind` and playing.
struct Rig {
    explicit Rig(int kind) {
        dir = std::filesystem::temp_directory_path() / ("velmorak-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        formats::ArchiveWriter archive;
        archive.add(kMainSongName, songEntry(kMainSongBytes, 1, true));
        archive.add(kEndSongName, songEntry(kEndSongBytes, 2, false));
        archive.write(kPackFileName);

        machine.makeCurrent();
        dmaForget();
        sbForget();
        gusForget();
        if (kind == 2) {
            count = &machine.attach(std::make_unique<CountRegister>());
            machine.mapPorts(0x00, 0x0F, count);
            sbBase = 0x220;
            sbDma = 1;
        } else {
            voice = &machine.attach(std::make_unique<VoiceAddress>());
            machine.mapPorts(0x340, 0x34F, voice);
            gusBase = 0x240;
            gusDma = 1;
        }
        dev = SoundDevice::instance();
        dev->kind = kind;
        dev->loadSongs();
        dev->start();
    }
    ~Rig() {
        SoundDevice::forget();
        ResourcePack::destroy();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    // The card moves into the other half; refill then fills the half it left.
    void crossHalf() {
        half ^= 1;
        if (count) count->count = static_cast<uint16_t>(8191 - (half ? 6000 : 1000));
        if (voice) voice->setPairs(half ? 3000 : 1000);
        // Keep the main song playing rather than running into its silence.
        if (dev->songs[0].readOffset > kMainSongBytes - 8192) dev->songs[0].readOffset = 0;
    }

    std::filesystem::path dir, old;
    host::Machine machine;
    CountRegister* count = nullptr;
    VoiceAddress* voice = nullptr;
    SoundDevice* dev = nullptr;
    int half = 0;
};

void refillHalf(benchmark::State& state, int kind) {
    Rig rig(kind);
    // The Ultrasound rig starts with the voice in the first half.
    if (kind == 1) rig.half = 1;
    int64_t filled = 0;
    for (auto _ : state) {
        rig.crossHalf();
        const int32_t before = rig.dev->songs[0].readOffset;
        benchmark::DoNotOptimize(rig.dev->refill());
        filled += rig.dev->songs[0].readOffset != before;
    }
    // 1.0: every refill decoded a half.
    state.counters["halves"] = benchmark::Counter(static_cast<double>(filled), benchmark::Counter::kAvgIterations);
}

void BM_RefillBlaster(benchmark::State& state) { refillHalf(state, 2); }
void BM_RefillUltrasound(benchmark::State& state) { refillHalf(state, 1); }

BENCHMARK(BM_RefillBlaster)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefillUltrasound)->Unit(benchmark::kMicrosecond);

}  // namespace
