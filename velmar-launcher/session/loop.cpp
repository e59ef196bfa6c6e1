#include "loop.h"

#include <signal.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <tuple>
#include <utility>

#include "dispatch.h"
#include "features/window_hold.h"
#include "lines.h"
#include "machinery/request_socket.h"
#include "machinery/boot_records.h"
#include "modules/preferences.h"
#include "modules/power_states.h"
#include "openings.h"
#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/signal_mask.h"
#include "pin_gate.h"
#include "power_actions.h"
#include "publishing.h"
#include "session_state.h"
#include "window/theme.h"
#include "signals.h"
#include "velmar_launcher/power.h"
#include "velmar_ui/device/hold.h"
#include "velmar_ui/device/sysfs.h"

namespace velmar_launcher::slate_session {

namespace input = orvell_platform_linux::input;
namespace wakelock = orvell_platform_linux::wakelock;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::Status;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kSlowStep = std::chrono::seconds(15);

bool any_power_flag(const Session& s) {
    const auto& r = *s.requests;
    return r.power_off || r.restart || r.sleep;
}

// The device's sleeps: a jump of the time slept since boot means the device
// may have slept since the last turn.
void notice_sleep(Session& s) {
    if (const auto slept = velmar_ui::hold::slept_since_boot_ms()) {
        if (s.loop.slept_ms && *slept >= *s.loop.slept_ms && *slept - *s.loop.slept_ms >= 500)
            s.loop.no_sleep_noticed = false;
        s.loop.slept_ms = slept;
    }
}

// Every feature's part of the turn, in the registry's order. The page keys
// are the window's (only the C++ side writes them, QML asks through the
// root's page functions); the features move them in the turn's copy, written
// in one batch after the last feature.
void poll_features(Session& s) {
    notice_sleep(s);
    const auto& w = s.win();
    mod::Navigation nav = features::navigation(w);
    features::Turn turn(nav);
    turn.pressed = s.loop.pressed;
    turn.power_asked = any_power_flag(s);
    turn.may_have_slept = !s.loop.no_sleep_noticed;
    // The clock, once a minute, not while the device may have slept.
    turn.wall = s.features.preferences->wall();
    if (s.loop.no_sleep_noticed && s.loop.last_minute != turn.wall / 60) {
        s.loop.last_minute = turn.wall / 60;
        turn.new_minute = true;
    }
    s.features.list.poll(turn);
    features::show_navigation(w, features::navigation(w), nav);
}

// The storage page's figures. A start drawn from the kept records knows its
// books' bytes once its scan is done: they are owed until then.
void show_storage(Session& s) {
    if (!s.features.device || !s.features.books) return;
    s.loop.storage_owed = s.features.books->scan_pending();
    if (s.loop.storage_owed) return;
    std::uint64_t bytes = 0;
    for (const auto& book : s.features.books->books) bytes += book.size;
    s.features.device->show_storage(s.features.books->books_folder(), bytes);
}

// The battery, the power page, the session's live mark and the boot
// capture, every 15 seconds.
void slow_step(Session& s) {
    const auto now = Clock::now();
    if (s.loop.last_slow_step && now - *s.loop.last_slow_step < kSlowStep) return;
    s.loop.last_slow_step = now;
    const auto& w = s.win();
    show_storage(s);
    if (s.features.power) s.features.power->poll();

    show_battery(w, velmar_ui::sysfs::power_supply_dir);

    if (!s.loop.session_live_done && s.platform->since_start() >= s.settle) {
        s.loop.session_live_done = true;
        if (auto marked = machinery::mark_session_live(s.root); !marked) {
            say_err("slate-session: could not mark the session live: " + marked.error().text());
        } else {
            say_out("session live: up past " + std::to_string(s.settle.count()) +
                    " s, so the selector has a session to judge the previous boot by");
        }
    }
    if (s.capture && capture_ended(*s.capture)) s.capture.reset();
    // The count of a burst of lines that has ended, written now rather than
    // before whatever line comes next, maybe hours later.
    orvell_platform_linux::log::flush_repeats();
}

void take_input(Session& s) {
    auto events = std::exchange(s.carried_events, {});
    for (auto& e : s.input->poll()) events.push_back(e);
    if (!s.loop.first_raw_said) {
        if (const auto& first = s.input->first_event()) {
            s.loop.first_raw_said = true;
            say_out("slate-session: touch: the first raw record this session read was type " +
                    std::to_string(first->type) + " code " + std::to_string(first->code) + " value " +
                    std::to_string(first->value) + " at " + std::to_string(first->monotonic_ms) + " ms");
        }
    }
    dispatch(s, events);
}

// The books whose covers are asked for: on the library page its visible
// books first, the smallest files first (the quickest to open, so the page
// fills soonest), then the books near Home's position (Books::covers_wanted).
// The list is replaced on every view, so a page turned away from gives way
// to the next one.
std::vector<std::filesystem::path> covers_for_view(const mod::books::Books& books, bool on_library) {
    std::vector<std::filesystem::path> out;
    if (on_library) {
        std::vector<std::pair<std::uint64_t, std::filesystem::path>> shown;
        for (const auto& path : books.page_paths) {
            const auto it = std::ranges::find_if(books.books, [&](const library::Book& b) { return library::compare_paths(b.path, path.native()) == 0; });
            shown.emplace_back(it == books.books.end() ? 0 : it->size, path);
        }
        std::ranges::stable_sort(shown, {}, &std::pair<std::uint64_t, std::filesystem::path>::first);
        for (auto& [size, path] : shown) out.push_back(std::move(path));
    }
    for (auto& path : books.covers_wanted())
        if (std::ranges::none_of(out, [&](const auto& p) { return p.compare(path) == 0; }))
            out.push_back(std::move(path));
    return out;
}

// The Books folder watch and the covers.
void library_upkeep(Session& s) {
    auto& m = s.features;
    const ui::Page page = s.win().page();
    const bool shown = page == ui::Page::Library || page == ui::Page::Home;
    bool rescan = false;
    if (!s.loop.pressed) {
        const auto now = Clock::now();
        if (!s.watch) {
            if (now - s.loop.watch_retry >= kSlowStep) {
                s.loop.watch_retry = now;
                if (auto w = mod::bookwatch::BookWatch::watch(m.books->books_folder())) {
                    s.watch.emplace(std::move(*w));
                    rescan = true;
                }
            }
        } else if (auto changed = s.watch->poll(now); !changed) {
            say_err("slate-session: library watch stopped: " + changed.error().text());
            s.watch.reset();
        } else {
            rescan = *changed;
        }
    }
    if (rescan) {
        m.library->rescan();
        if (shown) s.loop.render.redraw = true;
    }
    if (s.loop.storage_owed) show_storage(s);
    if (m.artwork) {
        // Whenever the library's view changed: a count compared, and only
        // then the list made and handed on.
        const bool on_library = page == ui::Page::Library;
        if (s.loop.covers_shown != m.books->shown || s.loop.covers_on_library != on_library) {
            s.loop.covers_shown = m.books->shown;
            s.loop.covers_on_library = on_library;
            m.artwork->request(covers_for_view(*m.books, on_library));
        }
        // No cover child starts before the first frame is on the glass: the
        // reader it runs would share the start's few cores with it.
        if (!s.loop.pressed && s.loop.first_frame_said && m.artwork->poll()) {
            m.library->show();
            if (shown) s.loop.render.redraw = true;
        }
    }
}

// The keyboard built for the focus as the page in front and the features
// with a text entry report it.
void keyboard_scope(Session& s) {
    features::FocusView focus;
    focus.current_page = page_of(s);
    s.features.list.focus(focus);
    s.features.keyboard->focus_scope(focus);
}

// The marker's notice: shown while the watcher has one, and the wait
// no longer than its next check.
void pen_step(Session& s) {
    if (!s.pen) return;
    const auto view = s.pen->poll(Clock::now());
    s.loop.wake_deadline = view.wait;
    const auto& w = s.win();
    const bool known = view.notice.has_value();
    if (!known && !w.model()->get_pen_known()) return;
    auto batch = w.batch();
    if (known != w.model()->get_pen_known()) w.set_pen_known(known);
    if (view.notice) {
        w.set_pen_battery_percent(view.notice->level);
        w.set_pen_attached(view.notice->charging == mod::pen_notice::Charging::Yes);
    }
}

void follow_orientation(Session& s) {
    if (!s.orientation) return;
    const auto turned = s.orientation->poll(s.win().get_auto_rotate());
    if (!turned) return;
    const auto rotation = velmar_ui::fb::Rotation::quarters(*turned);
    if (rotation == s.loop.rotation) return;
    say_out("slate-session: orientation: Home turns from " + std::string(s.loop.rotation.name()) + " to " +
            std::string(rotation.name()));
    s.loop.rotation = rotation;
    s.framebuffer().set_rotation(rotation);
    // The whole picture is laid down again the new way round.
    s.platform->host().invalidate();
    s.loop.render.glass_lost = true;
    s.loop.render.redraw = true;
}

}  // namespace

