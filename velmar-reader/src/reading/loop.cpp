#include "reading/loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>

#include "reading/draw.h"
#include "reading/page_publish.h"
#include "reading/turns.h"
#include "reading/acts_advanced.h"
#include "reading/aside_upkeep.h"
#include "reading/card_flow.h"
#include "reading/leaving.h"
#include "reading/search_flow.h"
#include "reading/share.h"
#include "orvell_platform/text.h"
#include "reading/panel_turn.h"
#include "reading/park.h"
#include "modes/preview.h"
#include "view/publish.h"
#include "reading/signals.h"
#include "book/aside.h"
#include "book/start.h"
#include "say.h"
#include "orvell_records/natural.h"
#include "velmar_ui/services/orient.h"
#include "orvell_formats/png.h"
#include "velmar_ui/panel/twotone.h"
#include "orvell_records/store.h"
#include "velmar_ui/services/gesture.h"
#include "velmar_ui/services/touch.h"
#include "velmar_ui/services/zones.h"

namespace velmar_reader::app {

namespace {

using orvell_platform_linux::input::Event;
using orvell_platform_linux::input::EventKind;
using velmar_ui::toolkit::TouchPhase;

int ms_until(Clock::time_point deadline, Clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::clamp<long long>(ms, 1, 60000));
}

// Cancelling a touch in the window: an up far outside it.
void cancel_touch(Reading& r) { r.platform->host().touch(TouchPhase::Up, QPointF(100000, 100000)); }

// The finger's own moment goes with it: the window's holds and double taps
// are timed by it.
void deliver(Reading& r, TouchPhase phase, std::uint32_t x, std::uint32_t y, Clock::time_point at) {
    r.platform->host().touch(phase, QPointF(static_cast<double>(x), static_cast<double>(y)), at);
}

void set_light(Reading& r) {
    const auto outcome = velmar_ui::sysfs::set_frontlight(r.light, r.view->brightness, r.view->warmth);
    for (const auto& e : outcome.errors) say("the frontlight refused: " + e);
}

// Home, a held page key, or the power key: a park with a launcher, a leave
// without one. The leave's status when the reader leaves.
std::optional<int> hand_back(Reading& r, const char* park_line, const std::string& reason, const char* leave_line) {
    if (r.launcher) {
        say(park_line);
        r.pending_park = reason;
        return std::nullopt;
    }
    return leave(r, leave_line);
}

void natural_light(Reading& r) {
    const auto wall =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (wall / 60 == r.last_minute) return;
    r.last_minute = wall / 60;
    const std::string prefs = read_home_preferences().value_or("");
    const std::string clock = strip_clock(prefs);
    if (clock != r.view->clock) {
        r.view->clock = clock;
        if (r.view->bars) r.dirty = true;
    }
    const auto schedule = orvell_records::natural::Schedule::parse(prefs);
    if (!schedule.enabled || !(r.light.warm || r.light.cold)) return;
    const auto [now, offset] = clock_now(prefs);
    const float warmth = orvell_records::natural::warmth_now(schedule, now, offset);
    const auto percent = orvell_records::natural::step(warmth);
    if (std::fabs(static_cast<float>(percent) / 100.0f - r.view->warmth) < 0.005f) return;
    r.view->warmth = static_cast<float>(percent) / 100.0f;
    set_light(r);
    say("natural light: warmth " + std::to_string(percent) + "%");
}

}  // namespace

