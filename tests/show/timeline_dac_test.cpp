// A scene is entered on a black colour 0: the Timeline sets DAC entry 0 to
// black through the emulated VGA before it calls the scene's enter(), so
// the red of a gap or what the last scene left there never shows in it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "driver/timeline.h"
#include "support/vga_pc.h"
#include "video/effect.h"
#include "video/modex.h"

namespace {

int32_t g_order = 0;
uint32_t g_position = 0;

// Looks at the VGA's DAC entry 0 when it is entered.
class DacWatcher : public Effect {
public:
    DacWatcher(const char* name, const host::Vga& vga, std::vector<std::string>& seen)
        : name_(name), vga_(vga), seen_(seen) {
        paletteDirty = false;
    }
    void enter() override {
        const auto c = vga_.dacEntry(0);
        seen_.push_back(std::string(name_) + " enters on " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                        std::to_string(c[2]));
    }
    void render(int32_t) override {}
    const char* name() override { return name_; }

private:
    const char* name_;
    const host::Vga& vga_;
    std::vector<std::string>& seen_;
};

class TimelineDac : public testpc::VgaPcTest {
protected:
    void SetUp() override {
        saved_ = Timeline::services;
        TimelineServices s = TimelineServices::real();  // the DAC is the VGA's
        s.refill = [] { return 1; };
        s.playPosition = [] { return g_position; };
        s.selectSong = [](int) {};
        s.setPosition = [](uint32_t) {};
        s.currentOrder = [] { return g_order; };
        s.currentRow = [] { return int32_t{0}; };
        Timeline::services = s;
        initModeX();
    }
    void TearDown() override {
        Timeline::destroy();
        Timeline::services = saved_;
    }
    void stepAt(uint32_t position, int32_t order) {
        g_position = position;
        g_order = order;
        Timeline::instance()->step();
    }
    TimelineServices saved_;
};

TEST_F(TimelineDac, EverySceneIsEnteredOnABlackColourZero) {
    std::vector<std::string> seen;
    Timeline* t = Timeline::instance();
    t->add(new DacWatcher("logo", vga_, seen), 0, 3);
    t->add(new DacWatcher("tunnel", vga_, seen), 4, 7);

    setDacColor(0, 10, 20, 30);  // what a scene before it left there
    stepAt(0, 0);
    stepAt(44100, 1);
    setDacColor(0, 40, 50, 60);  // the logo's own colour 0
    stepAt(88200, 4);
    stepAt(132300, 9);           // a gap: colour 0 red
    EXPECT_EQ(vga_.dacEntry(0), (std::array<uint8_t, 3>{63, 0, 0}));
    stepAt(176400, 5);           // back into the tunnel's orders: entered again
    EXPECT_EQ(seen, (std::vector<std::string>{"logo enters on 0,0,0", "tunnel enters on 0,0,0",
                                              "tunnel enters on 0,0,0"}));
}

}  // namespace
