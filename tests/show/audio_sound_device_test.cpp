/*
 * Tests SoundDevice, which picks a card from the ULTRASND and BLASTER environment variables and
 * the user's choice, loads two songs from an archive into DOS memory, and releases that memory in
 * its destructor. Detection cases check parsing, fallback from the GUS to the Sound Blaster, the
 * printed messages, the driver globals and which card ports were probed. Memory cases use a
 * simulated PC with DPMI to check fixed song sizes, zero padding, how DMA blocks are laid out for
 * each card kind, and the order and failure handling of the releases.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/audio_fakes.h"
#include "support/test_pc.h"

namespace {

using audiotest::FakeDsp;
using audiotest::FakeGf1;
using audiotest::PortRecorder;
using audiotest::ScopedEnv;

// ---------------------------------------------------------------- detect ----

constexpr const char* kTooOld = "Sound Blaster Pro, SB16 or better required!\r\n";

// One detection scenario. choice 0 tries the GUS and then the Sound Blaster, 1 tries only the GUS,
// and 2 only the Sound Blaster. kind is 1 for GUS and 2 for Sound Blaster in the expected values;
// the flags say which card's ports were probed.
struct DetectCase {
    const char* name;
    const char* ultrasnd;  // nullptr: unset
    const char* blaster;
    int choice;
    int gf1Port;           // where a GF1 sits, 0: none
    int dspMajor;          // Sound Blaster at 0x220 with this version, 0: none
    int result;
    int kind;
    const char* output;
    int32_t gusBase, gusDma, gusIrq;
    int32_t sbBase, sbIrq, sbDma;
    bool gusPortsTouched, sbPortsTouched;
};

// Plain machine fixture; each case sets its own environment and cards and clears the audio globals
// around the test.
class DetectTest : public ::testing::Test, public ::testing::WithParamInterface<DetectCase> {
protected:
    void SetUp() override {
        machine_.makeCurrent();
        audiotest::resetAudioState();
    }
    void TearDown() override { audiotest::resetAudioState(); }
    host::Machine machine_;
};

// Detection reads settings by position. In "240,1,1,5,5" the first field is the port in hex, the
// second the DMA channel and the fourth the IRQ, giving 0x240, 1 and 5.
TEST_P(DetectTest, ParsesTheEnvironmentAtFixedOffsets) {
    const DetectCase& c = GetParam();
    ScopedEnv ultrasnd("ULTRASND", c.ultrasnd);
    ScopedEnv blaster("BLASTER", c.blaster);
    // The GF1 and DSP are attached only when a case asks for them, so a missing card reads as an
    // empty port.
    if (c.gf1Port) machine_.attach(std::make_unique<FakeGf1>(c.gf1Port)).mapAll(machine_);
    if (c.dspMajor) {
        auto& dsp = machine_.attach(std::make_unique<FakeDsp>(0x220, c.dspMajor, 1));
        machine_.mapPorts(0x220, 0x22F, &dsp);
    }
    PortRecorder rec(machine_);
    // SoundDevice is a singleton; the globals are reset between cases, so each case starts fresh.
    SoundDevice* dev = SoundDevice::instance();
    testing::internal::CaptureStdout();
    // Only whether the result is nonzero is compared, not its exact value.
    EXPECT_EQ(dev->detect(c.choice) != 0, c.result != 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    EXPECT_EQ(dev->kind, c.kind);
    EXPECT_EQ(gusBase, c.gusBase);
    EXPECT_EQ(gusDma, c.gusDma);
    EXPECT_EQ(gusIrq, c.gusIrq);
    EXPECT_EQ(sbBase, c.sbBase);
    EXPECT_EQ(sbIrq, c.sbIrq);
    EXPECT_EQ(sbDma, c.sbDma);
    // Every GF1 probe begins at base + 0x103 (0x3xx here); every Sound
    // Blaster probe begins at the DSP reset port, base + 6, which the GF1
    // driver never uses.
    bool dspReset = false;
    // A Sound Blaster probe is spotted by any access to a 0x2x6 port. That only works because the
    // GUS probes here use 0x3xx ports.
    for (const auto& a : rec.log) dspReset |= a.port >= 0x200 && a.port < 0x300 && (a.port & 0xF) == 6;
    EXPECT_EQ(rec.touched(0x300, 0x3FF), c.gusPortsTouched);
    EXPECT_EQ(dspReset, c.sbPortsTouched);
}

// Port 0x220, IRQ 5 and DMA 1 are what the cases expect from this string.
constexpr const char* kBlaster = "A220 I5 D1 H5";
constexpr const char* kUltrasnd = "240,1,1,5,5";

// The cases reject text that cannot be parsed, including numbers that overflow or are negative. A
// two-digit IRQ is rejected because fields are read at fixed positions. When ULTRASND cannot be
// parsed, detection falls back to BLASTER without touching GUS ports. A failed or too-old Sound
// Blaster leaves the result 0.
INSTANTIATE_TEST_SUITE_P(
    Environment, DetectTest,
    ::testing::Values(
        DetectCase{"Ultrasnd240", kUltrasnd, nullptr, 0, 0x240, 0, 1, 1, "", 0x240, 1, 5, -1, -1, -1, true, false},
        DetectCase{"Ultrasnd220", "220,3,3,11,7", nullptr, 0, 0x220, 0, 1, 1, "", 0x220, 3, 11, -1, -1, -1, true,
                   false},
        DetectCase{"UltrasndTooShort", "240", kBlaster, 0, 0x240, 4, 1, 2, "Found ULTRASND but can't parse it.", -1,
                   -1, -1, 0x220, 5, 1, false, true},
        DetectCase{"UltrasndNotANumber", "x40,1,1,5,5", kBlaster, 0, 0x240, 4, 1, 2,
                   "Found ULTRASND but can't parse it.", -1, -1, -1, 0x220, 5, 1, false, true},
        // Found by fuzzing: numbers that overflow an int, or are negative,
        // are no settings (scanf would leave them undefined).
        DetectCase{"UltrasndDmaOverflows", "26666666666666", kBlaster, 0, 0x240, 4, 1, 2,
                   "Found ULTRASND but can't parse it.", -1, -1, -1, 0x220, 5, 1, false, true},
        DetectCase{"UltrasndNegativeIrq", "240,1,1,-5,5", kBlaster, 0, 0x240, 4, 1, 2,
                   "Found ULTRASND but can't parse it.", -1, -1, -1, 0x220, 5, 1, false, true},
        DetectCase{"BlasterPortOverflows", nullptr, "A99999999999 I5 D1", 0, 0, 4, 0, 0,
                   "Found BLASTER but can't parse it.", -1, -1, -1, -1, -1, -1, false, false},
        DetectCase{"BlasterTwoDigitIrq", nullptr, "A220 I10 D1 H5", 0, 0, 4, 0, 0,
                   "Found BLASTER but can't parse it.", -1, -1, -1, -1, -1, -1, false, false},
        DetectCase{"BlasterTooShort", nullptr, "A220 I5", 0, 0, 4, 0, 0, "Found BLASTER but can't parse it.", -1, -1,
                   -1, -1, -1, -1, false, false},
        DetectCase{"BlasterWithMoreFields", nullptr, "A220 I5 D1 H5 P330 T6", 0, 0, 4, 1, 2, "", -1, -1, -1, 0x220,
                   5, 1, false, true},
        DetectCase{"BlasterUnset", nullptr, nullptr, 0, 0, 4, 0, 0, "", -1, -1, -1, -1, -1, -1, false, false},
        DetectCase{"NoGusAtTheUltrasndPort", kUltrasnd, kBlaster, 0, 0, 4, 1, 2, "", -1, -1, -1, 0x220, 5, 1, true,
                   true},
        DetectCase{"OldBlasterAfterGus", kUltrasnd, kBlaster, 0, 0, 2, 0, 0, kTooOld, -1, -1, -1, 0x220, 5, 1, true,
                   true},
        DetectCase{"GusOnlyWithoutUltrasnd", nullptr, kBlaster, 1, 0, 4, 0, 0, "", -1, -1, -1, -1, -1, -1, false,
                   false},
        DetectCase{"GusOnlyWithoutACard", kUltrasnd, kBlaster, 1, 0, 4, 0, 0, "", -1, -1, -1, -1, -1, -1, true, false},
        DetectCase{"GusOnlyUnparsable", "240", kBlaster, 1, 0x240, 4, 0, 0, "Found ULTRASND but can't parse it.", -1,
                   -1, -1, -1, -1, -1, false, false},
        DetectCase{"BlasterOnlyIgnoresUltrasnd", kUltrasnd, kBlaster, 2, 0x240, 4, 1, 2, "", -1, -1, -1, 0x220, 5, 1,
                   false, true},
        DetectCase{"NoBlasterAtThePort", nullptr, "A240 I5 D1", 2, 0, 4, 0, 0, "", -1, -1, -1, -1, -1, -1, false,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- songs and memory ----

class SoundDeviceTest : public testpc::PcTest {
protected:
    // Base fixture first, so the machine exists before the audio globals are cleared.
    void SetUp() override {
        testpc::PcTest::SetUp();
        audiotest::resetAudioState();
    }
    void TearDown() override {
        audiotest::resetAudioState();
        testpc::PcTest::TearDown();
    }

    // velmorak.wav and end.wav with the given numbers of song bytes after a
    // 94-byte header, and an entry after them that must never be read as music.
    void writeSongs(int32_t mainBytes, int32_t endBytes) {
        // Negative sizes are clamped for the song bytes, but withHeader still uses the raw value
        // to make an entry shorter than the header.
        mainSong_ = audiotest::adpcmBytes(static_cast<size_t>(std::max(mainBytes, 0)), 11, true);
        endSong_ = audiotest::adpcmBytes(static_cast<size_t>(std::max(endBytes, 0)), 12, false);
        addEntry("velmorak.wav", withHeader(mainSong_, mainBytes));
        addEntry("end.wav", withHeader(endSong_, endBytes));
        // A third entry filled with 0x77 follows, so any read past a song's entry would show up as
        // nonzero music bytes.
        addEntry("after.bin", std::vector<uint8_t>(20000, 0x77));
        writeArchive();
    }
    // Header bytes are 0xEE; for -50 the entry is 44 bytes of header only, and for -94 it is
    // empty.
    static std::vector<uint8_t> withHeader(const std::vector<uint8_t>& song, int32_t bytes) {
        std::vector<uint8_t> entry(static_cast<size_t>(std::max(0, kSongHeaderBytes + bytes)), 0xEE);
        if (bytes > 0) std::copy(song.begin(), song.end(), entry.begin() + kSongHeaderBytes);
        return entry;
    }
    // Everything the DPMI host hands out starts dirty, so zeroing shows.
    void dirtyExtendedMemory() {
        // Fills all extended memory with 0xCD, so any song or buffer byte that loadSongs leaves
        // unwritten shows as 0xCD, not zero.
        std::memset(machine().linear(host::Machine::kExtendedBase), 0xCD,
                    static_cast<size_t>(machine().config().extendedMemoryMB) << 20);
    }
    // DPMI function 0x0100 allocates DOS memory in paragraphs and returns the real-mode segment in
    // AX; carry set means failure.
    uint16_t allocSegment(uint16_t paragraphs) {
        pc::DpmiRegs r;
        r.ax = 0x0100;
        r.bx = paragraphs;
        pc::dpmi(r);
        EXPECT_FALSE(r.carry);
        return r.ax;
    }

    std::vector<uint8_t> mainSong_, endSong_;
};

// Song bytes per entry after its header; they may be fewer than the song's fixed size, or negative
// for an entry cut inside the header.
struct LoadCase {
    const char* name;
    int32_t mainBytes;  // song bytes in the entry after its header (negative: a shorter entry)
    int32_t endBytes;
};

class LoadSongsTest : public SoundDeviceTest, public ::testing::WithParamInterface<LoadCase> {};

// loadSongs always sizes songs at kMainSongBytes and kEndSongBytes whatever the entry holds. It
// copies what exists, fills the rest and the read margin with zeros, and zeroes both 2048-sample
// decode buffers.
TEST_P(LoadSongsTest, FixedSizesAfterTheHeaderWithTheRestSilent) {
    const LoadCase& c = GetParam();
    writeSongs(c.mainBytes, c.endBytes);
    dirtyExtendedMemory();
    SoundDevice* dev = SoundDevice::instance();
    // Kind 2 is set directly, skipping detection.
    dev->kind = 2;
    dev->loadSongs();

    for (int16_t* buffer : {dev->decodeLeft, dev->decodeRight}) {
        ASSERT_NE(buffer, nullptr);
        EXPECT_TRUE(std::all_of(buffer, buffer + 2048, [](int16_t v) { return v == 0; }));
    }
    struct Expect {
        const Song& song;
        const std::vector<uint8_t>& bytes;
        int32_t size;
        uint8_t stereo;
    };
    for (const Expect& e : {Expect{dev->songs[0], mainSong_, kMainSongBytes, 1},
                            Expect{dev->songs[1], endSong_, kEndSongBytes, 0}}) {
        SCOPED_TRACE(e.size);
        EXPECT_EQ(e.song.size, e.size);
        EXPECT_EQ(e.song.stereo, e.stereo);
        EXPECT_EQ(e.song.readOffset, 0);
        ASSERT_NE(e.song.data, nullptr);
        // Only as many bytes as both the entry and the fixed size allow are compared; for "Full"
        // that is the whole song.
        const size_t loaded = std::min(e.bytes.size(), static_cast<size_t>(e.size));
        EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.begin() + static_cast<long>(loaded), e.song.data));
        // Past what the entry holds, and through the margin, only zeros.
        const uint8_t* rest = e.song.data + loaded;
        // Count of bytes from the end of the loaded data through size plus margin; all must be
        // zero.
        const size_t restBytes = static_cast<size_t>(e.size + kSongReadMargin) - loaded;
        EXPECT_EQ(std::count(rest, rest + restBytes, 0), static_cast<long>(restBytes));
    }
    // The margin belongs to the main song: the end song comes after it.
    EXPECT_GE(dev->songs[1].data, dev->songs[0].data + kMainSongBytes + kSongReadMargin);
}

// Full, partial, header-only and cut-short entries all give the same sizes.
INSTANTIATE_TEST_SUITE_P(Entries, LoadSongsTest,
                         ::testing::Values(LoadCase{"Full", kMainSongBytes, kEndSongBytes},
                                           LoadCase{"Short", 10 * 1024 + 17, 3000},
                                           LoadCase{"HeaderOnly", 0, 0},
                                           LoadCase{"ShorterThanTheHeader", -50, -94}),
                         [](const auto& info) { return std::string(info.param.name); });

// Kind 1 gets two 8192-byte DMA blocks and kind 2 a single 16384-byte block inside one 64 KiB
// page. Deleting the device returns all of it without printing.
TEST_F(SoundDeviceTest, PlayMemoryPerCardAndItsRelease) {
    writeSongs(4096, 4096);
    struct Case {
        int kind;
        int32_t block0, block1;  // bytes, 0: not allocated
    };
    // Each pass allocates a one-paragraph marker, so play memory must start at first + 1. For kind
    // 1, 16384 bytes / 16 puts the next free paragraph at first + 1025.
    for (const Case& c : {Case{1, 8192, 8192}, Case{2, 16384, 0}}) {
        SCOPED_TRACE(c.kind);
        // One paragraph kept: the play memory follows it.
        const uint16_t first = allocSegment(1);

        SoundDevice* dev = SoundDevice::instance();
        dev->kind = c.kind;
        dev->loadSongs();
        EXPECT_NE(dev->dmaBlocks[0].selector, 0);
        // High 16 bits of the start and of start plus size must match, so the block never crosses
        // a 64 KiB boundary.
        EXPECT_EQ(dev->dmaBlocks[0].address >> 16, (dev->dmaBlocks[0].address + c.block0) >> 16);
        EXPECT_EQ(dev->dmaBlocks[1].selector != 0, c.block1 != 0);
        // The next free paragraph lies after the play memory.
        const uint16_t after = allocSegment(1);
        EXPECT_EQ(after, first + 1 + (c.block0 + c.block1) / 16);

        testing::internal::CaptureStdout();
        // Deleting the singleton must release its memory, and a later instance() call builds a new
        // object.
        delete dev;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // Everything came back: the next block lands where the play memory was.
        EXPECT_EQ(allocSegment(static_cast<uint16_t>((c.block0 + c.block1) / 16)), first + 1);
        EXPECT_NE(SoundDevice::instance(), nullptr);  // a fresh object afterwards
        // Clears the globals the new instance and the card probes left, before the next kind runs.
        audiotest::resetAudioState();
    }
}

// Captures the selector passed to each DPMI 0x0101 (free DOS memory) call during deletion; block 1
// must go before block 0.
TEST_F(SoundDeviceTest, DestructorReleasesBlockOneThenBlockZero) {
    writeSongs(4096, 4096);
    SoundDevice* dev = SoundDevice::instance();
    dev->kind = 1;
    dev->loadSongs();
    const uint16_t selectors[2] = {dev->dmaBlocks[0].selector, dev->dmaBlocks[1].selector};
    std::vector<uint16_t> released;
    machine().setDpmiFilter([&](pc::DpmiRegs& r) {
        if (r.ax == 0x0101) released.push_back(r.dx);
        return false;
    });
    delete dev;
    machine().setDpmiFilter(nullptr);
    // Reversed from allocation order: selectors[1] first.
    EXPECT_EQ(released, (std::vector<uint16_t>{selectors[1], selectors[0]}));
}

// A failed free of block 1 prints one line, and the destructor still frees block 0.
TEST_F(SoundDeviceTest, DestructorGoesOnAfterARefusedRelease) {
    writeSongs(4096, 4096);
    SoundDevice* dev = SoundDevice::instance();
    dev->kind = 1;
    dev->loadSongs();
    const uint16_t block0 = dev->dmaBlocks[0].segment;
    // An unknown selector makes the host refuse the 0x0101 call.
    dev->dmaBlocks[1].selector = 0x7777;  // the host knows no such block
    testing::internal::CaptureStdout();
    delete dev;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to release DMA buffer\n");
    // Block 0 is 0x200 paragraphs (8192 bytes), so getting its old segment back proves it was
    // freed.
    EXPECT_EQ(allocSegment(0x200), block0);  // block 0 was still released
}

// The destructor resets only the detected kind: GUS uses register select at 0x343, and Sound
// Blaster the DSP reset at 0x226.
TEST_F(SoundDeviceTest, DestructorResetsTheCard) {
    writeSongs(4096, 4096);
    auto& dsp = machine().attach(std::make_unique<FakeDsp>(0x220, 4, 5));
    machine().mapPorts(0x220, 0x22F, &dsp);
    auto& gf1 = machine().attach(std::make_unique<FakeGf1>(0x240));
    gf1.mapAll(machine());
    sbBase = 0x220;
    gusBase = 0x240;
    struct Case {
        int kind;
        bool dspReset, gusReset;
    };
    // Kind 1 must not touch the DSP reset port and kind 2 must not touch the GUS select port.
    for (const Case& c : {Case{1, false, true}, Case{2, true, false}}) {
        SCOPED_TRACE(c.kind);
        SoundDevice* dev = SoundDevice::instance();
        dev->kind = c.kind;
        dev->loadSongs();
        PortRecorder rec(machine());
        delete dev;
        EXPECT_EQ(rec.touched(0x226, 0x226), c.dspReset);
        EXPECT_EQ(rec.touched(0x343, 0x343), c.gusReset);
        // GUS teardown leaves the reset register at 3 and voices 0 and 1 stopped with voice
        // control 2.
        if (c.gusReset) {
            EXPECT_EQ(gf1.lastWrite(0, kGf1Reset), 3);
            EXPECT_EQ(gf1.lastWrite(0, kGf1VoiceControl), 2);
            EXPECT_EQ(gf1.lastWrite(1, kGf1VoiceControl), 2);
        }
    }
}

}  // namespace