std::optional<Status> turn(Session& s) {
    if (auto served = serve_owner(s); !served) return served;
    s.platform->host().process();
    // What the power socket has pending.
    s.loop.power_pending = s.power ? s.power->poll() : machinery::Pending::None;
    poll_features(s);
    slow_step(s);
    take_input(s);
    preferences_changed(s);
    // Away from the library its menu, details sheet, removal question and
    // collection editor are closed.
    if (s.win().page() != ui::Page::Library) s.features.library->close_sheets();
    // The power actions, then the openings.
    for (auto* step : {&power_actions, &openings}) {
        ActionEnd acted = step(s);
        if (acted.kind == ActionEnd::Kind::EndLoop) return std::move(acted.status);
        if (acted.kind == ActionEnd::Kind::EndTurn) {
            s.loop.pressed = false;
            s.loop.again_at_once = true;
            return std::nullopt;
        }
    }
    library_upkeep(s);
    if (s.features.sleep_art) {
        const bool pictures = s.features.preferences && s.features.preferences->prefs.sleep_images;
        (void)s.features.sleep_art->poll(s.root / "sleep", !s.loop.pressed && pictures);
    }
    s.features.terminal->upkeep(s.win().page() == ui::Page::Terminal);
    keyboard_scope(s);
    pen_step(s);
    follow_orientation(s);
    if (!stop_asked() && !velmar_ui::fb::panel_fault_seen()) {
        if (auto rendered = render_and_mark(s); !rendered) return rendered;
    }
    s.replaced_inputs.clear();
    if (s.watch) s.watch->let_go_of_replaced();
    return std::nullopt;
}