std::optional<int> handle_event(Reading& r, Event e) {
    const auto now = Clock::now();
    // When the finger did it, however late this pass comes to it.
    const auto at = e.at_or(now);
    if (r.fb) e = velmar_ui::orient::through(e, r.fb->rotation());
    view::View& v = *r.view;
    switch (e.kind) {
        case EventKind::TouchDown: {
            if (!r.inhibit.accepts(at)) {
                r.touch.reset();
                return std::nullopt;
            }
            const auto [x, y] = logical_point(r, e.x(), e.y());
            Touch t{.x0 = x, .y0 = y, .x = x, .y = y};
            const bool covered = r.wiki.page || v.note_card || v.sheet != 0 || v.popup != 2;
            if (v.edge_brightness && !covered) {
                if (x < 120 && r.can_light_edge) {
                    t.drag = Touch::Drag::Brightness;
                    t.level_at_press = v.brightness;
                } else if (x + 120 >= r.width && (r.light.warm || r.light.cold)) {
                    t.drag = Touch::Drag::Warmth;
                    t.level_at_press = v.warmth;
                }
            }
            if (r.wiki.page)
                t.near_wiki_step = near_wiki_step(*r.wiki.page, r.height, y);
            else
                t.on_paging_bar = view::on_paging_bar(v, v.geom(), x);
            r.touch = t;
            deliver(r, TouchPhase::Down, x, y, at);
            return std::nullopt;
        }
        case EventKind::TouchMove: {
            if (!r.touch) return std::nullopt;
            const auto [x, y] = logical_point(r, e.x(), e.y());
            Touch& t = *r.touch;
            t.x = x;
            t.y = y;
            if (t.pinched) return std::nullopt;
            r.press.moved(t.x0, t.y0, x, y, at);
            if (t.drag != Touch::Drag::None) {
                const float level =
                    std::clamp((static_cast<float>(t.y0) - static_cast<float>(y)) / static_cast<float>(r.height) +
                                   t.level_at_press,
                               0.0f, 1.0f);
                float& current = t.drag == Touch::Drag::Brightness ? v.brightness : v.warmth;
                if (std::fabs(level - current) > 0.004f) {
                    current = level;
                    set_light(r);
                    r.dirty = true;
                }
            }
            deliver(r, TouchPhase::Move, x, y, at);
            return std::nullopt;
        }
        case EventKind::TouchUp: {
            if (!r.touch) return std::nullopt;
            const auto [x, y] = logical_point(r, e.x(), e.y());
            const Touch t = *r.touch;
            r.touch.reset();
            r.pinch_start.reset();
            // The window let go of a pinch's touch when it began.
            if (t.pinched) return std::nullopt;
            const int swipe = vertical_swipe(t.x0, t.y0, x, y);
            if (r.wiki.page && !t.near_wiki_step && swipe != 0) {
                wiki_stepped(r, swipe);
                cancel_touch(r);
                return std::nullopt;
            }
            if (!t.on_paging_bar && swipe != 0 && view::paged_by_swipe(v) != view::TargetNone) {
                if (view::page_by_swipe(v, swipe > 0 ? 1 : -1)) r.dirty = true;
                cancel_touch(r);
                return std::nullopt;
            }
            deliver(r, TouchPhase::Up, x, y, at);
            return std::nullopt;
        }
        case EventKind::Pinch:
            if (!r.touch) return std::nullopt;
            if (!r.touch->pinched) {
                // Two fingers on the glass are one gesture until they lift:
                // neither is held, taps, swipes nor drags the light, and
                // whatever the window took the first for (a link, a
                // highlight, the bars' buttons) is let go.
                r.touch->pinched = true;
                r.touch->drag = Touch::Drag::None;
                r.press.pinch(at);
                cancel_touch(r);
            }
            if (!v.pinch || v.note_card || r.wiki.page) return std::nullopt;
            if (!r.pinch_start) {
                r.pinch_start = e.distance();
                r.pinch_step_at_start =
                    v.typography.shown_step(v.typography_defaults, orvell_records::typography::Control::Size);
                return std::nullopt;
            }
            if (*r.pinch_start > 0) {
                // One font size step for each 5 % the fingers moved apart (or
                // together).
                const double start = *r.pinch_start;
                const auto steps = std::lround((e.distance() - start) / (start * 0.05));
                const auto step = static_cast<std::uint32_t>(
                    std::clamp<long>(static_cast<long>(r.pinch_step_at_start) + steps, 0, 23));
                if (step != v.typography.shown_step(v.typography_defaults, orvell_records::typography::Control::Size)) {
                    v.typography.set_step(orvell_records::typography::Control::Size, step);
                    v.typography_defaults.set_step(orvell_records::typography::Control::Size, step);
                    orvell_records::store::save_typography(r.book_path, v.typography);
                    say("a pinch: " + std::to_string(*r.pinch_start) + " to " + std::to_string(e.distance()) +
                        " is font size step " + std::to_string(step) + " of 24");
                    retypeset(r);
                }
            }
            return std::nullopt;
        case EventKind::PageForward:
        case EventKind::PageBack: {
            if (e.long_press()) {
                return hand_back(r, "Home or a held page key: giving the panel back and waiting.", "back",
                                 "Home or a held page key: closing the book.");
            }
            bool backward = e.kind == EventKind::PageBack;
            if (r.book->conf.buttons_inverted) backward = !backward;
            if (r.wiki.page) {
                wiki_stepped(r, backward ? -1 : 1);
                return std::nullopt;
            }
            const std::uint8_t overlay = view::page_overlay(v, backward ? -1 : 1);
            if (overlay == 1)
                r.dirty = true;
            else if (overlay == 2 || overlay == 0) {
                if (overlay == 2 || (v.sheet == 0 && !v.settings_open && !v.details_open() && !v.dict_card))
                    turn_page(r, backward);
            }
            return std::nullopt;
        }
        case EventKind::Home:
            return hand_back(r, "Home or a held page key: giving the panel back and waiting.", "back",
                             "Home or a held page key: closing the book.");
        case EventKind::Power: {
            const auto instant = orvell_platform_linux::input::Instant(now);
            if (r.woke.swallows(instant)) {
                say("the power key " + std::to_string(r.woke.left_ms(instant)) +
                    " ms after a resume, so it is the press that woke the device arriving twice: dropped.");
                return std::nullopt;
            }
            return hand_back(r, "the power key: giving the panel back for a sleep.", "sleep",
                             "the power key, with no launcher behind this reader: closing the book so whatever started "
                             "it can decide.");
        }
        case EventKind::Screenshot: {
            const auto grey = frame_to_grey(r.platform->frame(), v.dark);
            const auto saved = orvell_formats::png::save(grey, r.width, r.height,
                                                         orvell_records::store::digest_of(r.book_path).substr(0, 12));
            if (const auto* path = std::get_if<std::filesystem::path>(&saved))
                say("screenshot: " + path->string());
            else
                say("screenshot: not saved");
            draw(r, true);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::pair<std::uint32_t, std::uint32_t> logical_point(const Reading& r, std::int32_t raw_x, std::int32_t raw_y) {
    const auto& in = *r.input;
    const velmar_ui::touch::Ranges ranges{in.x_min, in.x_max, in.y_min, in.y_max, r.mirror_x, r.mirror_y};
    const auto p = r.fb ? velmar_ui::touch::to_pixel(ranges, *r.fb, raw_x, raw_y)
                        : velmar_ui::touch::to_pixel(ranges, r.width, r.height, raw_x, raw_y);
    return {p.x, p.y};
}

int vertical_swipe(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    const std::int64_t dy = static_cast<std::int64_t>(y1) - y0, dx = static_cast<std::int64_t>(x1) - x0;
    namespace gesture = velmar_ui::gesture;
    const auto swipe = gesture::swipe(static_cast<double>(dx), static_cast<double>(dy), gesture::kSwipeTravel,
                                      gesture::Axes::Vertical);
    if (!swipe) return 0;
    return *swipe == gesture::Direction::Up ? 1 : -1;
}

WaitPlan plan_wait(const WaitFacts& f) {
    WaitPlan p;
    // A running search goes on at once: its next slice is work left, not
    // something to wait for.
    if (f.park_pending || f.dirty || f.searching || f.counting)
        p.ms = 0;
    else if (f.fetching)
        p.ms = 100;
    else if (f.scrub_left_ms)
        p.ms = std::max(1, *f.scrub_left_ms);
    else if (f.hold_left_ms)
        p.ms = std::max(1, *f.hold_left_ms);
    else
        p.ms = f.follows_orientation ? 250 : 60000;
    if (f.clock_shown) p.ms = std::min(p.ms, 5000);
    if (f.timer_ms) p.ms = std::min(p.ms, std::max(0, *f.timer_ms));
    if (f.retypeset_ms) p.ms = std::min(p.ms, std::max(1, *f.retypeset_ms));

    if (f.park_pending)
        p.not_quiet = "a park is due";
    else if (f.dirty)
        p.not_quiet = "the page is dirty";
    else if (f.searching)
        p.not_quiet = "a search is running";
    else if (f.counting)
        p.not_quiet = "the book is being counted";
    else if (f.fetching)
        p.not_quiet = "a wiki fetch is busy";
    else if (f.scrub_left_ms)
        p.not_quiet = "an end button is held";
    else if (f.hold_left_ms)
        p.not_quiet = "a page key is down";
    else if (f.animating)
        p.not_quiet = "an animation is running";
    else if (f.timer_ms)
        p.not_quiet = "a timer of the window is pending";
    return p;
}

std::optional<std::uint32_t> draw(Reading& r, bool full, bool wait) {
    auto& host = r.platform->host();
    r.platform->catch_up();
    velmar_ui::frame::Rect bounds;
    // Two passes, each a full repaint check: the first lays out what a
    // publish changed, the second draws what that layout moved (texts
    // measured in the first). A second pass skipped because the toolkit saw
    // nothing left to render sends the frame one publish behind.
    for (int pass = 0; pass < 2; ++pass) {
        host.process();
        auto damage = host.render();
        if (!damage) {
            say("the reading view would not draw: " + damage.error().text());
            return std::nullopt;
        }
        bounds = velmar_ui::frame::united(bounds, damage->bounds);
    }
    if (!full && bounds.empty()) return std::nullopt;
    const bool dark = r.view->dark;
    const auto& frame = r.platform->frame();
    // What changes while the user types (the keyboard, the note editor's
    // box or the search field, as the window gives them) goes to the panel
    // in two tones, which the panel draws fast and without ghosting.
    velmar_ui::twotone::Zones zones;
    for (const auto& area : r.window->fast_refresh_areas()) {
        const std::int64_t x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
        const std::int64_t x1 = std::min<std::int64_t>(area.right(), r.width);
        const std::int64_t y1 = std::min<std::int64_t>(area.bottom(), r.height);
        if (x1 > x0 && y1 > y0)
            zones.add({static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                       static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)});
    }
    const auto marker = r.fb->paint(update_for(full ? kFlash : kOrdinary, dark), [&](velmar_ui::fb::Paint& p) {
        p.invert = dark;
        if (full) {
            p.frame(frame.data(), frame.size(), r.width);
            return;
        }
        const velmar_ui::fb::Rect dirty{static_cast<std::uint32_t>(bounds.x), static_cast<std::uint32_t>(bounds.y),
                                        static_cast<std::uint32_t>(bounds.width),
                                        static_cast<std::uint32_t>(bounds.height)};
        for (const auto& part : zones.split(dirty))
            p.rect_quantised(frame.data(), frame.size(), r.width, part.rect.x, part.rect.y, part.rect.w, part.rect.h,
                             part.quantise);
    });
    if (marker && wait) {
        if (auto waited = r.fb->wait_for_update(*marker); !waited)
            say("the panel would not say when it was done: " + waited.error().text());
    }
    return marker;
}

std::function<void()> marks_refresh(Reading& r) {
    return [&r] { refresh_marks(*r.book->doc, *r.view); };
}

void show_page(Reading& r, bool full, bool publish) {
    update_where(*r.view, *r.book->doc, r.chapters);
    publish_wiki_card(r);
    if (publish)
        publish_page(*r.window, *r.images, *r.surface, *r.view);
    else
        ensure_page(*r.window, *r.images, *r.surface, *r.view, marks_refresh(r));
    draw(r, full || r.full_due);
    r.dirty = false;
    r.full_due = false;
}

namespace {

using Ms = std::chrono::milliseconds;

std::uint64_t ms_between(Clock::time_point from, Clock::time_point to) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<Ms>(to - from).count());
}

// The way back after a jump as a place of the book, for a relayout that
// renumbers the pages: the one kept already, or the back band's page's
// start, gone to and come back from.
orvell_platform::Result<std::optional<crengine::document::Position>> way_back_as_place(
    Reading& r, const crengine::document::Position& at) {
    if (r.back_place) return r.back_place;
    if (!r.view->back_page) return std::optional<crengine::document::Position>{};
    auto origin = origin_position(*r.book->doc, 1, *r.view->back_page, at);
    if (!origin) return std::unexpected(origin.error());
    if (!*origin) return std::optional<crengine::document::Position>{};
    return std::optional(crengine::document::Position(**origin));
}

// A relayout has its first page on the glass, its chapter laid out alone:
// the rest is counted between the loop's turns from here, and what holds
// page numbers of the old layout waits for the new ones (the bands name
// the book, the way back is kept as a place, a jump to a page by its old
// number is given up).
void relayout_began(Reading& r, Relaying relaying, const std::optional<crengine::document::Position>& back) {
    view::View& v = *r.view;
    r.counting = true;
    r.count_began = Clock::now();
    r.count_steps = 0;
    r.count_longest_ms = 0;
    r.learning.reset();
    r.relaying = std::move(relaying);
    r.back_place = back;
    v.back_page.reset();
    if (r.jump && r.jump->page) give_up_jump(r, "the book is laid out again, its pages numbered anew");
    r.chapters.clear();
    v.publisher_labels.clear();
    // The second layout still has the old typography: it owes a layout.
    if (r.aside.kind == turn::Second::LaidOut) r.aside = turn::Second::owes(r.aside.size);
}

// What the first page of a relayout says: its page in its chapter, and
// that the rest is counted.
std::string shown_words(const Reading& r, std::uint64_t ms) {
    const auto known = r.book->doc->laid_out();
    if (!known || known->whole)
        return "page " + std::to_string(r.view->place.page) + " of " + std::to_string(r.view->place.pages) +
               " on the glass in " + std::to_string(ms) + " ms";
    return "page " + std::to_string(known->page) + " of the " + std::to_string(known->pages) +
           " of its chapter on the glass in " + std::to_string(ms) +
           " ms, and the rest of the book is counted between the loop's turns";
}

// The retypeset's own steps up to its first page; its error is the reason
// nothing was laid out again (the reader keeps the page it had).
orvell_platform::Status retypeset_steps(Reading& r) {
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    const auto started = Clock::now();
    // Where the reader is, and the way back after a jump as a place of the
    // book: both stay where they were in the text, whatever page they fall
    // on afterwards. The place is the one the last move showed, not the
    // start of the page an earlier relayout left: that page begins before
    // it, and each relayout would creep back by part of a page. A count
    // under way (the open's, an earlier relayout's) begins again at the
    // new type, and contents being read are placed again.
    const auto at = place_being_read(r);
    if (!at)
        return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                     "the engine lost the position: " + at.error().text());
    auto back = way_back_as_place(r, *at);
    if (!back) return std::unexpected(back.error());
    const auto positioned = Clock::now();

    (void)doc.storage_traffic(true);
    (void)doc.render_phases(true);
    r.book->conf.typography = v.typography_defaults;
    r.book->typography = v.typography;
    // While the Advanced sheet is open the page previews its draft.
    r.book->resolved = typography_laid_out(v).resolve(v.typography_defaults, r.book->settings.fallback_face);
    if (auto applied = book::apply(doc, r.book->resolved, r.book->settings.font_px, r.width, r.height,
                                   book::header_shown(r.book->conf), book::footer_shown(r.book->conf));
        !applied)
        return applied;
    // The place's chapter alone; the rest is counted by the loop.
    if (auto laid = doc.lay_out_at(*at); !laid)
        return orvell_platform::fail(orvell_platform::ErrorKind::Other,
                                     "the book laid out to no pages in the new typography: " + laid.error().text());
    const auto set = Clock::now();

    if (auto back_to = doc.go_to_position(*at); !back_to)
        say("the page moved in the re-layout and the engine could not find it again (" + back_to.error().text() +
            "); the book is where the reflow left it.");
    const auto restored = Clock::now();

    if (auto drawn = r.surface->render_timed(doc); !drawn) return std::unexpected(drawn.error());
    const auto paged = Clock::now();

    relayout_began(r,
                   Relaying{.kind = Relaying::Kind::Retypeset,
                            .started = started,
                            .position_ms = ms_between(started, positioned),
                            .settings_ms = ms_between(positioned, set),
                            .restore_ms = ms_between(set, restored),
                            .page_ms = ms_between(restored, paged)},
                   *back);
    update_where(v, doc, r.chapters);
    place_shown(r);
    view::prepare_dictionary(*r.window, v);
    refresh_marks(doc, v);
    const auto rows = chrome_rows(v);
    publish_wiki_card(r);
    publish_page_after_marks(*r.window, *r.images, *r.surface, v, rows.top, rows.bottom);
    cut_after_pane(r);
    draw_and_blit_timed(*r.platform, *r.fb, r.width, r.height, kFlash, v.dark);
    r.dirty = false;
    r.full_due = false;
    const auto drawn = Clock::now();
    r.relaying->draw_ms = ms_between(paged, drawn);
    r.relaying->shown = drawn;
    say("the page holding the place read is laid out again at " +
        std::to_string(book::font_pixels(r.book->resolved.font_size, r.book->settings.font_px)) +
        " px: " + shown_words(r, ms_between(started, drawn)));
    return {};
}

}  // namespace

