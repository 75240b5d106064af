// Where the end picture keeps its colours: the landscape's palette is laid
// out in ramps, one per material, each ordered from dark to light.
#pragma once

namespace generators {

struct LandscapeLayout {
    int sky0 = 1, skyCount = 63;      // top of the sky .. the glow over the horizon
    int moon0 = 64, moonCount = 16;   // the halo's brightest .. the moon's face
    int star0 = 80, starCount = 4;
    int range0 = 84, rangeCount = 24, ranges = 4;  // range r at range0 + r * rangeCount, far first
    int lake0 = 180, lakeCount = 32;
    int snow0 = 212, snowCount = 24;  // the near shore
    int shore0 = 236, shoreCount = 8; // spruce tips on the far shore
    int warm0 = 244, warmCount = 8;   // the cabin's light
    int wood0 = 252;                  // 252, 253
    int silhouette = 254;             // the colour the scene gives the forest layer's 0
};
extern const LandscapeLayout kLandscape;

}  // namespace generators
