#include "power_actions.h"

#include "wiring/wire.h"

#include <algorithm>
#include <utility>

#include "dispatch.h"
#include "lines.h"
#include "frame.h"
#include "modules/preferences.h"
#include "modules/power_states.h"
#include "modules/sharing.h"
#include "orvell_platform/files.h"
#include "publishing.h"
#include "session_state.h"
#include "wiring/publish.h"
#include "signals.h"
#include "touch.h"
#include "velmar_ui/relocation.h"
#include "machinery/wake_alarm.h"

namespace velmar_launcher::slate_session {

namespace fs = std::filesystem;
namespace input = orvell_platform_linux::input;
namespace rs = velmar_launcher::modules::power_states;
namespace pr = velmar_launcher::machinery;
using orvell_platform::Result;
using orvell_platform::Status;
using Pending = pr::Pending;

namespace {

ActionEnd go() { return {}; }
ActionEnd end_turn() { return {ActionEnd::Kind::EndTurn, {}}; }
ActionEnd end_loop(Status status) { return {ActionEnd::Kind::EndLoop, std::move(status)}; }

void answer(Session& s, bool ok) {
    if (s.power) s.power->answer(ok);
}

// What a restart, a power-off and a sleep stop first.
void stop_three(Session& s) {
    if (s.modules.artwork) s.modules.artwork->stop();
    if (s.modules.sleep_art) s.modules.sleep_art->stop();
    if (s.modules.cloud) modules::cloud::stop(*s.modules.cloud);
}

// Catalogue fetches and package jobs give way to a power action or an
// opening that is waiting for them. An install that holds the input (its
// files half moved) is left to finish.
void ask_jobs_to_cancel(Session& s) {
    auto& m = s.modules;
    if (m.catalogues && m.catalogues->helper_running()) m.catalogues->cancel_helper();
    if (m.packages && m.packages->job_in_flight() && !m.packages->holds_input()) m.packages->cancel->store(true);
}

void pointer_exit(Session& s) { s.platform->host().pointer_exit(); }

void redraw(Session& s) { s.loop.render.redraw = true; }

// The setup is left when a child comes to the front.
void leave_setup(Session& s) { mod::setup::leave(s.win()); }

// Back to a page after a child, with its notice.
void come_back(Session& s, std::string_view page, std::string_view notice) {
    const auto& w = s.win();
    machinery::PageNotices notices{page_of(s), w.get_home_notice().toStdString(), w.get_library_notice().toStdString()};
    machinery::return_home(notices, page, notice);
    // The records too, so that the next publish of Home or the library
    // keeps the notice.
    s.views.home.home_notice = notices.home_notice;
    s.views.library.library_notice = notices.library_notice;
    auto batch = w.batch();
    w.set_current_page(QString::fromStdString(notices.current_page));
    w.set_home_notice(QString::fromStdString(notices.home_notice));
    w.set_library_notice(QString::fromStdString(notices.library_notice));
}

// What the child may have changed: Home's preferences (read again and
// shown at once: the theme, the choices, the library's view) and the
// library.
void reload_after_child(Session& s) {
    auto& m = s.modules;
    if (m.preferences) {
        mod::preferences::reload(*m.preferences);
        mod::preferences::publish(s.win(), *m.preferences);
        preferences_changed(s);
    }
    m.books->poll({s.views.library, s.views.home});
    publish_books(s);
}

bool is_power_off_now(Session& s) { return s.power && s.power->poll() == Pending::PowerOff; }

ActionEnd sleep(Session& s, Pending pending) {
    std::optional<std::uint32_t> seconds;
    bool power_off_after = false;
    if (pending == Pending::Sleep && s.power && s.power->pending()) {
        seconds = s.power->pending()->request.seconds;
        power_off_after = s.power->pending()->request.power_off_after;
    }
    stop_three(s);
    s.win().set_open_panel({});
    pointer_exit(s);
    s.input.reset();
    s.loop.pressed = false;

    auto woke = rs::suspend(*s.panel, s.root, seconds, power_off_after, s.profile);
    if (s.owner) s.owner->mark_busy();
    // Only a sleep that happened is "ok" to the one who asked: a Paper Pure
    // on its cable, or a retry the key cancelled, never slept.
    answer(s, woke && woke->slept);
    if (auto reopened = reopen_input(s, kAfterSuspend); !reopened) return end_loop(reopened);

    if (woke && woke->slept && woke->power_off_due && s.power && s.power->await_power_off(*s.input)) {
        // The power-off follows on the next turn, without the PIN gate.
        s.loop.power_pending = Pending::PowerOff;
        return end_turn();
    }
    if (!woke) say_err("suspend failed: " + woke.error().text());
    if (auto passed = pass_pin_gate(s); !passed) return end_loop(passed);
    if (auto reopened = reopen_input(s, kAfterGateOnResume); !reopened) return end_loop(reopened);
    s.loop.last_screen.clear();
    s.platform->host().invalidate();
    redraw(s);
    return go();
}

ActionEnd open_book(Session& s) {
    auto& r = *s.requests;
    const std::optional<fs::path> wanted = std::exchange(r.open_request, std::nullopt);
    if (!wanted || wanted->empty()) return go();
    // The book the user tapped, by its path: a book that left the library
    // since (removed, moved) is not opened, and no other book takes its
    // place.
    const auto& books = s.modules.books->books;
    const auto it = std::ranges::find_if(books, [&](const library::Book& b) { return b.path.compare(*wanted) == 0; });
    if (it == books.end()) return go();
    const std::string page = page_of(s);
    if (s.no_owner) {
        come_back(s, page, kNoOwnerBooks);
        redraw(s);
        return go();
    }
    const library::Book book = *it;
    if (book.path.empty()) return go();

    leave_setup(s);
    if (s.modules.artwork) s.modules.artwork->stop();
    if (s.modules.sleep_art) s.modules.sleep_art->stop();
    pointer_exit(s);
    s.input.reset();
    s.loop.pressed = false;
    if (auto shown = show_handover(s, book.path, book.title); !shown) return end_loop(shown);

    auto args = child_args(s);
    auto ended = machinery::open_book(s.root, book.path, page, args);
    if (is_power_off_now(s)) {
        s.loop.power_pending = Pending::PowerOff;
        if (auto reopened = reopen_input(s, kOffWhileReader); !reopened) return end_loop(reopened);
        return end_turn();
    }
    say_err("reader closed: " + (ended ? ended->describe() : "could not start: " + ended.error().text()));
    if (auto reopened = reopen_input(s, kAfterReader); !reopened) return end_loop(reopened);
    reload_after_child(s);
    const bool failed = !ended || (!ended->stopped && (ended->signal != 0 || ended->status != 0));
    come_back(s, page, failed ? kBookFailed : "");
    s.modules.books->select_path(book.path);
    s.modules.books->poll({s.views.library, s.views.home});
    publish_books(s);
    s.loop.last_screen.clear();
    s.platform->host().invalidate();
    redraw(s);
    return go();
}

std::string app_notice(const Result<machinery::ChildExit>& ended) {
    if (!ended) return kAppFailed;
    if (ended->stopped || (ended->signal == 0 && ended->status == 0)) return {};
    if (ended->signal != 0) return kAppStopped;
    if (ended->status == 2) return kNoBookYet;
    return kAppStopped;
}

ActionEnd open_app(Session& s) {
    auto& r = *s.requests;
    const std::int64_t index = std::exchange(r.app_open_request, -1);
    const auto& apps = s.modules.apps->apps;
    if (index < 0 || static_cast<std::size_t>(index) >= apps.size()) return go();
    const std::string id = apps[static_cast<std::size_t>(index)].id;
    const std::string page = page_of(s);
    const auto& w = s.win();
    if (id == "page:terminal") {
        s.loop.terminal_return_page = page;
        auto batch = w.batch();
        w.set_menu_key({});
        w.set_app_details_id({});
        w.set_open_panel({});
        w.set_home_notice({});
        w.set_launching_app_index(-1);
        w.set_current_page(QStringLiteral("terminal"));
        say_out("slate-session: opened the Terminal (built in)");
        return go();
    }
    if (s.no_owner) {
        come_back(s, page, kNoOwnerApps);
        redraw(s);
        return go();
    }
    come_back(s, page, "");
    leave_setup(s);
    if (s.modules.artwork) s.modules.artwork->stop();
    if (s.modules.sleep_art) s.modules.sleep_art->stop();
    pointer_exit(s);
    s.input.reset();
    s.loop.pressed = false;

    auto args = child_args(s);
    auto ended = machinery::open_app(s.root, id, page, args);
    if (is_power_off_now(s)) {
        s.loop.power_pending = Pending::PowerOff;
        if (auto reopened = reopen_input(s, kOffWhileApp); !reopened) return end_loop(reopened);
        return end_turn();
    }
    say_err("app closed: " + (ended ? ended->describe() : "could not start: " + ended.error().text()));
    // A file manager that moved a book and then asked for it: the move is
    // settled before the request is read.
    Result<std::optional<fs::path>> asked = std::optional<fs::path>();
    if (auto recovered = velmar_ui::relocation::recover(s.root / "data"); !recovered)
        asked = std::unexpected(recovered.error());
    else
        asked = machinery::take_ask_request(s.root);
    if (auto reopened = reopen_input(s, kAfterApp); !reopened) return end_loop(reopened);
    reload_after_child(s);
    come_back(s, page, app_notice(ended));

    if (!asked) {
        say_err("app file request failed: " + asked.error().text());
        come_back(s, page, kFileGone);
    } else if (*asked) {
        if (const auto found = s.modules.books->find(**asked)) {
            r.open_request = fs::path(s.modules.books->home_records[*found].path);
        } else {
            come_back(s, page, kNotInLibrary);
        }
    }
    s.loop.last_screen.clear();
    s.platform->host().invalidate();
    redraw(s);
    return go();
}

// The gate's view of the session.
class SessionGate final : public modules::pin::GateHost {
public:
    explicit SessionGate(Session& s) : s_(s) {}

