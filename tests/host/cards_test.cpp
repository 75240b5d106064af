// The emulated machine's sound cards as a whole: which ports answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/devices/cards.h"
#include "host/options.h"
#include "host/pc_assembly.h"
#include "pc/pc.h"

namespace {

// Restores an environment variable at the end of a test.
class SavedEnv {
public:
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
    const char* name_;
    std::optional<std::string> value_;
};

bool gusAnswers() {
    pc::outp(0x343, 0x43);
    pc::outpw(0x344, 0x0010);
    pc::outp(0x343, 0x44);
    pc::outp(0x345, 0);
    pc::outp(0x347, 0xAA);
    return pc::inp(0x347) == 0xAA;
}

bool blasterAnswers() {
    pc::outp(0x226, 1);
    pc::delay(1);
    pc::outp(0x226, 0);
    pc::delay(1);
    return (pc::inp(0x22E) & 0x80) && pc::inp(0x22A) == 0xAA;
}

TEST(Cards, OnlyInstalledCardsAnswer) {
    struct Case { bool gus, sb; };
    for (Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.gus) + std::to_string(c.sb));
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
        pc::outp(0x02, 0x34);
        pc::outp(0x0C, 0);
        EXPECT_EQ(pc::inp(0x02), 0x34);
    }
}

// The whole PC as the options put it together carries the cards they ask
// for, with the DSP version --sb-dsp names.
TEST(Cards, AssembledPcCarriesTheCardsTheOptionsAskFor) {
    SavedEnv gusEnv("ULTRASND"), sbEnv("BLASTER");
    struct Case { const char* args[3]; int argc; bool gus, sb; int major, minor; };
    const Case cases[] = {
        {{"velmorak"}, 1, true, true, 4, 5},
        {{"velmorak", "--no-gus"}, 2, false, true, 4, 5},
        {{"velmorak", "--no-sb"}, 2, true, false, 0, 0},
        {{"velmorak", "--sb-dsp", "2.01"}, 3, true, true, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argc > 1 ? c.args[1] : "defaults");
        host::HostOptions o;
        std::string error;
        ASSERT_TRUE(host::parseHostOptions(c.argc, c.args, o, error)) << error;
        host::Machine m(host::machineConfig(o));
        m.makeCurrent();
        host::assemblePc(m, o);
        EXPECT_EQ(gusAnswers(), c.gus);
        EXPECT_EQ(blasterAnswers(), c.sb);
        if (!c.sb) continue;
        pc::outp(0x22C, 0xE1);
        EXPECT_EQ(pc::inp(0x22A), c.major);
        EXPECT_EQ(pc::inp(0x22A), c.minor);
    }
}

}  // namespace
