// What a build of the bridge is fixed to: the vendor plug-in's path, the
// digest of the release it accepts on each board (empty: none), and the Qt
// platform and scene-graph names it asks for. The device build keeps the
// vendor's; the test build of the same sources names the stand-in plug-in,
// Qt's offscreen platform with a panel-sized screen and the software scene
// graph. Nothing here comes from the environment: a bridge that took the
// plug-in's path from its caller would run whatever the caller named.
#pragma once

#include <string_view>

#include "vendor.h"

namespace panel_bridge {

struct Settings {
    std::string_view plugin;
    std::string_view digest_remarkable2;
    std::string_view digest_paper_pure;
    std::string_view platform;
    std::string_view scene_graph;

    std::string_view digest_for(Board board) const {
        return board == Board::Remarkable2 ? digest_remarkable2 : digest_paper_pure;
    }
};

// Defined by each build (settings.cpp with that build's definitions).
const Settings& settings();

}  // namespace panel_bridge
