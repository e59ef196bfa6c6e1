/*
 * Builds the settings once, on the first call, from macros the build defines, if need be in a
 * header it names.
 */
#include "settings.h"

#ifdef PANEL_BRIDGE_DIGEST_HEADER
#include PANEL_BRIDGE_DIGEST_HEADER
#endif

namespace panel_bridge {

const Settings& settings() {
    static const Settings s{PANEL_BRIDGE_PLUGIN, PANEL_BRIDGE_DIGEST_REMARKABLE2, PANEL_BRIDGE_DIGEST_PAPER_PURE,
                            PANEL_BRIDGE_PLATFORM, PANEL_BRIDGE_SCENE_GRAPH};
    return s;
}

}  // namespace panel_bridge
