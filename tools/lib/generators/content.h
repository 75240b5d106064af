// The archive's content: every picture, texture, palette strip, dancer and
// the font, made by the generators of tools/lib.  Each function returns the
// entry as the show reads it; the text they draw comes from tools/content/text.inc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "art/font_raster.h"
#include "art/canvas.h"

namespace generators {

// A picture in the values the show sees, with its palette (8-bit RGB).
struct Picture {
    art::Canvas pixels;
    art::Palette8 palette;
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
// Tunnel textures, 256 x 256, seamless both ways, each with its strip's
// middle row as its palette.
Picture tunnelPlain();   // loaded, never shown: a 256 x 8 swatch of strip 1
Picture tunnelRays();    // tunnel2: values 32..255 (0..31 are karhut2's)
Picture tunnelPanels();  // tunnel3, hex plates: 0..127 (the highlight sets bit 7)
Picture tunnelWaves();   // tunnel4, stone scales: 0..127
Picture smoke();         // 1..255, a brightness ramp
// Eight pages of 38 rows of bright text on 0.
Picture credits(const Fonts& fonts, std::string& error);
// Bears in front of the rays: values 0..31, 3 see-through; 320 x 270.
Picture bearsInFront();
// Palette strips: 256 rows of 256 RGB entries, rows changing smoothly.
// Strips 1 and 3: entry 128 + i is a lighter i; strip 2 (smoke) rises in
// brightness over all 256 entries.
std::vector<uint8_t> paletteStrip(int which);  // 1, 2, 3
std::vector<uint8_t> palDat();
// Clouds: 256 x 256, values 0..63, laid out as rows of 255 bytes (the
// zoom scene's stride).
Picture clouds(int which);
// End picture: landscape (320 x 300) and silhouette layer (320 x 400, 0 = silhouette).
Picture landscape();
Picture silhouettes();

// Dancer animations N = 2..7: 256 frames of 320 x 240 masks.
std::vector<art::Mask> dancer(int n);

}  // namespace generators
