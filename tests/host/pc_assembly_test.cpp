// Putting the PC together from the host options: devices, environment, keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/machine/machine.h"
#include "host/options.h"
#include "host/pc_assembly.h"
#include "host/devices/vga.h"
#include "pc/pc.h"

namespace {

// Saves and restores one environment variable around a test.
class EnvGuard {
public:
    // Records whether the variable existed and its value, so the destructor can restore exactly
    // that state.
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) {
            had_ = true;
            value_ = v;
        }
    }
    // Puts back the saved value, overwriting, or unsets a variable that was absent, so the test
    // leaves the environment as it found it.
    ~EnvGuard() {
        if (had_) ::setenv(name_, value_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    // Separates an absent variable from one that was set, even to an empty value.
    bool had_ = false;
    std::string value_;
};

// Reports absence as "(unset)" so the expectations can compare it as a string.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "(unset)";
}

TEST(PcAssemblyTest, CardEnvironmentIsSetOnlyForInstalledCardsAndOnlyWhenUnset) {
    // The guards span the whole loop; the cases share the environment and it is restored only when
    // the test ends.
    EnvGuard gus("ULTRASND"), sb("BLASTER");
    struct Case {
        const char* gusBefore;  // nullptr: unset
        const char* sbBefore;
        bool noGus, noSb;
        int dspMajor;
        const char* gusAfter;
        const char* sbAfter;
    };
    // With DSP major 4 the BLASTER value carries an H5 field and with major 3 it does not; the
    // last case presets both variables and expects them kept unchanged.
    const Case cases[] = {
        {nullptr, nullptr, false, false, 4, "240,3,3,7,7", "A220 I5 D1 H5 T6"},
        {nullptr, nullptr, true, false, 3, "(unset)", "A220 I5 D1 T4"},
        {nullptr, nullptr, false, true, 4, "240,3,3,7,7", "(unset)"},
        {"260,1,1,5,5", "A240 I7 D3 T4", false, false, 4, "260,1,1,5,5", "A240 I7 D3 T4"},
    };
    for (const Case& c : cases) {
        // Each case first sets or clears both variables, so no case inherits the previous one's
        // result.
        c.gusBefore ? ::setenv("ULTRASND", c.gusBefore, 1) : ::unsetenv("ULTRASND");
        c.sbBefore ? ::setenv("BLASTER", c.sbBefore, 1) : ::unsetenv("BLASTER");
        host::HostOptions o;
        o.cards.gus = !c.noGus;
        o.cards.soundBlaster = !c.noSb;
        o.cards.blaster.dspMajor = static_cast<uint8_t>(c.dspMajor);
        host::Machine m(host::machineConfig(o));
        host::assemblePc(m, o);
        EXPECT_EQ(env("ULTRASND"), c.gusAfter);
        EXPECT_EQ(env("BLASTER"), c.sbAfter);
        // Whichever cards are chosen, the video device is a Vga and port 0x3DA maps to it.
        EXPECT_NE(dynamic_cast<host::Vga*>(m.video()), nullptr);
        EXPECT_EQ(m.deviceAt(0x3DA), m.video());
    }
}

TEST(PcAssemblyTest, SecondsAndKeysArriveAtTheirEmulatedTimes) {
    host::HostOptions o;
    std::string error;
    const char* argv[] = {"velmorak", "--seconds", "1", "--keys", "0.5:f1,0.25:q"};
    ASSERT_TRUE(host::parseHostOptions(5, argv, o, error)) << error;
    host::Machine m(host::machineConfig(o));
    m.makeCurrent();
    host::scheduleKeys(m, o);
    // Times are in nanoseconds: at 200 ms neither key, due at 0.25 s and 0.5 s, has arrived.
    m.waitUntil(200'000'000);
    EXPECT_FALSE(pc::kbhit());
    m.waitUntil(600'000'000);
    // Keys come in time order: q, then F1 as the pair 0 and 0x3B.
    EXPECT_EQ(pc::getch(), 'q');
    EXPECT_EQ(pc::getch(), 0);
    EXPECT_EQ(pc::getch(), 0x3B);
    EXPECT_FALSE(pc::kbhit());
    // The queue is empty, so this getch blocks; its 27 comes no earlier than the one second given
    // by --seconds.
    EXPECT_EQ(pc::getch(), 27);  // waits for it
    EXPECT_GE(m.now(), 1'000'000'000);
}

TEST(PcAssemblyTest, MachineConfigFollowsTheOptions) {
    host::HostOptions o;
    o.memoryMB = 3;
    o.dosBase = 0x9F00;
    const host::MachineConfig c = host::machineConfig(o);
    EXPECT_EQ(c.extendedMemoryMB, 3u);
    EXPECT_EQ(c.dosFirstFreeSegment, 0x9F00);
    EXPECT_FALSE(c.realTime);
}

}  // namespace
