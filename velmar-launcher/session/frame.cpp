/*
 * Puts the session's current page on the panel and keeps the loop's record of what was last drawn
 * there. That record, framed_page, decides whether the next frame is treated as a page change, so
 * code that disturbs the glass must reset it and ask for a redraw. Drawing errors go back to the
 * caller as a Status, while a panel or display owner fault first quiets the panel and then returns
 * one fixed error.
 */
#include "frame.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "lines.h"
#include "modules/power_states.h"
#include "render.h"
#include "session_state.h"
#include "window/theme.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_launcher::slate_session {

namespace input = orvell_platform_linux::input;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Status;

namespace {

Status failed_home(Session& s) {
    quiesce(s);
    return fail(ErrorKind::Other, kPanelFailedHome);
}

}  // namespace

// A failure here is logged and not returned, so it cannot replace the error the session is already
// leaving with.
void quiesce(Session& s) {
    if (auto q = mod::power_states::quiesce_panel(*s.panel); !q)
        say_err("slate-session: the panel would not quiesce on the way out: " + q.error().text());
}

Status serve_owner(Session& s) {
    // The fault flag is checked before the owner is pumped, and also when the session has no
    // owner.
    if (velmar_ui::fb::panel_fault_seen()) return failed_home(s);
    if (s.owner) {
        if (auto pumped = s.owner->pump(); !pumped) {
            say_err("slate-session: the display owner faulted: " + pumped.error().text());
            return failed_home(s);
        }
    }
    return {};
}

// Areas are scaled to panel pixels and rounded outwards so that no edge pixel is missed: at scale
// 1.5, x 3 and width 5 span 4.5 to 12, giving x0 4 and x1 12.
velmar_ui::twotone::Zones typing_zones(const Session& s) {
    velmar_ui::twotone::Zones zones;
    const double k = s.scale;
    for (const auto& r : s.win().typing_areas()) {
        const auto edge = [](double v, std::uint32_t most) {
            // Clamped before the cast, because converting a negative or oversized double to an
            // unsigned integer is undefined.
            return static_cast<std::uint32_t>(std::clamp(v, 0.0, static_cast<double>(most)));
        };
        const std::uint32_t x0 = edge(std::floor(r.x * k), s.width), y0 = edge(std::floor(r.y * k), s.height);
        const std::uint32_t x1 = edge(std::ceil((r.x + r.width) * k), s.width);
        const std::uint32_t y1 = edge(std::ceil((r.y + r.height) * k), s.height);
        // An area wholly off the panel is clamped to zero width or height and dropped here.
        if (x1 > x0 && y1 > y0) zones.add(velmar_ui::fb::Rect{x0, y0, x1 - x0, y1 - y0});
    }
    return zones;
}

Status render_frame(Session& s) {
    const std::string page = page_of(s);
    // After a reset framed_page is empty and differs from every page, so the next frame counts as
    // a page change.
    const bool page_changed = s.loop.framed_page != page;
    Canvas canvas{s.platform->host(), s.framebuffer(), s.pixels, s.width};
    orvell_platform::Result<bool> drawn = false;
    const bool terminal = s.win().page() == ui::Page::Terminal;
    if (terminal || s.win().get_text_input_active()) canvas.zones = typing_zones(s);
    if (terminal) {
        drawn = render_terminal(canvas, s.loop.render, s.features.terminal->terminal(), s.win().theme().get_dark_mode(),
                                page_changed);
    } else if (s.win().get_text_input_active()) {
        drawn = render_typing(canvas, s.loop.render, page_changed);
    } else {
        drawn = render_plain(canvas, s.loop.render, page_changed);
    }
    if (!drawn) return fail(drawn.error());
    if (*drawn) {
        // Recorded just when something was drawn; otherwise the page change stays pending for the
        // next call.
        s.loop.framed_page = page;
        if (!s.loop.first_frame_said) {
            s.loop.first_frame_said = true;
            say_out("slate-session: the first frame was on the glass at " + std::to_string(input::monotonic_ms()) +
                    " ms (" + page + ")");
        }
    }
    return {};
}

Status render_and_mark(Session& s) {
    if (auto rendered = render_frame(s); !rendered) return rendered;
    // Marks follow a successful render, so a failed frame leaves them unmade and the screen line
    // unsaid.
    if (auto marked = s.features.list.shown(); !marked) return marked;
    // Said last: whoever waits for the line finds the marks made.
    const std::string page = page_of(s);
    if (page != s.loop.last_screen) {
        s.loop.last_screen = page;
        say_out("screen: " + page);
    }
    return {};
}

orvell_platform::Result<machinery::Woke> sleep_under_face(Session& s, std::optional<std::uint32_t> seconds,
                                                          bool power_off_after) {
    auto woke = mod::power_states::suspend(*s.panel, s.root, seconds, power_off_after, s.profile);
    // From here on the steps run whether or not the suspend succeeded, since the glass may no
    // longer match the last frame. Clearing framed_page and asking for a redraw make the next
    // frame a full page change.
    if (s.owner) s.owner->mark_busy();
    s.platform->host().invalidate();
    s.loop.render.glass_lost = true;
    s.loop.framed_page.reset();
    s.loop.render.redraw = true;
    return woke;
}

// Draws the page itself instead of leaving it to the loop, so the notice has been rendered before
// the caller goes on to the book.
Status show_handover(Session& s, const std::filesystem::path& book, std::string_view title) {
    say_out("slate-session: opening " + book.string());
    const auto& w = s.win();
    {
        // The inner block ends the batch before rendering, so the changes to the window are
        // complete by then.
        auto batch = w.batch();
        w.set_open_panel({});
        w.set_home_notice({});
        w.set_handover_text(QStringLiteral("Opening ") +
                            (title.empty() ? QStringLiteral("book")
                                           : QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()))));
        w.set_page(ui::Page::Handover);
    }
    s.loop.render.redraw = true;
    const std::string handover(ui::key(ui::Page::Handover));
    const bool page_changed = s.loop.framed_page != handover;
    auto drawn = render_plain({s.platform->host(), s.framebuffer(), s.pixels, s.width}, s.loop.render, page_changed);
    if (!drawn) return fail(drawn.error());
    if (*drawn) s.loop.framed_page = handover;
    return {};
}

}  // namespace velmar_launcher::slate_session
