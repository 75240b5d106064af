// Dancer frames on any bytes: the input's first two bytes give the length of
// the offset table, the rest is split between it and the frames.  Every frame
// number the scenes ask for is drawn, with the inks and column offsets of the
// tunnel (-40, 90) and the rotozoom (20) and with offsets that push the runs
// off both edges; no read leaves the entries and no write the frame.
#include <cstring>
#include <vector>

#include "assets/memory.h"
#include "effects/dancer.h"
#include "fuzz_input.h"

namespace {
// A copy of `n` bytes in a block of exactly that size, as the loader makes it.
uint8_t* block(const uint8_t* data, size_t n) {
    auto* b = static_cast<uint8_t*>(allocBlock(static_cast<int32_t>(n > 0 ? n : 1)));
    if (n) std::memcpy(b, data, n);
    return b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 256 * 1024) return 0;
    host::Machine& m = fuzz::machine();
    const uint32_t inUse = m.extendedBytesInUse();
    {
        size_t offsetsBytes = data[0] | (data[1] << 8);
        data += 2;
        size -= 2;
        if (offsetsBytes > size) offsetsBytes = size;
        DancerAnimation dancer;
        dancer.frameOffsets = block(data, offsetsBytes);
        dancer.offsetsSize = static_cast<int32_t>(offsetsBytes);
        dancer.frames = block(data + offsetsBytes, size - offsetsBytes);
        dancer.framesSize = static_cast<int32_t>(size - offsetsBytes);
        static PlanarFrame frame;
        // The frame numbers the scenes reach: 0..255 and the walk by ticks.
        for (int k = -1; k <= 256; ++k) {
            const uint8_t* p = dancer.frameAt(k);
            if (p) fuzz::check(k >= 0 && p >= dancer.frames && p < dancer.frames + dancer.framesSize);
        }
        for (int32_t ticks : {0, 1, 511, 512, 1023, 1024, 1500}) {
            const int k = DancerAnimation::frameForTicks(ticks);
            fuzz::check(k >= 0 && k <= 255);
        }
        // Each frame once, the placements taking turns (a frame's runs do
        // not depend on where it is placed, only the clipping does).
        struct Placement { int offsetX; DancerInk ink; };
        static constexpr Placement kPlacements[] = {{-40, DancerInk::Black}, {90, DancerInk::Highlight},
                                                    {20, DancerInk::Invert}, {-600, DancerInk::Invert},
                                                    {400, DancerInk::Invert}};
        const int count = dancer.offsetsSize / 4 < 256 ? dancer.offsetsSize / 4 : 256;
        for (int k = 0; k < count; ++k) {
            const Placement& p = kPlacements[k % 5];
            dancer.draw(k, frame, p.offsetX, p.ink);
        }
    }
    fuzz::check(m.extendedBytesInUse() == inUse);
    return 0;
}