void relaid(Reading& r) {
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    const Relaying relaying = *r.relaying;
    r.relaying.reset();
    const auto mapped = Clock::now();
    // The way back and the search matches on their new pages; the
    // annotations were placed with the contents.
    place_again(doc, v, r.chapters, r.back_place);
    r.back_place.reset();
    update_where(v, doc, r.chapters);
    const auto noted = Clock::now();
    view::prepare_dictionary(*r.window, v);
    refresh_marks(doc, v);
    const auto rows = chrome_rows(v);
    publish_page_after_marks(*r.window, *r.images, *r.surface, v, rows.top, rows.bottom);
    const auto drawn = Clock::now();

    const auto traffic = doc.storage_traffic(false).value_or(NodeStorageTraffic{});
    const auto phases = doc.render_phases(false).value_or(RenderPhases{});
    const auto n = [](std::uint64_t v) { return std::to_string(v); };
    if (relaying.kind == Relaying::Kind::PanelTurn) {
        say("turned to a " + n(relaying.width) + "x" + n(relaying.height) + " surface, " + n(r.book->pages) +
            " pages, " + relaying.since + " and " + n(ms_between(relaying.started, drawn)) +
            " ms of relayout, drawn once with the settled page: " + n(phases.stylesMicros / 1000) + " ms of styles, " +
            n(phases.methodsMicros / 1000) + " ms of render methods, " + n(phases.formatMicros / 1000) +
            " ms of formatter, " + n(phases.pagesMicros / 1000) + " ms of pages, " +
            n((traffic.writeMicros + traffic.readMicros) / 1000) + " ms of storage (" + n(traffic.writes) +
            " chunks out, " + n(traffic.reads) + " in)");
        return;
    }
    say("reflow storage: " + n((traffic.writeMicros + traffic.readMicros) / 1000) + "ms, " + n(traffic.writes) +
        " writes, " + n(traffic.reads) + " reads; resident=" + n(status_kb("VmRSS:")) + "KB");
    // maps: from the first page on the glass to the contents placed again
    // (the count and the contents, in parts between the loop's turns).
    say("reflow stages: position=" + n(relaying.position_ms) + "ms settings=" + n(relaying.settings_ms) +
        "ms restore=" + n(relaying.restore_ms) + "ms page=" + n(relaying.page_ms) +
        "ms maps=" + n(ms_between(relaying.shown, mapped)) + "ms notes=" + n(ms_between(mapped, noted)) +
        "ms draw=" + n(relaying.draw_ms + ms_between(noted, drawn)) +
        "ms; engine styles=" + n(phases.stylesMicros / 1000) + "ms methods=" + n(phases.methodsMicros / 1000) +
        "ms format=" + n(phases.formatMicros / 1000) + "ms pages=" + n(phases.pagesMicros / 1000) + "ms");
    const auto& t = r.book->resolved;
    const book::Margins m = book::margins_for(t.margin_offset, t.compact, r.width, r.height,
                                              book::header_shown(r.book->conf), book::footer_shown(r.book->conf));
    say("laid out again at " + n(book::font_pixels(t.font_size, r.book->settings.font_px)) + " px, leading " +
        n(t.line_spacing) + " %, page rows " + n(m.top) + " to " + n(r.height - m.bottom) + " (" +
        (t.compact ? "compact" : "kobo") + " box), page " + n(v.place.page) + " of " + n(v.place.pages) + ", " +
        n(ms_between(relaying.started, drawn)) + " ms");
}

