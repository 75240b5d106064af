// The emulated machine's sound cards as a whole: which ports answer, and how
// their transfers go through the 8237.
#include <gtest/gtest.h>

#include <algorithm>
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

bool gusAnswers(uint16_t base = 0x240) {
    const uint16_t b = static_cast<uint16_t>(base + 0x100);
    pc::outp(b + 3, 0x43);
    pc::outpw(b + 4, 0x0010);
    pc::outp(b + 3, 0x44);
    pc::outp(b + 5, 0);
    pc::outp(b + 7, 0xAA);
    return pc::inp(b + 7) == 0xAA;
}

bool blasterAnswers(uint16_t base = 0x220) {
    pc::outp(base + 6, 1);
    pc::delay(1);
    pc::outp(base + 6, 0);
    pc::delay(1);
    return (pc::inp(base + 0xE) & 0x80) && pc::inp(base + 0xA) == 0xAA;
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

// The user's ULTRASND and BLASTER place the cards, read as the show reads
// them; what the show cannot parse is left to the show, and what the card
// cannot take is one warning and the card stays put.
TEST(Cards, UserSettingsPlaceTheCardsOrWarnOnce) {
    struct Case {
        const char* ultrasnd;  // nullptr: unset
        const char* blaster;
        bool gus;
        uint16_t gusBase;
        int gusDma;
        uint16_t sbBase;
        int sbDma;
        size_t warnings;
    };
    const Case cases[] = {
        {nullptr, nullptr, true, 0x240, 3, 0x220, 1, 0},
        {"240,1,1,7,7", nullptr, true, 0x240, 1, 0x220, 1, 0},
        {"260,3,3,11,7", "A240 I7 D3 T4", true, 0x260, 3, 0x240, 3, 0},
        {nullptr, "A220 I5 D3 T6", false, 0x240, 3, 0x220, 3, 0},
        {nullptr, "A280 I10 D0 T6", false, 0x240, 3, 0x220, 1, 0},  // I10 leaves D unparsed: the show's message
        {nullptr, "A280 I5 D0 T6", false, 0x240, 3, 0x280, 0, 0},
        {"220,1,1,7,7", nullptr, true, 0x220, 1, 0x240, 1, 0},     // the Sound Blaster makes way
        {"240,5,5,7,7", nullptr, true, 0x240, 3, 0x220, 1, 1},     // a 16-bit channel for 8-bit uploads
        {"300,1,1,7,7", nullptr, true, 0x240, 3, 0x220, 1, 1},     // no such jumper
        {"240,1,1,9,7", nullptr, true, 0x240, 3, 0x220, 1, 1},
        {nullptr, "A220 I5 D5 H5 T6", false, 0x240, 3, 0x220, 1, 1},  // the 16-bit channel
        {nullptr, "A230 I5 D1 T6", false, 0x240, 3, 0x220, 1, 1},
        {"240,1,1,7,7", "A240 I5 D1 T6", true, 0x240, 1, 0x220, 1, 1},  // the Ultrasound is there
        {"240", "A220 I10 D1", true, 0x240, 3, 0x220, 1, 0},  // neither parses
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ultrasnd ? c.ultrasnd : "-") << " / " << (c.blaster ? c.blaster : "-"));
        host::CardOptions o;
        o.gus = c.gus;
        std::vector<std::string> warnings;
        host::applyCardSettings(o, c.ultrasnd, c.blaster, warnings);
        EXPECT_EQ(warnings.size(), c.warnings);
        if (c.gus) {
            EXPECT_EQ(o.gf1.base, c.gusBase);
            EXPECT_EQ(o.gf1.dmaChannel, c.gusDma);
        }
        EXPECT_EQ(o.blaster.base, c.sbBase);
        EXPECT_EQ(o.blaster.dmaChannel, c.sbDma);
        for (const std::string& w : warnings) EXPECT_EQ(w.find('\n'), std::string::npos);
    }
}

// Through the whole assembly: the cards answer where the environment says,
// and the warning is one line on stderr.
TEST(Cards, AssembledPcPutsTheCardsWhereTheEnvironmentSays) {
    SavedEnv gusEnv("ULTRASND"), sbEnv("BLASTER");
    ::setenv("ULTRASND", "260,1,1,7,7", 1);
    ::setenv("BLASTER", "A240 I7 D3 T6", 1);
    {
        host::HostOptions o;
        host::Machine m(host::machineConfig(o));
        m.makeCurrent();
        testing::internal::CaptureStderr();
        host::InstalledCards cards = host::assemblePc(m, o);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(gusAnswers(0x260));
        EXPECT_FALSE(gusAnswers(0x240));
        EXPECT_TRUE(blasterAnswers(0x240));
        EXPECT_FALSE(blasterAnswers(0x220));
        ASSERT_NE(cards.gf1, nullptr);
        ASSERT_NE(cards.soundBlaster, nullptr);
        EXPECT_EQ(cards.gf1->config().dmaChannel, 1);
        EXPECT_EQ(cards.soundBlaster->config().dmaChannel, 3);
    }
    ::setenv("BLASTER", "A220 I5 D5 H5 T6", 1);
    {
        host::HostOptions o;
        o.cards.gus = false;
        host::Machine m(host::machineConfig(o));
        m.makeCurrent();
        testing::internal::CaptureStderr();
        host::assemblePc(m, o);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("BLASTER"), std::string::npos) << err;
        EXPECT_TRUE(blasterAnswers(0x220));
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
