// 8-bit RLE PCX files in the form the show's loader reads.
#pragma once

#include <cstdint>
#include <vector>

namespace formats {

// `shown` holds width * height colour indices as the show sees them after
// loading, `palette` the 256 RGB triples (8 bits a component) indexed the same
// way.  The file stores 255 - v with the palette reversed, so an ordinary
// viewer shows the same picture.  Runs never cross a line end.
std::vector<uint8_t> encodePcx(int width, int height, const uint8_t* shown, const uint8_t palette[768]);

}  // namespace formats