crengine::error::Result<crengine::document::Position> place_being_read(Reading& r) {
    auto& doc = *r.book->doc;
    auto at = doc.position();
    if (!at) return at;
    // The page shown is known by where it starts: its number changes while
    // the book is counted (its chapter's, then the book's).
    if (r.place_read && r.place_read->shown == at->as_str() && r.place_read->turns == r.turns) return r.place_read->at;
    r.place_read = Reading::PlaceRead{*at, at->as_str(), r.turns};
    return at;
}

void place_shown(Reading& r) {
    if (!r.place_read) return;
    const auto shown = r.book->doc->position();
    r.place_read->shown = shown ? shown->as_str() : std::string();
    r.place_read->turns = r.turns;
}

void retypeset(Reading& r) {
    r.retypeset_due.reset();
    if (auto done = retypeset_steps(r); !done)
        say("the book was not laid out again (" + done.error().text() + "); the page stays as it was.");
}

void turn_panel_to(Reading& r, velmar_ui::fb::Rotation rotation,
                   std::optional<std::chrono::system_clock::time_point> since) {
    if (rotation == r.fb->rotation()) return;
    const auto place = place_being_read(r);
    const auto began = Clock::now();
    auto turned =
        turn_panel(*r.fb, rotation, *r.platform, *r.window, *r.surface, *r.images, *r.book->doc, *r.view, r.chapters,
                   r.aside, since, marks_refresh(r), place ? std::optional(*place) : std::nullopt, r.back_place);
    if (!turned) {
        say(turned.error().text());
        return;
    }
    if (turned->counted_from) {
        // Laid out again at the place's chapter: the rest is counted, and
        // the turn says what it came to once it is.
        relayout_began(r,
                       Relaying{.kind = Relaying::Kind::PanelTurn,
                                .started = began,
                                .shown = Clock::now(),
                                .width = turned->width,
                                .height = turned->height,
                                .since = turned->counted_from->since},
                       turned->counted_from->back);
        update_where(*r.view, *r.book->doc, r.chapters);
        say("the panel turned to " + std::to_string(turned->width) + "x" + std::to_string(turned->height) +
            ", and the page holding the place read is laid out again: " +
            shown_words(r, ms_between(began, Clock::now())));
    }
    place_shown(r);
    r.width = turned->width;
    r.height = turned->height;
    // The keyboard's keys are laid out for the panel's new shape.
    r.keyboard.width = r.width;
    r.keyboard.height = r.height;
    r.view->keyboard_top = view::keyboard_top_of(r.keyboard);
    if (!r.view->caps.empty()) r.view->caps = r.keyboard.caps();
    show_page(r, true);
}

