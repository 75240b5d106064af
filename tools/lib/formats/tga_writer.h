// Uncompressed true-colour TGA: 18-byte header, no image ID, no colour map,
// 24 bits a pixel stored blue, green, red, rows top first.
#pragma once

#include <cstdint>
#include <vector>

namespace formats {

constexpr int kTgaHeaderBytes = 18;

// `rgb` holds width * height pixels of red, green, blue.
std::vector<uint8_t> encodeTga(int width, int height, const uint8_t* rgb);

}  // namespace formats
