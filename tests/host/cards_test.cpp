// The emulated machine's sound cards as a whole: which ports answer, and how
// their transfers go through the 8237.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host/devices/cards.h"
#include "host/options.h"
#include "host/pc_assembly.h"
#include "pc/pc.h"
#include "support/card_rig.h"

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

// Either card's transfer through the 8237: it runs at the card's own rate,
// halts while its channel is masked and goes on at that rate once unmasked.
struct MaskCase {
    const char* name;
    bool gf1;
    int channel;
    double bytesPerMs;
    double slack;  // bytes either side of rate * time
};

class CardDmaTest : public cardrig::CardRig, public ::testing::WithParamInterface<MaskCase> {
protected:
    static constexpr uint32_t kSource = 0x30000;
    void SetUp() override {
        CardRig::SetUp();
        if (GetParam().gf1) {
            addGf1();
        } else {
            addSoundBlaster();
        }
    }
    void start() {
        if (GetParam().gf1) {
            // An upload of 64 KB to card address 0.
            for (uint32_t i = 0; i < 0x10000; ++i) memory()[kSource + i] = 0x5A;
            cardrig::programDma(3, kSource, 0x10000, 0x48);
            gusWord(0x42, 0);
            gusByte(0x41, 0x41);
        } else {
            // High-speed auto-initialised stereo output at time constant 233.
            ASSERT_EQ(sbReset(), 0xAA);
            dsp({0xD1});
            pc::outp(kSb + 4, 0x0E);
            pc::outp(kSb + 5, 0x02);
            dsp({0x40, 233});
            cardrig::programDma(1, kSource, 8192, 0x58);
            dsp({0x48, 0xFF, 0x0F, 0x90});
        }
    }
    double moved() {
        if (!GetParam().gf1) return static_cast<double>(sb_->bytesPlayed());
        uint32_t n = 0;
        while (n < 0x10000 && gf1_->memory()[n] == 0x5A) ++n;
        return n;
    }
};

TEST_P(CardDmaTest, RunsAtItsRateAndAMaskedChannelHoldsIt) {
    const MaskCase& c = GetParam();
    start();
    host::Time from = machine().now();
    double before = moved();
    pc::delay(10);
    EXPECT_NEAR(moved() - before, c.bytesPerMs * double(machine().now() - from) / 1e6, c.slack);
    pc::outp(0x0A, static_cast<uint8_t>(4 | c.channel));
    const double held = moved();
    pc::delay(20);
    EXPECT_LE(moved() - held, 1.0);
    before = moved();
    pc::outp(0x0A, static_cast<uint8_t>(c.channel));
    from = machine().now();
    pc::delay(20);
    EXPECT_NEAR(moved() - before, c.bytesPerMs * double(machine().now() - from) / 1e6, c.slack);
}

INSTANTIATE_TEST_SUITE_P(Cards, CardDmaTest,
                         ::testing::Values(MaskCase{"Gf1Upload", true, 3, 650, 10},
                                           MaskCase{"BlasterOutput", false, 1, 1000.0 / 23, 1}),
                         [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

}  // namespace