// The orientation file, looked at when its modification time changed: a
// new word turns the panel when the screen follows the device. The time is
// kept only once a word was read: a writer that empties the file and then
// writes the word can do both within one tick of the file clock, and a read
// between the two must not hide the word that follows.
void follow_orientation(Reading& r) {
    const std::filesystem::path path = velmar_ui::orient::file_path();
    std::error_code ec;
    const auto mtime = std::filesystem::last_write_time(path, ec);
    if (ec || (r.orientation_mtime && *r.orientation_mtime == mtime)) return;
    auto word = velmar_ui::orient::read(path);
    if (!word || !*word) return;
    r.orientation_mtime = mtime;
    if (r.orientation != *word) {
        r.orientation = *word;
        say("the orientation file says " + std::to_string(**word));
    }
    const auto since = std::chrono::file_clock::to_sys(mtime);
    turn_panel_to(r, rotation_of(**word), since);
}

void turn_page(Reading& r, bool backward) {
    give_up_jump(r, "a turn came before the count came to it");
    const std::uint32_t before = r.turns;
    const std::uint32_t marker = r.fb->last_marker();
    if (auto turned = turn(*r.book->doc, *r.surface, *r.fb, *r.window, *r.platform, *r.images, *r.view, r.chapters,
                           backward, r.turns, r.width, r.height, r.book->conf, marks_refresh(r));
        !turned) {
        say(turned.error().text());
    }
    r.sitting_turns += r.turns - before;
    // Every move ends on the glass: a turn whose own way sent nothing (its
    // render found the change already drawn) sends the whole frame.
    if (r.turns != before && r.fb->last_marker() == marker) {
        say("the turn sent nothing to the panel, so the whole page goes with a flash");
        show_page(r, true);
    }
}

