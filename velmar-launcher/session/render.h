// The session's three ways of putting its window on the panel, chosen each
// turn by what the window shows: the plain path sends the region the
// toolkit repainted; the typing path (a text field has the keyboard) and
// the terminal path send only the rows that changed since the last frame
// they painted, so a keystroke costs a few rows rather than a redraw.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/panel/frame.h"
#include "velmar_ui/panel/twotone.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_launcher::features::terminal {
class Terminal;
}

namespace velmar_launcher::slate_session {

using features::terminal::Terminal;

// What a path draws with: the toolkit host whose window renders into
// `pixels` (width pixels a row), and the panel.
struct Canvas {
    velmar_ui::toolkit::Host& host;
    velmar_ui::fb::Framebuffer& framebuffer;
    std::span<std::uint16_t> pixels;
    std::uint32_t width;
    // The areas the typing and terminal paths send in two tones, with the
    // fast waveform (the clock, the keyboard band, the open entry, the
    // terminal's screen), in the pixels' own coordinates.
    velmar_ui::twotone::Zones zones = velmar_ui::twotone::Zones();
};

// What the paths keep between frames.
struct RenderMemory {
    // The window was asked to be drawn (a page change, a rotation, a
    // hand-over); the next path takes the request.
    bool redraw = true;
    // The frame as the typing or terminal path last painted it; empty after
    // a plain frame (the next typing frame starts from the glass).
    velmar_ui::frame::Pixels typed;
    // The glass no longer shows the last frame painted (the sleep face, a
    // program that had the panel, a refused power-off's face, a turn of the
    // panel): the next frame goes whole, whichever path draws it, since a
    // frame compared with the last one would find nothing to send.
    bool glass_lost = false;
};

// Each path returns whether a frame went to the panel. An update that
// cannot be sent is "Display update failed".
orvell_platform::Result<bool> render_plain(const Canvas& canvas, RenderMemory& memory, bool page_changed);
orvell_platform::Result<bool> render_typing(const Canvas& canvas, RenderMemory& memory, bool page_changed);
orvell_platform::Result<bool> render_terminal(const Canvas& canvas, RenderMemory& memory, Terminal& terminal, bool dark,
                                              bool page_changed);

}  // namespace velmar_launcher::slate_session
