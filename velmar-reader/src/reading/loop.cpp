#include "reading/loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <span>
#include <utility>

#include "reading/long_work/long_work.h"
#include "reading/draw.h"
#include "reading/page_publish.h"
#include "reading/turns.h"
#include "reading/aside_upkeep.h"
#include "reading/card_flow.h"
#include "reading/leaving.h"
#include "reading/search_flow.h"
#include "reading/share.h"
#include "orvell_platform/text.h"
#include "reading/panel_turn.h"
#include "reading/park.h"
#include "modes/preview.h"
#include "reading/signals.h"
#include "book/aside.h"
#include "book/settings.h"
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
    if (f.park_pending || f.dirty || f.searching || f.long_work)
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
    else if (f.long_work)
        p.not_quiet = "the book is being counted";
    else if (f.composing)
        p.not_quiet = "the powered-off face is being composed";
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

int lost_lock(Reading& r, const orvell_platform::Error& error) {
    say("lost idle work ownership: " + error.text());
    // The lock only tells the power daemon that this reader is busy; losing
    // it must not lose the reader's place in the book or the sitting.
    save_page(r, nullptr);
    return 1;
}

std::optional<int> one_turn(Reading& r, bool wait) {
    auto& host = r.platform->host();
    const auto turn_began = Clock::now();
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
        // While the book is counted, its contents read or its start ended,
        // the search and that work take the turns in turn: a slice's own
        // steady cost (the next chapter's text made ready for it) is not
        // added to a step's.
        const bool beside_long_work = (r.counting || r.learning || r.ending) && r.view->searching && !r.pending_park;
        const bool search_now = !beside_long_work || !r.search_took_the_turn;
        if (search_now && (r.view->searching || (chapters_known && matches_unplaced(*r.view)))) {
            const SlicePace pace{kSearchSliceMs, chapters_known};
            if (search_turn(*r.book->doc, *r.view, r.chapters, pace)) r.dirty = true;
        }
        r.search_took_the_turn = beside_long_work && search_now;
        // The count goes on a step a turn, after what the user asked for, a
        // jump waiting for it taken once it has come to its target; then
        // the contents, then the start's end, a part a turn. A turn that
        // laid the book out again has had its share: the count's first step
        // waits for the next, after the input that came meanwhile.
        const bool laid_out_now = r.relaying && r.relaying->shown >= turn_began;
        if (!r.search_took_the_turn && !laid_out_now) {
            if (r.counting && !r.pending_park) {
                if (auto ended = count_more(r)) return *ended;
                take_jump_when_counted(r);
            } else if (r.learning && !r.pending_park) {
                if (auto ended = learn_more(r, book::kCountStepMs)) return *ended;
            } else if (r.ending && !r.pending_park) {
                (void)end_some(r);
            }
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
        f.composing = awaiting_off_face(r);
        f.long_work = r.counting || r.learning.has_value() || (r.ending.has_value() && !f.composing);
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
        // The powered-off face's end ends it too: the start's end goes on
        // the moment the face is made.
        open_signals();
        std::array<int, 2> wakes{};
        std::size_t n_wakes = 0;
        if (const int signalled = signal_wake_fd(); signalled >= 0) wakes[n_wakes++] = signalled;
        if (f.composing) wakes[n_wakes++] = off_face_ready(r);
        const std::span<const int> extra(wakes.data(), n_wakes);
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