namespace {

// A jump that waits for the count: the header says it is coming.
void wait_for_the_count(Reading& r, PendingJump jump, const std::string& what) {
    give_up_jump(r, "another jump was asked for");
    jump.asked = Clock::now();
    r.jump = std::move(jump);
    r.view->coming = "Going to " + what + "\u2026";
    r.dirty = true;
    say("the jump to " + what + " waits for the count to come to it; a key or a turn gives it up");
}

}  // namespace

bool jump_to_page(Reading& r, std::uint32_t page, std::optional<std::uint32_t> way_back) {
    auto& doc = *r.book->doc;
    // While the book is counted a page the count has not come to is gone
    // to once it has.
    const auto known = doc.laid_out();
    if (r.counting && known && !known->whole) {
        page = std::max<std::uint32_t>(page, 1);
        if (page > known->counted) {
            wait_for_the_count(r, PendingJump{.page = page, .way_back = way_back}, "page " + std::to_string(page));
            return false;
        }
    } else {
        page = std::clamp<std::uint32_t>(page, 1, std::max<std::uint32_t>(r.book->pages, 1));
    }
    if (const auto current = book::page_in_book(doc); current && *current == page) return false;
    // The band offers the way back in the jump's own publish.
    const auto was = std::exchange(r.view->back_page, way_back);
    const std::uint32_t before = r.turns;
    if (auto went = go_to(doc, *r.surface, *r.fb, *r.window, *r.platform, *r.images, *r.view, r.chapters, page, r.turns,
                          r.width, r.height, marks_refresh(r));
        !went) {
        // Refused before it moved: as it was. A page that moved and would
        // not draw is drawn again by the loop.
        say(went.error().text());
        if (r.turns == before) r.view->back_page = was;
        return false;
    }
    return true;
}

void jump_to_place(Reading& r, const std::string& target) {
    auto& doc = *r.book->doc;
    // While the book is counted a place in a chapter the count has not
    // come to is gone to once it has: its page then has its number.
    if (r.counting) {
        if (const auto counted = doc.counted(crengine::document::Position(target)); counted && !*counted) {
            wait_for_the_count(r, PendingJump{.place = target}, "that place");
            return;
        }
    }
    // A page left before the count came to it has no number yet: the way
    // back is kept as its place, and offered once the book is counted.
    const bool numbered = book::page_in_book(doc).has_value();
    std::optional<crengine::document::Position> left;
    if (!numbered) {
        if (auto at = doc.position()) left = *at;
    }
    const std::uint32_t before = r.turns;
    const Place place{!target.empty() && target.front() == '/' ? Place::Position : Place::Link, target};
    if (auto went = go_to_position(doc, *r.surface, *r.fb, *r.window, *r.platform, *r.images, *r.view, r.chapters,
                                   place, r.turns, r.width, r.height, marks_refresh(r));
        !went) {
        say(went.error().text());
    }
    if (r.turns != before && left) r.back_place = std::move(left);
}

namespace {

// The share of the book the slider stands at, x on its track, in whole
// per cent (the track as Geom::page_at measures it).
std::uint32_t slider_percent(const view::View& v, std::uint32_t x) {
    constexpr std::uint32_t kTrackStart = 152, kTrackEnds = 306;
    if (v.width <= kTrackEnds) return 0;
    const std::uint32_t along = std::clamp(x, kTrackStart, v.width - kTrackEnds + kTrackStart) - kTrackStart;
    return along * 100 / (v.width - kTrackEnds);
}

std::string jump_words(const view::View& v, const PendingJump& j) {
    if (j.page) return "page " + std::to_string(*j.page);
    if (j.slider_x) return std::to_string(slider_percent(v, *j.slider_x)) + " % of the book";
    return "that place";
}

}  // namespace

