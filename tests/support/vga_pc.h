// Test support: a current machine with the emulated VGA, and a front end that
// keeps every displayed frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/machine/machine.h"
#include "host/devices/vga.h"

namespace testpc {

// Copies each displayed frame into frames, in display order, so a test can inspect pictures after
// the machine has run.
struct FrameRecorder : host::FrontEnd {
    struct Frame {
        uint64_t number;
        host::Time time;
        int width, height;
        std::vector<uint8_t> rgb;
        bool hasStep;
        pc::StepReport step;
        uint64_t pictureId;
        // rgb of pixel (x, y)
        uint32_t pixel(int x, int y) const {
            const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
            // Packs red into the low byte, then green, then blue; x and y are not range-checked.
            return p[0] | (p[1] << 8) | (p[2] << 16);
        }
    };
    std::vector<Frame> frames;
    void onFrame(const host::VideoFrame& f) override {
        Frame k{f.number, f.time, f.width, f.height, {}, f.hasStep, f.step, f.pictureId};
        // A frame without pixel data keeps rgb empty, so pixel() must not be called on it.
        if (f.rgb) k.rgb.assign(f.rgb, f.rgb + static_cast<size_t>(f.width) * f.height * 3);
        frames.push_back(std::move(k));
    }
};

class VgaPcTest : public ::testing::Test {
protected:
    explicit VgaPcTest(host::MachineConfig config = {})
        : machine_(config), vga_(host::Vga::install(machine_)) {
        machine_.makeCurrent();
        machine_.setFrontEnd(&recorder_);
    }
    // Must stay declared before vga_, which is installed on it in the initializer list.
    host::Machine machine_;
    host::Vga& vga_;
    FrameRecorder recorder_;
};

// Gives the same packing as pixel(), e.g. rgb(1, 2, 3) == 0x030201.
inline uint32_t rgb(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }

}  // namespace testpc