    modules::Navigation navigation() override {
        return {page_of(s_), s_.win().get_open_panel().toStdString()};
    }
    void publish(const modules::pin::PinView& view, const modules::Navigation& nav) override {
        const auto& w = s_.win();
        ui::publish(w, view);
        s_.views.nav = nav;
        ui::publish(w, nav);
    }
    Status process() override {
        if (auto served = serve_owner(s_); !served) return served;
        s_.platform->host().process();
        return {};
    }
    void redraw(bool full) override {
        if (full) s_.platform->host().invalidate();
        s_.loop.render.redraw = true;
    }
    Status draw() override { return render_and_mark(s_); }
    Result<input::Input> open_input() override {
        auto in = s_.open_input ? s_.open_input(kForGate) : reopen_touch(kForGate);
        // The board's own mirroring: at start-up the gate comes before the
        // loop's dispatch facts are set.
        if (in)
            ranges_ = {in->x_min, in->x_max, in->y_min, in->y_max, orvell_platform::touch_mirror_x_of(s_.profile),
                       orvell_platform::touch_mirror_y_of(s_.profile)};
        return in;
    }
    void touch(const input::Event& e) override {
        const WindowPoint p = map_touch(ranges_, s_.framebuffer(), e.x(), e.y(), s_.scale);
        auto& host = s_.platform->host();
        const QPointF at(p.x, p.y);
        if (e.kind == input::EventKind::TouchDown) {
            host.pointer_move(at);
            host.pointer_press(at);
        } else if (e.kind == input::EventKind::TouchMove) {
            host.pointer_move(at);
        } else {
            host.pointer_release(at);
        }
    }
    void pointer_exit() override { s_.platform->host().pointer_exit(); }
    Result<machinery::Woke> suspend(std::optional<std::uint32_t> seconds, bool power_off_after) override {
        auto woke = rs::suspend(*s_.panel, s_.root, seconds, power_off_after, s_.profile);
        if (s_.owner) s_.owner->mark_busy();
        return woke;
    }
    Status power_off() override { return rs::power_off(*s_.panel, s_.root, s_.profile); }
    Status stop_sharing() override { return modules::sharing::stop_all(s_.root); }
    bool stop_asked() override { return slate_session::stop_asked(); }
    std::vector<int> extra_fds() override {
        std::vector<int> fds;
        if (stop_wake_fd() >= 0) fds.push_back(stop_wake_fd());
        if (s_.owner)
            for (int fd : s_.owner->poll_fds())
                if (fd >= 0) fds.push_back(fd);
        return fds;
    }
    int wait_ms(int longest) override {
        if (!s_.owner) return longest;
        const std::int32_t owner = s_.owner->timeout_ms();
        return owner >= 0 ? std::min<int>(longest, owner) : longest;
    }

private:
    Session& s_;
    TouchRanges ranges_;
};

}  // namespace

bool quiet_for_opening(const Session& s) {
    const auto& m = s.modules;
    if (m.packages && m.packages->job_in_flight()) return false;
    if (m.catalogues && m.catalogues->helper_running()) return false;
    if (m.sharing && (m.sharing->share_job || m.sharing->calibre_job)) return false;
    if (m.usb_share && m.usb_share->running()) return false;
    if (m.sync && m.sync->job) return false;
    return true;
}

bool quiet_for_power(const Session& s) {
    if (!quiet_for_opening(s)) return false;
    // The clock job holds a sleep or a power-off back (a date half set),
    // not an opening.
    if (s.modules.preferences && mod::preferences::set_time_running(*s.modules.preferences)) return false;
    return !(s.modules.weather && s.modules.weather->running());
}

Status reopen_input(Session& s, std::string_view moment) {
    s.input.reset();
    auto in = s.open_input ? s.open_input(moment) : reopen_touch(moment);
    if (!in) return std::unexpected(in.error());
    s.input.emplace(std::move(*in));
    return {};
}

ActionEnd power_actions(Session& s) {
    auto& r = *s.requests;
    const Pending pending = s.loop.power_pending;
    const bool wanted = pending != Pending::None || r.power_off || r.restart || r.sleep || r.open_request ||
                        r.app_open_request >= 0;
    if (!wanted) return go();
    ask_jobs_to_cancel(s);
    if (!(pending != Pending::None || r.power_off || r.restart || r.sleep) || !quiet_for_power(s)) return go();

    if (std::exchange(r.restart, false)) {
        stop_three(s);
        const bool stock = std::exchange(r.stock_next_boot, false);
        Status done = stock ? mod::device::set_next_boot(s.root) : Status{};
        if (done) done = rs::reboot(*s.panel, s.root, s.profile);
        if (done) {
            answer(s, true);
            return end_loop({});
        }
        if (stock) mod::device::clear_next_boot(s.root);
        answer(s, false);
        // The face and the parked panel were for a restart that is not
        // coming: the session needs its panel back.
        if (auto back = rs::resume_panel(*s.panel); !back)
            say_err("slate-session: the panel would not come back after a refused restart: " + back.error().text());
        mod::setup::restart_failed(s.win(), done.error().text());
        s.platform->host().invalidate();
        redraw(s);
        return go();
    }
    if (pending == Pending::PowerOff || std::exchange(r.power_off, false)) {
        r.power_off = false;
        stop_three(s);
        if (auto off = rs::power_off(*s.panel, s.root, s.profile); off) {
            answer(s, true);
            return end_loop({});
        } else {
            answer(s, false);
            s.loop.power_pending = Pending::None;
            if (auto back = rs::resume_panel(*s.panel); !back)
                say_err("slate-session: the panel would not come back after a refused power-off: " +
                        back.error().text());
            mod::setup::power_off_failed(s.win(), off.error().text());
            s.platform->host().invalidate();
            redraw(s);
            return go();
        }
    }
    if (pending == Pending::Sleep || std::exchange(r.sleep, false)) {
        r.sleep = false;
        s.loop.power_pending = Pending::None;
        return sleep(s, pending);
    }
    return go();
}

ActionEnd openings(Session& s) {
    if (!quiet_for_opening(s)) return go();
    if (s.requests->open_request) {
        if (auto ended = open_book(s); ended.kind != ActionEnd::Kind::Go) return ended;
    }
    if (s.requests->app_open_request >= 0) return open_app(s);
    return go();
}

Status pass_pin_gate(Session& s) {
    if (!s.modules.pin) return {};
    if (!s.power) return orvell_platform::fail(orvell_platform::ErrorKind::Other, "the PIN gate has no power socket");
    SessionGate host(s);
    return modules::pin::gate(*s.modules.pin, host, *s.power);
}

machinery::RunArgs child_args(Session& s) {
    machinery::RunArgs a;
    a.suspend = [&s](std::optional<std::uint32_t> seconds, bool power_off_after) {
        auto woke = rs::suspend(*s.panel, s.root, seconds, power_off_after, s.profile);
        if (s.owner) s.owner->mark_busy();
        return woke;
    };
    a.requests = s.power ? &*s.power : nullptr;
    a.after_wake = [&s](pr::PowerRequests&) { return pass_pin_gate(s); };
    a.owner = s.owner.get();
    a.panel_kind = s.profile ? static_cast<std::uint8_t>(s.profile->panel_kind) : 0;
    a.stop_fd = stop_wake_fd();
    return a;
}

void wire_pin(Session& s) {
    s.modules.pin = modules::pin::wire(s.root);
    const auto& w = s.win();
    ui::publish(w, s.modules.pin->view);
    std::weak_ptr<modules::pin::PinPage> cell = s.modules.pin;
    const auto weak = w.as_weak();
    // Each callback runs one page operation and shows its result; a page
    // change lands in the window with it.
    const auto with = [cell, weak](auto&& step) {
        auto page = cell.lock();
        auto win = weak.upgrade();
        if (!page || !win) return;
        modules::Navigation nav{win->get_current_page().toStdString(), win->get_open_panel().toStdString()};
        step(*page, nav);
        ui::publish(*win, page->view);
        ui::publish(*win, nav);
    };
    w.on_pin_digit([with](int digit) {
        with([digit](modules::pin::PinPage& p, modules::Navigation& nav) {
            modules::pin::digit_pressed(p, digit, nav);
        });
    });
    w.on_pin_backspace([with] {
        with([](modules::pin::PinPage& p, modules::Navigation&) { modules::pin::delete_pressed(p); });
    });
    w.on_pin_cancelled([with] {
        with([](modules::pin::PinPage& p, modules::Navigation& nav) { modules::pin::cancelled(p, nav); });
    });
    w.on_pin_switch_toggled([with] {
        with([](modules::pin::PinPage& p, modules::Navigation& nav) {
            modules::pin::switch_toggled(p, nav);
        });
    });
}

}  // namespace velmar_launcher::slate_session