void jump_by_slider_when_counted(Reading& r, std::uint32_t x, std::optional<std::uint32_t> way_back) {
    PendingJump j{.slider_x = x, .way_back = way_back};
    const std::string what = jump_words(*r.view, j);
    wait_for_the_count(r, std::move(j), what);
}

void give_up_jump(Reading& r, const std::string& why) {
    if (!r.jump) return;
    const std::string what = jump_words(*r.view, *r.jump);
    r.jump.reset();
    r.view->coming.reset();
    r.dirty = true;
    say("the jump to " + what + " is given up: " + why + ".");
}

void take_jump_when_counted(Reading& r) {
    if (!r.jump) return;
    auto& doc = *r.book->doc;
    const auto known = doc.laid_out();
    if (!known) return;
    // A page the count has passed, a place in a chapter it has passed, the
    // slider's share once the whole book is counted.
    bool ready = known->whole && !r.counting;
    if (!ready && r.jump->page) ready = *r.jump->page <= known->counted;
    if (!ready && !r.jump->page && !r.jump->slider_x)
        ready = doc.counted(crengine::document::Position(r.jump->place)).value_or(true);
    if (!ready) return;
    const PendingJump jump = *r.jump;
    r.jump.reset();
    r.view->coming.reset();
    say("the count has come to the jump's target, " + std::to_string(ms_between(jump.asked, Clock::now())) +
        " ms after it was asked");
    if (jump.slider_x) {
        if (!jump_to_page(r, r.view->geom().page_at(*jump.slider_x, r.book->pages), jump.way_back)) r.dirty = true;
    } else if (jump.page) {
        if (!jump_to_page(r, *jump.page, jump.way_back)) r.dirty = true;
    } else {
        jump_to_place(r, jump.place);
    }
}

int lost_lock(Reading& r, const orvell_platform::Error& error) {
    say("lost idle work ownership: " + error.text());
    // The lock only tells the power daemon that this reader is busy; losing
    // it must not lose the reader's place in the book or the sitting.
    save_page(r, nullptr);
    return 1;
}