WaitPlan plan_wait(Session& s) {
    auto& m = s.features;
    auto& host = s.platform->host();
    WaitPlan plan;
    plan.busy =
        s.loop.pressed || s.features.list.busy() || (m.artwork && m.artwork->is_busy()) || (s.watch && s.watch->due());
    // Covers asked for before the first frame start at the next turn, at once
    // (a turn with the frame still to draw starts none, and waits as busy).
    const bool covers_to_start = s.loop.first_frame_said && !s.loop.pressed && m.artwork && m.artwork->is_busy() &&
                                 !m.artwork->running_cover();
    const auto timer = host.time_to_next_timer();
    plan.timeout_ms = velmar_launcher::loop_wait_ms(
        plan.busy, host.animations_running(), timer ? std::optional<std::chrono::nanoseconds>(*timer) : std::nullopt);
    if (s.owner) {
        const std::int32_t owner = s.owner->timeout_ms();
        if (owner >= 0) plan.timeout_ms = std::min(plan.timeout_ms, owner);
    }
    if (s.power) {
        const int deadline = s.power->deadline_ms();
        if (deadline >= 0) plan.timeout_ms = std::min(plan.timeout_ms, std::max(1, deadline));
    }
    if (s.loop.wake_deadline)
        plan.timeout_ms =
            std::min<int>(plan.timeout_ms, std::max<int>(1, static_cast<int>(s.loop.wake_deadline->count())));
    // The terminal read more than one turn may feed: the rest is already
    // here, and the shell may write nothing more to wake the wait.
    if (const auto* shell = s.features.terminal->terminal().shell(); shell && shell->backlog()) plan.timeout_ms = 0;
    if (covers_to_start) plan.timeout_ms = 0;
    return plan;
}

void wait(Session& s, const WaitPlan& plan) {
    std::vector<std::pair<int, wakelock::Mark>> marks;
    if (s.watch) marks.emplace_back(s.watch->fd(), wakelock::Mark::Plain);
    if (s.power) marks.emplace_back(s.power->fd(), wakelock::Mark::Activity);
    if (s.orientation && s.orientation->fd() >= 0) marks.emplace_back(s.orientation->fd(), wakelock::Mark::Plain);
    if (s.pen && s.pen->fd() >= 0) marks.emplace_back(s.pen->fd(), wakelock::Mark::WakeSource);
    if (const auto* shell = s.features.terminal->terminal().shell(); shell && shell->master_fd() >= 0)
        marks.emplace_back(shell->master_fd(), wakelock::Mark::Activity);
    if (s.owner)
        for (int fd : s.owner->poll_fds())
            if (fd >= 0) marks.emplace_back(fd, wakelock::Mark::Activity);
    marks.emplace_back(s.platform->host().wake_fd(), wakelock::Mark::Plain);
    if (stop_wake_fd() >= 0) marks.emplace_back(stop_wake_fd(), wakelock::Mark::Plain);
    // A stop that something under the session left blocked is taken now.
    orvell_platform_linux::signal_mask::open({SIGINT, SIGTERM});
    (void)s.input->wait_marked(marks, plan.timeout_ms);
    drain_stop_wake();
}

Status run_loop(Session& s, const std::function<void(Session&)>& after_wait) {
    const auto stopped = [&]() -> Status {
        say_out("slate-session: a stop was asked for; quiescing the panel and giving the clock back");
        quiesce(s);
        return {};
    };
    if (stop_asked()) return stopped();
    for (;;) {
        if (auto ended = turn(s)) return *ended;
        if (std::exchange(s.loop.again_at_once, false)) {
            if (stop_asked()) return stopped();
            continue;
        }
        wait(s, plan_wait(s));
        if (after_wait) after_wait(s);
        if (stop_asked()) return stopped();
    }
}

void show_battery(const ui::MainWindow& w, const std::filesystem::path& power_supply) {
    {
        auto batch = w.batch();
        if (auto battery = velmar_ui::sysfs::find_battery(power_supply)) {
            w.set_battery_percent(battery->percent.value_or(-1));
            w.set_battery_report(QString::fromStdString(velmar_ui::sysfs::battery_report(*battery)));
            w.set_battery_status(QString::fromStdString(battery->status.value_or("")));
        } else {
            w.set_battery_percent(-1);
            w.set_battery_report({});
            w.set_battery_status({});
        }
    }
}

}  // namespace velmar_launcher::slate_session
