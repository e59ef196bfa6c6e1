/*
 * Turns the toolkit's window into panel updates. The three paths share one sequence: take the
 * redraw request, let the host render into the canvas's pixels, send one paint and wait for its
 * marker. RenderMemory carries the state between calls. Its typed copy is the baseline the typing
 * and terminal paths compare against; the plain path empties it, and the next typing or terminal
 * frame fills it again from the pixels before rendering.
 */
#include "render.h"

#include <algorithm>

#include "features/terminal/terminal.h"
#include "velmar_ui/panel/typing.h"
#include "velmar_ui/services/termdraw.h"

namespace velmar_launcher::slate_session {

namespace fb = velmar_ui::fb;
namespace frame = velmar_ui::frame;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Result;

namespace {

bool wanted(const Canvas& c, RenderMemory& m) {
    // The request is taken before the host is asked, so it is cleared even when the host needs a
    // render anyway; left set, it would cost a further pass next turn.
    const bool asked = std::exchange(m.redraw, false);
    return asked || c.host.needs_render() || c.host.animations_running();
}

// The window brought up to date: a second pass draws what the first one's
// layout moved (texts measured in the first).
Result<frame::Rect> repaint(const Canvas& c) {
    frame::Rect changed;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && !c.host.needs_render()) break;
        auto damage = c.host.render();
        if (!damage) return fail(damage.error());
        changed = frame::united(changed, damage->bounds);
    }
    return changed;
}

fb::UpdateSpec update_for(bool page_changed) { return fb::UpdateSpec{fb::kWaveformAuto, page_changed ? 1u : 0u, true}; }

Result<bool> settle(const Canvas& c, std::optional<std::uint32_t> marker) {
    if (!marker) return fail(ErrorKind::Other, "Display update failed");
    if (auto waited = c.framebuffer.wait_for_update(*marker); !waited) return fail(waited.error());
    return true;
}

// Paints the rows that differ from what the last typed frame left, and
// keeps this frame as the next one's comparison.
Result<bool> paint_rows(const Canvas& c, RenderMemory& m, bool page_changed) {
    const auto marker = velmar_ui::typing::paint_delta(c.framebuffer, c.pixels, m.typed, c.width,
                                                       update_for(page_changed), c.zones, false);
    // The copy is taken after the comparison: taken before, the frame would be compared with
    // itself and no row would differ. A missing marker here counts as no frame sent, where settle
    // makes it an error.
    m.typed.assign(c.pixels.begin(), c.pixels.end());
    if (!marker) return false;
    return settle(c, marker);
}

// Must run before repaint, while the pixels still hold the previous frame; seeded afterwards, the
// baseline would already contain the changes. An emptied copy has size 0, so the size test catches
// it, and a filled one is kept.
void seed_typed(const Canvas& c, RenderMemory& m) {
    if (m.typed.size() != c.pixels.size()) m.typed.assign(c.pixels.begin(), c.pixels.end());
}

// The whole window, as the plain path sends a frame; kept as the next
// typed frame's comparison.
Result<bool> paint_whole(const Canvas& c, RenderMemory& m, bool page_changed) {
    m.glass_lost = false;
    const auto height = static_cast<std::uint32_t>(c.pixels.size() / c.width);
    const auto marker = c.framebuffer.paint(update_for(page_changed), [&](fb::Paint& p) {
        p.rect_quantised(c.pixels.data(), c.pixels.size(), c.width, 0, 0, c.width, height,
                         velmar_ui::twotone::Quantise::Off);
    });
    m.typed.assign(c.pixels.begin(), c.pixels.end());
    return settle(c, marker);
}

}  // namespace

Result<bool> render_plain(const Canvas& c, RenderMemory& m, bool page_changed) {
    if (!wanted(c, m)) return false;
    m.typed.clear();
    auto changed = repaint(c);
    if (!changed) return fail(changed.error());
    // With nothing repainted this leaves before glass_lost is cleared, so a lost glass stays on
    // record for the next frame.
    if (changed->empty()) return false;
    m.glass_lost = false;
    const frame::Rect r = *changed;
    const auto marker = c.framebuffer.paint(update_for(page_changed), [&](fb::Paint& p) {
        p.rect_quantised(c.pixels.data(), c.pixels.size(), c.width, static_cast<std::uint32_t>(r.x),
                         static_cast<std::uint32_t>(r.y), static_cast<std::uint32_t>(r.width),
                         static_cast<std::uint32_t>(r.height), velmar_ui::twotone::Quantise::Off);
    });
    return settle(c, marker);
}

Result<bool> render_typing(const Canvas& c, RenderMemory& m, bool page_changed) {
    if (!wanted(c, m)) return false;
    seed_typed(c, m);
    if (auto changed = repaint(c); !changed) return fail(changed.error());
    if (m.glass_lost) return paint_whole(c, m, page_changed);
    return paint_rows(c, m, page_changed);
}

Result<bool> render_terminal(const Canvas& c, RenderMemory& m, Terminal& terminal, bool dark, bool page_changed) {
    // wanted comes first so that the redraw request is taken even when the terminal alone has
    // something to draw.
    if (!wanted(c, m) && !terminal.needs_redraw()) return false;
    seed_typed(c, m);
    auto changed = repaint(c);
    if (!changed) return fail(changed.error());
    const auto& grid = terminal.fit();
    const frame::Rect screen{static_cast<int>(grid.margin), static_cast<int>(grid.top),
                             static_cast<int>(grid.cols) * static_cast<int>(velmar_ui::termdraw::kCellWidth),
                             static_cast<int>(grid.rows) * static_cast<int>(velmar_ui::termdraw::kCellHeight)};
    // The window repainted under the terminal's cells: they are drawn again
    // over it.
    const frame::Rect overlap{std::max(changed->x, screen.x), std::max(changed->y, screen.y),
                              std::min(changed->right(), screen.right()) - std::max(changed->x, screen.x),
                              std::min(changed->bottom(), screen.bottom()) - std::max(changed->y, screen.y)};
    // With a repaint covering x 0 to 100 and the screen starting at 20, the overlap is 80 wide; a
    // repaint ending at 10 gives 10 - 20 = -10, which has to count as empty.
    if (!overlap.empty()) terminal.invalidate();
    if (terminal.draw(c.pixels, c.width, dark)) c.host.drew_over(screen);
    if (m.glass_lost) return paint_whole(c, m, page_changed);
    return paint_rows(c, m, page_changed);
}

}  // namespace velmar_launcher::slate_session
