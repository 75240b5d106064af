// Dancer animations: every frame a run-coded silhouette (first row, end row,
// then per row a span count, a start column and alternating covered/gap run
// lengths), and a table of 32-bit offsets to the frames.
#pragma once

#include <cstdint>
#include <vector>

#include "art/canvas.h"

namespace formats {

// One frame record from a 320 x 240 mask (nonzero = covered).  Rows outside
// the covered range are left out; a mask with nothing set gives the empty
// frame (0, 0).  A run longer than 255 pixels is split by a zero gap.
std::vector<uint8_t> encodeDancerFrame(const art::Mask& mask);

struct DancerFiles {
    std::vector<uint8_t> frames;   // danceN.dat
    std::vector<uint8_t> offsets;  // danceNb.dat
};

// Frames in order, offsets table with one entry per frame.  Identical frames
// are stored once and shared.
DancerFiles encodeDancerAnimation(const std::vector<art::Mask>& masks);

}  // namespace formats
