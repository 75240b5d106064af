// The PCX loader on any bytes: it decodes or refuses, never reads past the
// picture, never writes outside its pixels, and gives every block back.
#include "assets/pcx_image.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::Machine& m = fuzz::machine();
    const uint32_t inUse = m.extendedBytesInUse();
    FILE* f = fuzz::openInput(data, size);
    {
        PcxImage image;
        const char* why = image.decode(f, static_cast<int64_t>(size));
        if (!why) {
            fuzz::check(image.width >= 1 && image.height >= 1 && image.pixels && image.palette);
            // Every pixel was written: touch them all so ASan sees the whole block.
            unsigned sum = 0;
            for (int64_t i = 0; i < static_cast<int64_t>(image.width) * image.height; ++i) sum += image.pixels[i];
            for (uint8_t b : image.palette->bytes) fuzz::check(b < 64);
            (void)sum;
        }
        fuzz::check(std::ftell(f) <= static_cast<long>(size));
    }
    fuzz::check(m.extendedBytesInUse() == inUse);
    std::fclose(f);
    return 0;
}
