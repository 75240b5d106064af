#include "driver/schedule.h"

#include <new>

#include "driver/timeline.h"
#include "effects/effect_endpic.h"
#include "effects/effect_endscroll.h"
#include "effects/effect_logo.h"
#include "effects/effect_plasma.h"
#include "effects/effect_rotozoom.h"
#include "effects/effect_tunnel.h"
#include "effects/effect_zoom.h"

// Construction and entry are interleaved, so the assets are read in the order
// tunnel, logo, plasma, rotozoom, zoom, end picture, end scroller.  A scene
// whose object cannot be allocated is entered as null: its orders stay free.
void buildSchedule() {
    Timeline* timeline = Timeline::instance();
    Effect* tunnel = new (std::nothrow) EffectTunnel();
    Effect* logo = new (std::nothrow) EffectLogo();
    timeline->add(logo, 0, 3);
    timeline->add(tunnel, 4, 7);
    timeline->add(tunnel, 8, 11);
    timeline->add(new (std::nothrow) EffectPlasma(), 12, 13);
    timeline->add(new (std::nothrow) EffectRotozoom(), 14, 15);
    timeline->add(tunnel, 16, 17);
    timeline->add(logo, 18, 18);
    timeline->add(new (std::nothrow) EffectZoom(), 19, 19);
    timeline->add(tunnel, 20, 21);
    timeline->add(new (std::nothrow) EffectEndPic(), 22, 22);
    timeline->add(new (std::nothrow) EffectEndScroll(), 23, 23);
}
