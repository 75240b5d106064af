// The emulated machine's sound cards as a whole: which ports answer, and the
// environment the machine gives the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/cards.h"
#include "pc/pc.h"

namespace {

// Restores an environment variable at the end of a test.
class SavedEnv {
public:
    // Copies the current value when the variable is set; an unset variable leaves value_ empty, so
    // the destructor unsets it again rather than setting it to an empty string.
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) value_ = v;
    }
    ~SavedEnv() {
        if (value_) {
            ::setenv(name_, value_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name passed in must outlive the object; the tests pass
    // string literals.
    const char* name_;
    std::optional<std::string> value_;
};

// Selects registers through 0x343 and writes them through 0x344 and 0x345, then stores 0xAA at
// 0x347 and reads it back; the test below expects the byte to come back only when the card was
// installed.
bool gusAnswers() {
    pc::outp(0x343, 0x43);
    pc::outpw(0x344, 0x0010);
    pc::outp(0x343, 0x44);
    pc::outp(0x345, 0);
    pc::outp(0x347, 0xAA);
    return pc::inp(0x347) == 0xAA;
}

// Pulses 0x226 high then low with a delay after each write, then requires both bit 7 of 0x22E and
// the byte 0xAA at 0x22A.
bool blasterAnswers() {
    pc::outp(0x226, 1);
    pc::delay(1);
    pc::outp(0x226, 0);
    pc::delay(1);
    return (pc::inp(0x22E) & 0x80) && pc::inp(0x22A) == 0xAA;
}

TEST(Cards, OnlyInstalledCardsAnswer) {
    struct Case { bool gus, sb; };
    // Each card alone, both and neither; std::to_string of a bool gives "1" or "0", so a failure
    // is labelled "10" for the card alone.
    for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.gus) + std::to_string(c.sb));
        // A new machine for every case, made current before any pc:: port call, so no case sees
        // the ports of the one before.
        host::Machine m;
        m.makeCurrent();
        host::CardOptions o;
        o.gus = c.gus;
        o.soundBlaster = c.sb;
        host::InstalledCards cards = host::installCards(m, o);
        ASSERT_NE(cards.dma, nullptr);
        EXPECT_EQ(cards.gf1 != nullptr, c.gus);
        EXPECT_EQ(cards.soundBlaster != nullptr, c.sb);
        EXPECT_EQ(gusAnswers(), c.gus);
        EXPECT_EQ(blasterAnswers(), c.sb);
        pc::outp(0x0C, 0);  // the DMA controller is always there
        // 0x0C is written before each access to the two-byte register at 0x02, so the write and
        // the read both begin at the low byte.
        pc::outp(0x02, 0x34);
        pc::outp(0x0C, 0);
        EXPECT_EQ(pc::inp(0x02), 0x34);
    }
}

TEST(Cards, EnvironmentMatchesTheCardsUnlessTheUserSetIt) {
    SavedEnv gusEnv("ULTRASND"), sbEnv("BLASTER");
    struct Case { uint8_t major; const char* blaster; };
    // Only dspMajor changes: major 4 gives "H5 T6", 3 gives "T4", 2 gives "T3", while ULTRASND
    // stays the same.
    for (Case c : {Case{4, "A220 I5 D1 H5 T6"}, Case{3, "A220 I5 D1 T4"}, Case{2, "A220 I5 D1 T3"}}) {
        ::unsetenv("ULTRASND");
        ::unsetenv("BLASTER");
        host::CardOptions o;
        o.blaster.dspMajor = c.major;
        host::setCardEnvironment(o);
        EXPECT_STREQ(std::getenv("ULTRASND"), "240,3,3,7,7");
        EXPECT_STREQ(std::getenv("BLASTER"), c.blaster);
    }
    ::setenv("ULTRASND", "260,1,1,5,5", 1);
    ::unsetenv("BLASTER");
    // A ULTRASND the user set is kept, and with no Sound Blaster installed BLASTER stays unset.
    host::CardOptions o;
    o.soundBlaster = false;
    host::setCardEnvironment(o);
    EXPECT_STREQ(std::getenv("ULTRASND"), "260,1,1,5,5");
    EXPECT_EQ(std::getenv("BLASTER"), nullptr);
}

TEST(Cards, DspVersionText) {
    struct Case { const char* text; bool ok; int major, minor; };
    // Accepted: digits, a dot, digits. Rejected: no minor, a letter, trailing text, an empty
    // string, and "300.1", whose 300 is above the 255 a uint8_t holds.
    const Case cases[] = {
        {"4.05", true, 4, 5}, {"2.01", true, 2, 1}, {"3.2", true, 3, 2},
        {"4", false, 0, 0}, {"4.x", false, 0, 0}, {"4.05b", false, 0, 0}, {"", false, 0, 0}, {"300.1", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t major = 0, minor = 0;
        EXPECT_EQ(host::parseDspVersion(c.text, major, minor), c.ok);
        if (c.ok) {
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
        }
    }
}

}  // namespace