std::optional<int> one_turn(Reading& r, bool wait) {
    auto& host = r.platform->host();
    {
        // The ends that come from outside.
        if (take_stop()) return leave(r, "asked to stop; saving the page and closing the book.");
        if (velmar_ui::fb::panel_fault_seen()) {
            r.book->doc->close_aside();
            return leave(r, "the panel failed under the display owner; saving the page and closing the book.");
        }

        // Progress sync: a finished push is reaped, a due one made.
        // The position is shared with its page number, which a book being
        // counted (laid out again) has not yet: a push due waits for it.
        if (r.sync) {
            (void)r.sync->reap_push();
            if (!r.counting && r.sync->due_on_turn(Clock::now()))
                share_position(*r.sync, *r.book->doc, r.book_path, r.book->pages, true);
        }

        // A park asked for by signal, or one that is pending.
        if (take_park()) {
            if (r.launcher) {
                if (!r.pending_park) r.pending_park = signal_park_reason(std::getenv("ORVELL_SLATE_SESSION"));
            } else {
                say("a SIGUSR1 arrived but no launcher started this reader, so there is nobody to hand the panel "
                    "to. Carrying on.");
            }
        }
        if (r.pending_park) {
            const std::string reason = *r.pending_park;
            r.pending_park.reset();
            return park_and_wait(r, reason);
        }

        const velmar_ui::conf::Conf conf_before = r.book->conf;

        // The screen follows the device, or the rotation it is locked to.
        if (r.view->rotate == 0)
            follow_orientation(r);
        else
            turn_panel_to(r, wanted_rotation(r.view->rotate, r.fb->rotation()).first, std::nullopt);

        // Once a wall-clock minute, the natural light follows its
        // schedule.
        natural_light(r);

        // Input. A finger is known to be down only up to the moment the
        // input was read: a hold is judged against that moment, so a turn
        // that takes long over the press (a card's page drawn on a busy
        // device) cannot make a tap whose lift is waiting into a hold.
        const auto read_at = r.clock();
        for (const Event& e : r.input->poll())
            if (auto ended = handle_event(r, e)) return *ended;

        // The actions the window queued.
        std::vector<Act> acts = (*r.queue)->take_all();
        poll_wikipedia(r);
        for (const Act& a : acts) {
            // The page's touches too: a press and its lift handed over
            // together are still a long press when the finger stayed.
            if (const auto* t = a.as<Act::PageTouched>())
                r.press.touched(t->down, t->x, t->y,
                                Clock::time_point(std::chrono::seconds(t->at.seconds) +
                                                  std::chrono::nanoseconds(t->at.nanoseconds)));
            if (const auto* t = a.as<Act::IconTouched>(); t && t->key == "aa") {
                const auto at = Clock::time_point(std::chrono::seconds(t->at.seconds) +
                                                  std::chrono::nanoseconds(t->at.nanoseconds));
                if (t->down)
                    r.aa_down = at;
                else if (r.aa_down) {
                    r.aa_long = at - *r.aa_down >= std::chrono::milliseconds(800);
                    r.aa_down.reset();
                }
            }
        }
        for (const Act& a : acts) {
            const bool keeps_pending =
                a.as<Act::PanelDragged>() || a.as<Act::PanelNudged>() || a.as<Act::IconTouched>();
            if (r.retypeset_due && !keeps_pending) retypeset(r);
            if (auto ended = act(r, a)) return *ended;
            if (r.pending_park) break;
        }

        // Upkeep after the actions.
        const auto now = r.clock();
        if (r.retypeset_due && now >= *r.retypeset_due) retypeset(r);
        // A slice of the search, its matches published as they come, so
        // the sheet lists them while the rest of the book is searched; the
        // chapters of those found before the book was counted and its
        // contents read come once they are.
        const bool chapters_known = !r.counting && !r.learning;
        if (r.view->searching || (chapters_known && matches_unplaced(*r.view))) {
            // Beside a step of the count or of the contents, a quarter of a
            // slice: a key waits behind both.
            const SlicePace pace{chapters_known ? kSearchSliceMs : kSearchSliceMs / 4, chapters_known};
            if (search_turn(*r.book->doc, *r.view, r.chapters, pace)) r.dirty = true;
        }
        // The count goes on a step a turn, after what the user asked for, a
        // jump waiting for it taken once it has come to its target; then
        // the facts, then the start's end, a part a turn.
        if (r.counting && !r.pending_park) {
            if (auto ended = count_more(r)) return *ended;
            take_jump_when_counted(r);
        } else if (r.learning && !r.pending_park) {
            if (auto ended = learn_more(r, book::kCountStepMs)) return *ended;
        } else if (r.ending && !r.pending_park) {
            (void)end_some(r);
        }
        // Whatever ended the scrub (a turn, a jump, a sheet) takes its card
        // and its held end button with it.
        if (!r.view->slider_page && (r.view->picture_card || r.scrub_due)) {
            r.view->picture_card.reset();
            r.scrub_due.reset();
            r.dirty = true;
        }
        while (r.scrub_due && read_at >= *r.scrub_due) {
            if (step_scrub(*r.book->doc, card_page(r.card_grey, r.width, r.height), CardSize::of(r.width, r.height),
                           *r.window, *r.view, r.scrub_direction, r.width, r.height))
                r.dirty = true;
            *r.scrub_due += std::chrono::milliseconds(200);
        }
        if (const auto at = r.press.due(*r.view, read_at)) {
            if (press_and_hold(*r.book->doc, *r.view, r.shelf, at->first, at->second)) r.dirty = true;
        }
        if (r.view->bars && now - r.last_battery >= std::chrono::seconds(5)) {
            r.last_battery = now;
            if (update_battery(*r.view)) r.dirty = true;
        }
        if (!(r.book->conf == conf_before)) save_conf(book::conf_path(), r.book->conf);

        // Drawing.
        if (r.dirty) show_page(r);

        // The toolkit's timers, then the wait.
        host.process();
        WaitFacts f;
        f.park_pending = r.pending_park.has_value();
        f.dirty = r.dirty;
        f.searching = r.view->searching || (!r.counting && !r.learning && matches_unplaced(*r.view));
        f.counting = r.counting || r.learning.has_value() || r.ending.has_value();
        f.fetching = wiki_fetching(r);
        if (r.scrub_due) f.scrub_left_ms = ms_until(*r.scrub_due, now);
        if (const auto left = r.press.ms_left(now))
            f.hold_left_ms = static_cast<int>(std::max<std::uint64_t>(*left, 1));
        f.follows_orientation = r.view->rotate == 0;
        f.clock_shown = r.view->bars;
        f.animating = host.animations_running();
        if (auto t = host.time_to_next_timer()) f.timer_ms = static_cast<int>(t->count());
        if (r.retypeset_due) f.retypeset_ms = ms_until(*r.retypeset_due, now);
        const WaitPlan plan = plan_wait(f);
        const bool quiet = plan.not_quiet == nullptr;
        if (!quiet) {
            r.quiet_since.reset();
            if (now - r.last_not_quiet >= std::chrono::minutes(1)) {
                r.last_not_quiet = now;
                say(std::string("not quiet, so the idle work lock stays held and this device will not suspend "
                                "behind the screen: ") +
                    plan.not_quiet);
            }
        } else if (!r.quiet_since) {
            r.quiet_since = now;
        }
        if (plan.ms == 0 || !wait) return std::nullopt;
        // The second layout is tended only after ten seconds of quiet: its
        // open is a parse and a render nothing can interrupt.
        if (quiet && r.quiet_since && now - *r.quiet_since >= std::chrono::seconds(10) && !r.tended_this_quiet) {
            r.tended_this_quiet = true;
            if (tend_the_aside(*r.book->doc, *r.view, r.aside, r.book_path, r.book->settings.font_px, kIdleSlot,
                               r.height, r.width, r.book->settings.fallback_face))
                return std::nullopt;
        }
        if (!quiet) r.tended_this_quiet = false;
        // The wake pipe ends the wait for a signal however it came: on
        // another thread, or after the look at the flags above.
        open_signals();
        const int signalled = signal_wake_fd();
        const std::span<const int> extra(&signalled, signalled >= 0 ? 1 : 0);
        auto waited = r.work.wait(quiet, [&] { (void)r.input->wait(extra, plan.ms); });
        drain_signal_wake();
        if (!waited) return lost_lock(r, waited.error());
    }
    return std::nullopt;
}

int run_loop(Reading& r) {
    for (;;)
        if (auto ended = one_turn(r, true)) return *ended;
}

}  // namespace velmar_reader::app
