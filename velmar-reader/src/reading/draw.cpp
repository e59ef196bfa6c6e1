#include "reading/draw.h"

#include <algorithm>
#include <span>

#include "reading/page_publish.h"
#include "say.h"
#include "velmar_ui/panel/twotone.h"
#include "view/publish.h"

namespace velmar_reader::app {

namespace {

using Clock = std::chrono::steady_clock;
using velmar_ui::fb::Paint;

// Renders what changed into the frame and answers the repainted rectangles,
// clipped to the frame; pieces that start outside it are dropped. A second
// pass draws what the first one's layout moved (texts measured in the
// first), as the platform's settled render does. With a band, its rows are
// left to the caller (Host::render_leaving).
std::vector<velmar_ui::fb::Rect> render_rects(ReaderPlatform& platform, std::uint32_t width, std::uint32_t height,
                                              std::uint32_t top = 0, std::uint32_t bottom = 0) {
    std::vector<velmar_ui::fb::Rect> out;
    // A render that compares the band a plain turn left in the panel alone
    // needs it back in the frame first; one that leaves the same rows again
    // does not.
    if (!(bottom > top && platform.behind_rows() == std::pair{top, bottom})) platform.catch_up();
    auto& host = platform.host();
    for (int pass = 0; pass < 2; ++pass) {
        host.process();
        if (pass > 0 && !host.needs_render()) break;
        auto damage =
            bottom > top ? host.render_leaving(static_cast<int>(top), static_cast<int>(bottom)) : host.render();
        if (!damage) {
            say("the reading view would not draw: " + damage.error().text());
            break;
        }
        for (const auto& r : damage->rects) {
            if (r.empty() || r.x < 0 || r.y < 0) continue;
            const auto x = static_cast<std::uint32_t>(r.x), y = static_cast<std::uint32_t>(r.y);
            if (x >= width || y >= height) continue;
            out.push_back({x, y, std::min(static_cast<std::uint32_t>(r.width), width - x),
                           std::min(static_cast<std::uint32_t>(r.height), height - y)});
        }
    }
    return out;
}

void add_rect(Paint& p, const std::vector<std::uint16_t>& frame, std::size_t stride, const velmar_ui::fb::Rect& r) {
    p.rect_quantised(frame.data(), frame.size(), stride, r.x, r.y, r.w, r.h, velmar_ui::twotone::Quantise::Off);
}

}  // namespace

velmar_ui::fb::UpdateSpec update_for(std::uint8_t kind, bool dark) {
    if (kind <= 8) return {.waveform = dark ? 9u : 2u, .mode = 1, .region = false};
    return {.waveform = dark ? 10u : velmar_ui::fb::kWaveformAuto, .mode = 0, .region = true};
}

Drawn draw_and_blit_timed(ReaderPlatform& platform, velmar_ui::fb::Framebuffer& fb, std::uint32_t width,
                          std::uint32_t height, std::uint8_t kind, bool dark) {
    Drawn out;
    const auto update = update_for(kind, dark);
    Clock::time_point finishing{};
    out.marker = fb.paint(update, [&](Paint& p) {
        // The window draws in its own colours; a dark page is the panel's
        // inversion of them, on every update that goes out dark, or the
        // rows this one sends come out light in a dark frame.
        p.invert = dark;
        const auto start = Clock::now();
        const auto rects = render_rects(platform, width, height);
        const auto rendered = Clock::now();
        out.composite = rendered - start;
        const auto& frame = platform.frame();
        const std::size_t stride = platform.width();
        if (update.mode == 1)
            p.frame(frame.data(), frame.size(), stride);
        else
            for (const auto& r : rects) add_rect(p, frame, stride, r);
        finishing = Clock::now();
        out.blit = finishing - rendered;
    });
    out.owner = Clock::now() - finishing;
    return out;
}

Fused draw_and_blit_fused(ReaderPlatform& platform, velmar_ui::fb::Framebuffer& fb, page::Surface& surface,
                          std::uint32_t width, std::uint32_t height, std::uint8_t kind, std::uint32_t top,
                          std::uint32_t bottom, bool bare, const std::function<bool()>& page_ready) {
    Fused out;
    // The fused way never runs in dark mode, so it asks for the plain
    // waveforms.
    const auto update = update_for(kind, false);
    Clock::time_point finishing{};
    bool into_panel = false, turned = false, straight = false, panel_as_left = false;
    // What a turned panel was sent straight from the grey page.
    velmar_ui::fb::Rect straight_sent;
    velmar_ui::geom::Rect band_changed;
    // The blocks of the band sent to a panel that takes it from the frame
    // (turned).
    velmar_ui::fb::Blocks blocks;
    out.marker = fb.paint(update, [&](Paint& p) {
        const auto start = Clock::now();
        // Over a bare view the toolkit compares and reports only the chrome
        // rows: the band is the page's, written below. While an animation
        // runs the window may still be painting over the page, so then, as
        // when the view is not bare, it is compared whole and a paint into
        // the band turns this way down.
        auto& host = platform.host();
        const bool leave_band = bare && !host.animations_running();
        const auto rects =
            leave_band ? render_rects(platform, width, height, top, bottom) : render_rects(platform, width, height);
        const auto rendered = Clock::now();
        out.composite = rendered - start;
        finishing = rendered;
        if (page_ready && !page_ready()) {
            out.refused = true;
            // As with damage below.
            host.invalidate();
            return;
        }
        // The rounding's time starts once the page is there.
        const auto page_there = Clock::now();
        for (const auto& r : rects) {
            if (r.y < bottom && r.y + r.h > top) {
                out.damage = r;
                // Nothing of this render is sent: the host forgets its
                // frame, so that the caller's own way reports all of it,
                // the chrome's change with the page.
                host.invalidate();
                return;
            }
        }
        auto& frame = platform.frame_as_is();
        const std::size_t stride = platform.width();
        // The band is the page now, not the window's stale page image. When
        // the toolkit left the band to this turn and the panel keeps its
        // pixels as the frame does, or is turned a quarter from it, the band
        // is written once, rounded straight from the grey page into the
        // panel; the frame gets it back only when something reads or
        // compares it there (ReaderPlatform). Else it goes into the frame
        // and is blitted. A band the toolkit compared goes into its
        // comparison as well, or the next render would report it as the
        // window's own change.
        const auto panel = leave_band ? p.as_frame(stride) : std::span<std::uint16_t>{};
        into_panel = panel.size() >= frame.size() && bottom > top;
        if (into_panel) {
            // Only what changed since the last plain turn's band, when the
            // panel still shows it: the rows and columns where either page
            // has ink, and the update is that part, not the whole band.
            auto& ink = platform.panel_ink(panel.data(), top, bottom, fb.last_marker());
            // As on a turned panel below: a record of the band means the
            // panel still holds what the last plain turn left.
            panel_as_left = !ink.steps.empty();
            // The band by two sides at once, one on the surface's thread,
            // which has drawn the page and waits.
            band_changed = velmar_ui::fuse::to_panel(
                surface.pixels(), panel, stride, top, bottom, ink,
                [&](const std::function<void()>& beside, const std::function<void()>& here) {
                    surface.both(beside, here);
                });
            // Two pages that look alike still make a move the panel is told
            // of (the loop flashes a turn that sent nothing).
            if (band_changed.width == 0) band_changed = {0, top, width, bottom - top};
            platform.band_in_panel(panel.data(), top, bottom);
        } else {
            // What the panel shows of the band, block by block, when the
            // turn leaves the band to this pass.
            velmar_ui::fb::Blocks* shown =
                leave_band ? &platform.turned_ink(fb.map(), top, bottom, fb.last_marker()) : nullptr;
            // A record of the band means that no other update has reached
            // the panel since the last plain turn's, so the panel still holds
            // what that one left: around the band, the frame's rows.
            panel_as_left = shown && shown->shaped(width, bottom - top);
            // A panel turned from the page (the Kobo's) takes the band
            // straight from the grey page, turned block by block: only the
            // blocks where the new page or the one the panel still shows
            // has ink, the rest being paper on both.
            if (shown && bottom > top) {
                velmar_ui::fb::Blocks now;
                if (auto sent = p.grey_blocks(surface.pixels(), stride, 0, top, width, bottom - top, *shown, now)) {
                    turned = straight = true;
                    straight_sent = *sent;
                    *shown = std::move(now);
                    platform.band_in_turned_panel(fb.layout(), fb.map(), fb.map_len(), top, bottom);
                }
            }
            if (!straight) {
                platform.catch_up();
                if (shown) {
                    // The band is only blitted from the frame (a panel whose
                    // rows are not the frame's, as the reMarkable 1's are
                    // padded): it is rounded into the frame alone, runs of
                    // paper a comparison and a store, and the grey page is
                    // left as it is, as when it goes into the panel. Of the
                    // blit, only the blocks where the new page or the one the
                    // panel still shows has ink: the rest is paper on both.
                    turned = bottom > top;
                    velmar_ui::fb::Blocks now;
                    velmar_ui::fuse::to_panel(surface.pixels(), frame, stride, top, bottom, now);
                    if (shown->cols == now.cols && shown->rows == now.rows && !shown->empty()) {
                        blocks = now;
                        blocks.add(*shown);
                    } else {
                        blocks.reset(now.cols * 8, now.rows * 8, true);
                    }
                    *shown = std::move(now);
                } else {
                    const auto shadow = host.shadow();
                    const bool into_shadow = shadow.size() == frame.size();
                    velmar_ui::fuse::fuse(surface.pixels(), frame, stride, top, bottom,
                                          into_shadow ? shadow : std::span<std::uint16_t>{});
                    surface.levels_done = true;
                    if (bottom > top && !into_shadow) {
                        host.drew_over(
                            {0, static_cast<int>(top), static_cast<int>(width), static_cast<int>(bottom - top)});
                    }
                }
            }
        }
        const auto fused = Clock::now();
        out.fuse = fused - page_there;
        if (update.mode == 1 && (into_panel || turned)) {
            // A flashing turn drives the whole panel: the rows around the
            // band come from the frame, and a turned panel is sent the
            // band's blocks as on any turn (the rest of it is paper there
            // already). A panel that still holds what the last plain turn
            // left has the frame's rows but for what the toolkit has changed
            // since, so it is sent that alone.
            if (panel_as_left) {
                for (const auto& r : rects) add_rect(p, frame, stride, r);
            } else {
                add_rect(p, frame, stride, {0, 0, width, top});
                add_rect(p, frame, stride, {0, bottom, width, height - bottom});
            }
            if (turned && !straight)
                p.rect_blocks(frame.data(), frame.size(), stride, 0, top, width, bottom - top, blocks);
            p.mark(0, 0, width, height);
        } else if (update.mode == 1) {
            p.frame(frame.data(), frame.size(), stride);
        } else {
            if (into_panel) {
                p.mark(band_changed.x, band_changed.y, band_changed.width, band_changed.height);
            } else if (turned) {
                const auto sent =
                    straight ? straight_sent
                             : p.rect_blocks(frame.data(), frame.size(), stride, 0, top, width, bottom - top, blocks);
                // As into the panel: a move the panel is told of.
                if (sent.w == 0) p.mark(0, top, width, bottom - top);
            } else if (bottom > top) {
                add_rect(p, frame, stride, {0, top, width, bottom - top});
            }
            for (const auto& r : rects) add_rect(p, frame, stride, r);
        }
        finishing = Clock::now();
        out.blit = finishing - fused;
    });
    // The band record holds for the next plain turn only when this update
    // went out; the framebuffer's counter says whether any other comes
    // between.
    if (into_panel) platform.band_sent(out.marker ? std::optional(fb.last_marker()) : std::nullopt);
    if (turned) platform.turned_sent(out.marker ? std::optional(fb.last_marker()) : std::nullopt);
    out.owner = Clock::now() - finishing;
    return out;
}

std::string damage_line(const velmar_ui::fb::Rect& damage, std::uint32_t top, std::uint32_t bottom) {
    return "a bare turn's own render damaged " + std::to_string(damage.w) + "x" + std::to_string(damage.h) + " at " +
           std::to_string(damage.x) + "," + std::to_string(damage.y) + ", which reaches the page's own rows " +
           std::to_string(top) + ".." + std::to_string(bottom) +
           ". Nothing was fused and nothing was painted, so this turn goes on the glass the way every turn did "
           "before the fused one.";
}

Published publish_and_blit_timed(ReaderPlatform& platform, velmar_ui::fb::Framebuffer& fb,
                                 const readerui::ReaderWindow& window, view::Pages& pages, page::Surface& surface,
                                 const view::View& view, std::uint32_t top, std::uint32_t bottom, std::uint32_t width,
                                 std::uint32_t height, std::uint8_t kind, bool dark) {
    Published out;
    const auto start = Clock::now();
    // Quantising twice would dither the pictures' dots again.
    if (!surface.levels_done) surface.levels_now();
    publish_page_after_marks(window, pages, surface, view, top, bottom);
    out.greys = Clock::now() - start;
    out.drawn = draw_and_blit_timed(platform, fb, width, height, kind, dark);
    return out;
}

velmar_ui::fuse::Rows chrome_rows(const view::View& view) {
    const bool compact = view.typography.resolve(view.typography_defaults, {}).compact;
    return velmar_ui::fuse::rows(view.geom(), view.header != 3, view.footer != 3, compact);
}

void ensure_page(const readerui::ReaderWindow& window, view::Pages& pages, page::Surface& surface, view::View& view,
                 const MarksRefresh& refresh_marks) {
    if (!pages.stale) return;
    view::prepare_dictionary(window, view);
    if (refresh_marks) refresh_marks();
    const auto rows = chrome_rows(view);
    publish_page_after_marks(window, pages, surface, view, rows.top, rows.bottom);
}

Resent blit_last_frame(velmar_ui::fb::Framebuffer& fb, const velmar_ui::fb::Native* native,
                       std::vector<std::uint16_t>& frame, std::uint32_t width, std::uint32_t height, bool dark) {
    Resent out;
    out.marker = fb.paint(update_for(0, dark), [&](Paint& p) {
        if (native && p.frame_native(*native)) {
            out.native_sent = true;
            return;
        }
        const std::size_t stride = width;
        if (dark) invert_frame(frame.data(), frame.size(), stride, 0, 0, width, height);
        p.frame(frame.data(), frame.size(), stride);
        // The frame keeps its normal colours: the toolkit draws on into it.
        if (dark) invert_frame(frame.data(), frame.size(), stride, 0, 0, width, height);
    });
    return out;
}

void invert_frame(std::uint16_t* pixels, std::size_t count, std::size_t stride, std::uint32_t x, std::uint32_t y,
                  std::uint32_t width, std::uint32_t height) {
    if (stride == 0 || !pixels) return;
    const std::size_t rows = count / stride;
    const std::size_t x_end = std::min<std::size_t>(std::size_t{x} + width, stride);
    const std::size_t y_end = std::min<std::size_t>(std::size_t{y} + height, rows);
    for (std::size_t row = y; row < y_end; ++row) {
        std::uint16_t* line = pixels + row * stride;
        for (std::size_t col = x; col < x_end; ++col) line[col] = static_cast<std::uint16_t>(~line[col]);
    }
}

}  // namespace velmar_reader::app
