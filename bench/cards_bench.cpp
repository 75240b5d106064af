// What the emulated sound cards cost the host: one second of playback as the
// show programs it (the mixer takes the sound every frame), and the GF1
// probe's clearing of 128 KB of card memory by programmed I/O.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/devices/dma8237.h"
#include "host/devices/gf1.h"
#include "host/machine/machine.h"
#include "host/devices/sound_blaster.h"
#include "pc/pc.h"

namespace {

// Sums every interleaved sample it receives, two per frame, so the mixed output is consumed.
class Sink : public host::FrontEnd {
public:
    void onAudio(const int16_t* stereo, size_t frames) override {
        for (size_t i = 0; i < frames * 2; ++i) sum += stereo[i];
    }
    int64_t sum = 0;
};

// Writes reg to port 0x343 as the selector, then the value as a 16-bit write to 0x344 or as its
// low byte to 0x345.
void gusWrite(uint8_t reg, uint16_t value, bool word) {
    pc::outp(0x343, reg);
    if (word) {
        pc::outpw(0x344, value);
    } else {
        pc::outp(0x345, static_cast<uint8_t>(value));
    }
}

// One second, fed to the mixer at the display's ~60 frames a second.
void playSecond(host::Machine& m) {
    // Sixty frames of 16 ms plus a final 40 ms make exactly 1000 ms of emulated time, with the
    // audio flushed up to the machine's current time after each step.
    for (int frame = 0; frame < 60; ++frame) {
        pc::delay(16);
        pc::inp(0x3DA);  // a poll per frame, as the show's retrace wait does
        m.flushAudio(m.now());
    }
    pc::delay(40);
    m.flushAudio(m.now());
}

void BM_SoundBlasterSecond(benchmark::State& state) {
    host::Machine m;
    m.makeCurrent();
    auto& dma = host::Dma8237::install(m);
    auto& sb = host::SoundBlaster::install(m, dma);
    Sink sink;
    m.setFrontEnd(&sink);
    // Fills the 8192-byte buffer at 0x20000 that the DMA channel below is programmed to read.
    for (int i = 0; i < 8192; ++i) m.conventional()[0x20000 + i] = static_cast<uint8_t>(i * 31);
    pc::outp(0x226, 1);
    pc::outp(0x226, 0);
    pc::delay(1);
    pc::inp(0x22A);
    pc::outp(0x22C, 0xD1);
    pc::outp(0x224, 0x0E);
    pc::outp(0x225, 0x02);
    pc::outp(0x22C, 0x40);
    pc::outp(0x22C, 233);
    // Channel 1: 8192 bytes at 0x20000, auto-init.
    pc::outp(0x0A, 5);
    pc::outp(0x0B, 0x59);
    pc::outp(0x0C, 0);
    // Address low and high bytes 0, with page 0x02 written at 0x83, give the start 0x20000.
    pc::outp(0x02, 0x00);
    pc::outp(0x02, 0x00);
    pc::outp(0x83, 0x02);
    pc::outp(0x0C, 0);
    // The count written as 0xFF then 0x1F is 0x1FFF = 8191, one less than the 8192 bytes, as the
    // 8237 counts.
    pc::outp(0x03, 0xFF);
    pc::outp(0x03, 0x1F);
    pc::outp(0x0A, 1);
    for (uint8_t b : {0x48, 0xFF, 0x0F, 0x90}) pc::outp(0x22C, b);
    // The machine carries on between iterations, so each iteration plays the next emulated second.
    for (auto _ : state) playSecond(m);
    benchmark::DoNotOptimize(sink.sum);
    state.counters["bytes"] = double(sb.bytesPlayed());
}
BENCHMARK(BM_SoundBlasterSecond)->Unit(benchmark::kMillisecond);

void BM_Gf1Second(benchmark::State& state) {
    host::Machine m;
    m.makeCurrent();
    auto& dma = host::Dma8237::install(m);
    auto& gus = host::Gf1::install(m, dma);
    Sink sink;
    m.setFrontEnd(&sink);
    // The first 16384 bytes of card memory get the same pattern as the Sound Blaster buffer.
    for (uint32_t i = 0; i < 16384; ++i) gus.memory()[i] = static_cast<uint8_t>(i * 31);
    gusWrite(0x4C, 3, false);
    pc::outp(0x342, 0);
    gusWrite(0x0E, 0xCD, false);
    gusWrite(0x0A, 0, true);
    gusWrite(0x0B, 0, true);
    gusWrite(0x02, 0, true);
    gusWrite(0x03, 0, true);
    gusWrite(0x04, 64, true);
    gusWrite(0x05, 0, true);
    gusWrite(0x09, 0xFFF0, true);
    gusWrite(0x01, 0x0200, true);
    gusWrite(0x00, 0x0C, false);
    gusWrite(0x0C, 7, false);
    for (auto _ : state) playSecond(m);
    benchmark::DoNotOptimize(sink.sum);
}
BENCHMARK(BM_Gf1Second)->Unit(benchmark::kMillisecond);

void BM_Gf1ClearCardMemory(benchmark::State& state) {
    host::Machine m;
    m.makeCurrent();
    auto& dma = host::Dma8237::install(m);
    host::Gf1::install(m, dma);
    host::SoundBlaster::install(m, dma);
    gusWrite(0x4C, 3, false);
    for (auto _ : state) {
        // Writes 0 to each of 131072 addresses: the low 16 bits go to register 0x43 and the rest
        // to 0x44 before the data write to port 0x347, so a = 0x1ABCD sends 0xABCD and then 1.
        for (uint32_t a = 0; a < 131072; ++a) {
            gusWrite(0x43, static_cast<uint16_t>(a & 0xFFFF), true);
            gusWrite(0x44, static_cast<uint8_t>(a >> 16), false);
            pc::outp(0x347, 0);
        }
    }
}
BENCHMARK(BM_Gf1ClearCardMemory)->Unit(benchmark::kMillisecond);

}  // namespace
