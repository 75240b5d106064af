// A palette strip on any bytes: the entry is read or refused as too short,
// and every start the tunnel asks for (256 rows, sliding by up to 63 bytes,
// and out-of-range starts) gives a palette of 6-bit values from inside the bank.
#include <vector>

#include "effects/effect_tunnel.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2 * (EffectTunnel::kTgaHeaderBytes + EffectTunnel::kBankBytes)) return 0;
    // The strip sits after a few bytes of something else, as in the archive;
    // the entry size is what the directory claims, the input's first byte
    // says how much of the real length it claims.
    if (size < 1) return 0;
    const int32_t claimed = data[0] < 128 ? static_cast<int32_t>(size - 1)
                                          : EffectTunnel::kTgaHeaderBytes + EffectTunnel::kBankBytes;
    std::vector<uint8_t> file(7, 0xEE);
    file.insert(file.end(), data + 1, data + size);
    FILE* f = fuzz::openInput(file.data(), file.size());
    std::vector<uint8_t> bank(EffectTunnel::kBankBytes);
    const bool read = EffectTunnel::readPaletteStrip(f, claimed, 7, bank.data());
    std::fclose(f);
    if (read) fuzz::check(static_cast<int64_t>(size - 1) >= EffectTunnel::kTgaHeaderBytes + EffectTunnel::kBankBytes);
    if (!read) return 0;
    uint8_t palette[768];
    for (int32_t r = 0; r < 256; ++r)
        for (int32_t slide : {0, 1, 63, 767}) {
            EffectTunnel::paletteFromBank(bank.data(), r * 768 + slide, palette);
            for (uint8_t v : palette) fuzz::check(v <= 63);
        }
    EffectTunnel::paletteFromBank(bank.data(), -5, palette);
    EffectTunnel::paletteFromBank(bank.data(), 0x7FFFFFFF, palette);
    return 0;
}
