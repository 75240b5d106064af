// The archive's content: every picture, texture, palette strip, dancer and
// the font, made by the generators of tools/lib.  Each function returns the
// entry as the show reads it; the text they draw comes from tools/content/text.inc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font_raster.h"
#include "gen_util.h"

namespace content {

// A picture in the values the show sees, with its palette (8-bit RGB).
struct Picture {
    gen::Canvas pixels;
    gen::Palette8 palette;
};
std::vector<uint8_t> toPcx(const Picture& p);

struct Fonts {
    std::string regular;  // lettering and the scroller font
    std::string bold;     // bold lettering
    std::string logo;     // the chrome logo's letters (a bold geometric face)
};

// Pictures of the opening and closing scenes.
Picture logo(const Fonts& fonts, std::string& error);
Picture porridge(int which);  // 1: puuro1 by day's end (320 x 240), 2: puuro2 by night (320 x 200), one palette
Picture teddy();
// Tunnel textures, 256 x 256, values 0..127, seamless both ways.
Picture tunnelPlain();
Picture tunnelRays();
Picture tunnelPanels();
Picture tunnelWaves();
Picture smoke();
// Eight pages of 38 rows of bright text on 0.
Picture credits(const Fonts& fonts, std::string& error);
// Bears in front of the rays: values 0..31, 3 see-through; 320 x 270.
Picture bearsInFront();
// Palette strips: 256 rows of 256 RGB entries; entry 128 + i is a lighter i.
std::vector<uint8_t> paletteStrip(int which);  // 1, 2 (smoke brightness ramp), 3
std::vector<uint8_t> palDat();
// Clouds: 256 x 256, values 0..63.
Picture clouds(int which);
// End picture: landscape (320 x 300) and silhouette layer (320 x 400, 0 = silhouette).
Picture landscape();
Picture silhouettes();

// Dancer animations N = 2..7: 256 frames of 320 x 240 masks.
std::vector<gen::Mask> dancer(int n);

}  // namespace content
