/*
 * Takes decoded input events in order and turns them into pointer events, page turns and key
 * actions. A touch is mapped to a window point and handed to the toolkit host; its release is
 * judged to be either a tap or a swipe, and a swipe goes on to the carousel, the book chooser, the
 * settings pages or a module's list. The press origin in the session's loop state ties a release
 * to its press, so presses and releases must come in order. Before an event acts, dispatch does
 * the shared bookkeeping and may drop it.
 */
#include "dispatch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "lines.h"
#include "velmar_ui/services/gesture.h"
#include "velmar_ui/services/touch.h"
#include "machinery/request_socket.h"
#include "machinery/boot_records.h"
#include "publishing.h"
#include "session_state.h"

namespace velmar_launcher::slate_session {

namespace input = orvell_platform_linux::input;
namespace fb = velmar_ui::fb;
using input::Event;
using input::EventKind;

namespace {

// "632.4324" for a coordinate: the shortest text that reads back as the
// same float, with ".0" on a whole number.
std::string number(double v) {
    // Narrowed to float first: the shortest text of the double could run to many more digits. The
    // shortest form of a float fits well within 32 characters, so the result's error code is not
    // looked at.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
    std::string s(buf, r.ptr);
    // 300 comes out as "300" and becomes "300.0"; text with a point or an exponent stays as it is,
    // and the "n" catches "nan" and "inf".
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

std::string position_text(const WindowPoint& p) {
    return "LogicalPosition { x: " + number(p.x) + ", y: " + number(p.y) + " }";
}

bool is_touch(EventKind k) { return k == EventKind::TouchDown || k == EventKind::TouchMove || k == EventKind::TouchUp; }

}  // namespace

WindowPoint map_touch(const TouchRanges& r, const fb::Framebuffer& panel, std::int32_t raw_x, std::int32_t raw_y,
                      double scale) {
    const velmar_ui::touch::Point p = velmar_ui::touch::to_window(
        {r.x_min, r.x_max, r.y_min, r.y_max, r.mirror_x, r.mirror_y}, panel, raw_x, raw_y, scale);
    return {p.x, p.y};
}

// Both ends count: x from 1128 to 1258 is near the controls.
bool near_row_controls(double x) { return std::abs(x - kEdgeX) <= kEdgeReach; }

Swipe decide_swipe(const std::optional<PressOrigin>& origin, int x, int y, bool carousel_idle, bool list_pages) {
    // No origin means the press was at the row controls or none was seen, so the release stays a
    // plain one.
    if (!origin) return {};
    namespace gesture = velmar_ui::gesture;
    const auto d = gesture::swipe(x - origin->x, y - origin->y, gesture::kSwipeTravel);
    if (!d) return {};
    const bool sideways = *d == gesture::Direction::Left || *d == gesture::Direction::Right;
    // The step follows the content, not the finger: moving left or up gives 1, right or down gives
    // -1. A direction whose condition is false falls through to no swipe, and the caller then
    // delivers the release as a tap.
    if (sideways && carousel_idle) return {Swipe::Kind::Carousel, *d == gesture::Direction::Left ? 1 : -1};
    if (!sideways && list_pages) return {Swipe::Kind::List, *d == gesture::Direction::Up ? 1 : -1};
    return {};
}

namespace {

// Floor rather than a cast, so a point just outside the window at -0.5 becomes -1 and not 0.
int whole(double v) { return static_cast<int>(std::floor(v)); }

}  // namespace

TouchStep hand_touch(velmar_ui::toolkit::Host& host, const Event& e, const TouchRanges& ranges,
                     const fb::Framebuffer& panel, double scale, const std::string& page,
                     std::optional<PressOrigin>& origin, const std::function<SwipeConditions()>& at_release) {
    if (!is_touch(e.kind)) return {};
    const WindowPoint p = map_touch(ranges, panel, e.x(), e.y(), scale);
    const QPointF at(p.x, p.y);
    // The finger's own moment: the window's double taps go by it.
    const auto when = e.at_or(std::chrono::steady_clock::now());
    switch (e.kind) {
        case EventKind::TouchDown:
            // The reset matters because a release leaves the origin in place; without it, a press
            // at the controls would be measured from an earlier press.
            if (near_row_controls(p.x))
                origin.reset();
            else
                origin = PressOrigin{whole(p.x), whole(p.y), page};
            host.pointer_move(at, when);
            host.pointer_press(at, Qt::LeftButton, when);
            return {p, {}};
        case EventKind::TouchMove:
            host.pointer_move(at, when);
            return {p, {}};
        default: {
            // Asked before the host gets the release, since the release can run handlers that
            // change the page. With no origin or an empty function both conditions stay false,
            // which rules out a swipe.
            const SwipeConditions now = origin && at_release ? at_release() : SwipeConditions{};
            const Swipe swipe = decide_swipe(origin, whole(p.x), whole(p.y), now.carousel_idle, now.list_pages);
            if (swipe.kind == Swipe::Kind::None)
                host.pointer_release(at, Qt::LeftButton, when);
            else
                host.cancel_press();
            return {p, swipe};
        }
    }
}

std::string event_text(const Event& e, bool positions) {
    const auto at = [&](const char* name) {
        if (!positions) return std::string(name);
        return std::string(name) + " { x: " + std::to_string(e.x()) + ", y: " + std::to_string(e.y()) + " }";
    };
    switch (e.kind) {
        case EventKind::PageBack:
            return std::string("PageUp { long: ") + (e.long_press() ? "true" : "false") + " }";
        case EventKind::PageForward:
            return std::string("PageDown { long: ") + (e.long_press() ? "true" : "false") + " }";
        case EventKind::Home:
            return "Home";
        case EventKind::TouchDown:
            return at("TouchDown");
        case EventKind::TouchMove:
            return at("TouchMove");
        case EventKind::TouchUp:
            return at("TouchUp");
        case EventKind::Pinch:
            return "Pinch { span: " + std::to_string(e.distance()) + " }";
        case EventKind::Power:
            return "Power";
        case EventKind::Screenshot:
            return "Screenshot";
    }
    return "?";
}

namespace {

bool private_now(const Session& s) { return s.win().get_taps_private(); }

// A count of 0 gives the range 0 to 0, keeping std::clamp's bounds in order; with 3 pages, page 3
// is brought back to 2.
int clamp_settings_page(int page, int count) { return std::clamp(page, 0, std::max(count - 1, 0)); }

// The list turn of the pages whose lists the page keys and swipes turn;
// false when this page has none here.
bool turn_list(Session& s, ui::Page page, int step) {
    auto& m = s.features;
    const auto& w = s.win();
    if (page == ui::Page::Library && m.library && m.library->at_root()) {
        m.library->turn_page(step);
        return true;
    }
    if (page == ui::Page::Apps && m.apps) {
        // While the apps are covered nothing turns, yet the step still counts as used, so the
        // caller does not try another kind of turn.
        if (!w.get_apps_covered()) m.apps->turn_page(step);
        return true;
    }
    if (page == ui::Page::GetBooks && m.catalogues) {
        m.catalogues->turn_page(step);
        return true;
    }
    return false;
}

// The paged lists a vertical swipe turns: the settings pages' (power,
// device), the book chooser's, and the lists the page keys turn.
struct ListPaging {
    bool settings = false;
    bool chooser = false;
    bool lists = false;
};
ListPaging list_paging(Session& s) {
    const auto& w = s.win();
    const ui::Page page = w.page();
    ListPaging p;
    p.settings = w.get_settings_paged();
    p.chooser = w.get_chooser_paged();
    // These are the pages turn_list handles, and the two must stay in step. The quiet test applies
    // to swipes alone: turn_list does not make it, so page keys do not depend on it.
    p.lists =
        w.get_page_quiet() && (page == ui::Page::Apps || page == ui::Page::GetBooks ||
                               (page == ui::Page::Library && s.features.library && s.features.library->at_root()));
    return p;
}

void clear_boot_count(Session& s) {
    auto& loop = s.loop;
    if (loop.boot_count_done) return;
    // Set before the attempt, so a failure is logged once and not tried again at every later
    // touch.
    loop.boot_count_done = true;
    if (auto cleared = machinery::clear_boot_count(s.root); !cleared) {
        say_err("slate-session: could not clear the boot counter: " + cleared.error().text());
    } else if (s.boot_count != 0) {
        say_out("session up: a touch arrived, the boot counter was " + std::to_string(s.boot_count) +
                " and is cleared");
    }
}

bool input_held(const Session& s) {
    // A package install replaces what the taps would open: input waits it out.
    const auto& p = s.features.updates;
    return p && p->state().holds_input();
}

TouchRanges ranges_of(const Session& s) {
    return {s.input->x_min, s.input->x_max, s.input->y_min, s.input->y_max, s.mirror_x, s.mirror_y};
}

void touch_down(Session& s, const Event& e) {
    // Read before the press for the same reason as the privacy flag: the press may change the
    // page, and the log and the origin should name the one that was touched.
    const std::string page = page_of(s);
    // Asked before the press reaches the window: the press may open an entry.
    const bool hidden = private_now(s);
    const WindowPoint p =
        hand_touch(s.platform->host(), e, ranges_of(s), s.framebuffer(), s.scale, page, s.loop.press_origin, {}).at;
    const int x = static_cast<int>(std::floor(p.x)), y = static_cast<int>(std::floor(p.y));
    if (hidden) {
        say_out("touch down: on " + page + ", where the log keeps no positions");
    } else {
        say_out("touch down: " + std::to_string(e.x()) + "," + std::to_string(e.y()) + " -> " + position_text(p));
    }
    if (!s.loop.first_press_said) {
        s.loop.first_press_said = true;
        const std::string ms = std::to_string(input::monotonic_ms());
        // On a private page the line gives the page and the time but no coordinates.
        if (hidden) {
            say_out("slate-session: touch: the first press this session dispatched was on screen " + page + " at " +
                    ms + " ms");
        } else {
            say_out("slate-session: touch: the first press this session dispatched was at " + std::to_string(x) + "," +
                    std::to_string(y) + " on screen " + page + " at " + ms + " ms");
        }
    }
    s.loop.pressed = true;
}

void touch_up(Session& s, const Event& e) {
    s.loop.pressed = false;
    // Filled by the function below while hand_touch runs, so the routing further down uses the
    // same answers that allowed the swipe. If it is not asked, no swipe results and the early
    // return is taken.
    ListPaging paging;
    const auto conditions = [&] {
        paging = list_paging(s);
        return SwipeConditions{s.win().get_carousel_idle(), paging.settings || paging.chooser || paging.lists};
    };
    const Swipe swipe = hand_touch(s.platform->host(), e, ranges_of(s), s.framebuffer(), s.scale, page_of(s),
                                   s.loop.press_origin, conditions)
                            .swipe;
    if (swipe.kind == Swipe::Kind::None) return;
    if (swipe.kind == Swipe::Kind::Carousel) {
        s.win().invoke_carousel_swiped(swipe.step);
        return;
    }
    // The chooser goes before the settings pages, and those before the module lists, so one swipe
    // turns one thing.
    if (paging.chooser && s.features.library) {
        s.features.library->turn_chooser(swipe.step);
        return;
    }
    if (paging.settings) {
        turn_settings_page(s.win(), swipe.step);
        return;
    }
    turn_list(s, s.win().page(), swipe.step);
}

void home_key(Session& s) {
    const auto& w = s.win();
    // The lock page ignores the key before anything is closed or forgotten.
    if (w.page() == ui::Page::Lock) return;
    if (s.features.setup) s.features.setup->leave();
    if (s.features.library) s.features.library->close_sheets();
    if (s.features.network) s.features.network->forget_password();
    // Held to the end of the function, so closing the menu and the panel and changing the page all
    // fall within one batch.
    auto batch = w.batch();
    if (s.features.apps) s.features.apps->close_menu_and_details();
    w.set_open_panel({});
    w.set_page(ui::Page::Home);
}

void page_key(Session& s, int step) {
    if (s.page_buttons == orvell_platform::PageButtons::None) return;
    // Below the library's top level (and on every other page) the key is the
    // settings pages' turn.
    if (!turn_list(s, s.win().page(), step)) turn_settings_page(s.win(), step);
}

}  // namespace

void turn_settings_page(const ui::MainWindow& w, int d) {
    if (!w.get_open_panel().isEmpty() || w.get_text_input_active()) return;
    const auto* m = w.model();
    switch (w.page()) {
        case ui::Page::Power:
            if (!w.get_power_open_choice().isEmpty()) return;
            // Two pages, 0 and 1: from 1 a step of 1 gives 2 and stays at 1, and from 0 a step of
            // -1 stays at 0.
            w.set_power_page(m->get_power_page() + d > 0 ? 1 : 0);
            break;
        case ui::Page::Device:
            w.set_device_page(std::clamp(m->get_device_page() + d, 0, 2));
            break;
        case ui::Page::AddApps:
            // This list and the zone list turn through a callback carrying the new page; the other
            // cases set the page property directly.
            w.invoke_add_apps_paged(clamp_settings_page(m->get_add_apps_page() + d, w.get_add_apps_page_count()));
            break;
        case ui::Page::TimeZone:
            w.invoke_time_zone_paged(clamp_settings_page(m->get_time_zone_page() + d, m->get_time_zone_page_count()));
            break;
        case ui::Page::WifiJoin:
            w.set_wifi_join_page(clamp_settings_page(m->get_wifi_join_page() + d, w.get_wifi_join_page_count()));
            break;
        case ui::Page::WifiEdit:
            w.set_wifi_edit_page(clamp_settings_page(m->get_wifi_edit_page() + d, w.get_wifi_edit_page_count()));
            break;
        default:
            break;
    }
}

void dispatch(Session& s, std::span<const Event> events) {
    for (const Event& e : events) {
        // Logged ahead of the checks below, so an event that is then dropped is still reported.
        if (!s.loop.first_event_said) {
            s.loop.first_event_said = true;
            say_out("slate-session: touch: the first event this session decoded was " + event_text(e, !private_now(s)) +
                    " at " + std::to_string(input::monotonic_ms()) + " ms");
        }
        // Comes before the input hold, so a touch during a package install still clears the
        // counter.
        if (is_touch(e.kind)) clear_boot_count(s);
        if (input_held(s)) continue;
        if (s.features.sleep_art) s.features.sleep_art->stop();
        // Drops touches alone; the keys still act while a rescan is due.
        if (is_touch(e.kind) && s.features.books && s.features.books->rescan_due()) continue;
        switch (e.kind) {
            case EventKind::PageBack:
                page_key(s, -1);
                break;
            case EventKind::PageForward:
                page_key(s, 1);
                break;
            case EventKind::Home:
                home_key(s);
                break;
            case EventKind::TouchDown:
                touch_down(s, e);
                break;
            case EventKind::TouchMove:
                hand_touch(s.platform->host(), e, ranges_of(s), s.framebuffer(), s.scale, page_of(s),
                           s.loop.press_origin, {});
                break;
            case EventKind::TouchUp:
                touch_up(s, e);
                break;
            case EventKind::Power:
                // Just raises a request flag; the sleep itself does not happen here.
                s.requests->sleep = true;
                break;
            // No action of their own, though by now they have stopped the sleep picture work like
            // other events.
            case EventKind::Pinch:
            case EventKind::Screenshot:
                break;
        }
    }
    // Set even when every event of the batch was dropped; an empty batch leaves the flag alone.
    if (!events.empty()) s.loop.no_sleep_noticed = true;
}

}  // namespace velmar_launcher::slate_session
