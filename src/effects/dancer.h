// Dancer silhouettes: run-coded frames (danceN.dat) with their offset table
// (danceNb.dat), drawn over a finished picture with one pixel operation.
#pragma once

#include <cstdint>

#include "video/effect.h"

enum class DancerInk { Black, Highlight, Invert };

class DancerAnimation {
public:
    DancerAnimation() = default;
    ~DancerAnimation();
    DancerAnimation(const DancerAnimation&) = delete;
    DancerAnimation& operator=(const DancerAnimation&) = delete;

    void load(const char* framesName, const char* offsetsName);
    // The frame record of frame k (0..255); nullptr when the offset table has
    // no number k or the offset lies past the frames entry.
    const uint8_t* frameAt(int k) const;
    // Applies `ink` to every pixel frame `frameNumber` covers, its columns
    // moved by offsetX; pixels off the frame are skipped.  A frame that is
    // missing draws nothing; one whose data runs past the end of the entry is
    // drawn up to that end.
    void draw(int frameNumber, PlanarFrame& target, int offsetX, DancerInk ink) const;

    // The frame shown at `ticks` by the scenes that play one animation:
    // forwards at one frame per two ticks, backwards once, then forwards
    // again over and over.
    static int frameForTicks(int32_t ticks);

    uint8_t* frames = nullptr;
    uint8_t* frameOffsets = nullptr;
    int32_t framesSize = 0;
    int32_t offsetsSize = 0;
};
