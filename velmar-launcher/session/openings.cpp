#include "openings.h"

#include <utility>

#include "frame.h"
#include "lines.h"
#include "machinery/child_front.h"
#include "modules/books.h"
#include "modules/power_states.h"
#include "modules/preferences.h"
#include "pin_gate.h"
#include "power_actions.h"
#include "quiet.h"
#include "publishing.h"
#include "session_state.h"
#include "signals.h"
#include "orvell_records/relocation.h"

namespace velmar_launcher::slate_session {

namespace fs = std::filesystem;
using orvell_platform::Result;
using orvell_platform::Status;
using Pending = machinery::Pending;

namespace {

void pointer_exit(Session& s) { s.platform->host().pointer_exit(); }

void redraw(Session& s) { s.loop.render.redraw = true; }

// The setup is left when a child comes to the front.
void leave_setup(Session& s) {
    if (s.features.setup) s.features.setup->leave();
}

// Back to a page after a child, with its notice.
void come_back(Session& s, std::string_view page, std::string_view notice) {
    const auto& w = s.win();
    machinery::PageNotices notices{page_of(s), {}, s.views.library.library_notice};
    machinery::return_home(notices, page, notice);
    // The library's record too, so that its next write keeps the notice.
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
    auto& m = s.features;
    if (m.preferences) {
        mod::preferences::reload(*m.preferences);
        if (m.appearance) m.appearance->show();
        preferences_changed(s);
    }
    m.library->rescan();
}

bool is_power_off_now(Session& s) { return s.power && s.power->poll() == Pending::PowerOff; }

// The notice of a book's opening: none when the reader ended well or was
// stopped by the session, else that it could not open, and why when the
// session would not start a program for it for a reason the user can act
// on (no KOReader for the format, no reader for it at all, an installation
// to recover first); only the log says more of other failures.
std::string book_notice(const Result<machinery::ChildExit>& ended) {
    if (ended) return ended->stopped || (ended->signal == 0 && ended->status == 0) ? "" : kBookFailed;
    const std::string& why = ended.error().message;
    for (std::string_view reason : {machinery::kNoKoreader, machinery::kNoReader, machinery::kPendingInstall})
        if (why == reason) return std::string(kBookFailed) + " " + why + ".";
    return kBookFailed;
}

ActionEnd open_chosen_book(Session& s) {
    auto& r = *s.requests;
    const std::optional<fs::path> wanted = std::exchange(r.open_request, std::nullopt);
    if (!wanted || wanted->empty()) return ActionEnd::go();
    // The book the user tapped, by its path: a book that left the library
    // since (removed, moved) is not opened, and no other book takes its
    // place. Home may still show the kept records of the start, so the
    // library is whole first.
    s.features.library->settle();
    const auto& books = s.features.books->books;
    const auto it = std::ranges::find_if(
        books, [&](const library::Book& b) { return library::compare_paths(b.path, wanted->native()) == 0; });
    if (it == books.end()) return ActionEnd::go();
    const std::string page = page_of(s);
    if (s.no_owner) {
        come_back(s, page, kNoOwnerBooks);
        redraw(s);
        return ActionEnd::go();
    }
    const library::Book book = *it;
    if (book.path.empty()) return ActionEnd::go();

    leave_setup(s);
    if (s.features.artwork) s.features.artwork->stop();
    if (s.features.sleep_art) s.features.sleep_art->stop();
    pointer_exit(s);
    s.loop.pressed = false;
    if (auto shown = show_handover(s, book.path, book.title); !shown) return ActionEnd::end_loop(shown);
    // The reader reads the input itself. The session's is closed only once
    // the "Opening" frame is sent: closing its folder watch waits for the
    // kernel to retire the watch (a grace period, some 10 ms), and nothing
    // reads it meanwhile. So are those a reopening replaced this turn.
    s.input.reset();
    s.replaced_inputs.clear();

    auto args = child_args(s);
    auto ended = machinery::run_book_program(s.root, book.path, page, args);
    if (is_power_off_now(s)) {
        s.loop.power_pending = Pending::PowerOff;
        if (auto reopened = reopen_input(s, kOffWhileReader); !reopened) return ActionEnd::end_loop(reopened);
        return ActionEnd::end_turn();
    }
    say_err("slate-session: reader closed: " +
            (ended ? ended->describe() : "could not start: " + ended.error().text()));
    if (auto reopened = reopen_input(s, kAfterReader); !reopened) return ActionEnd::end_loop(reopened);
    reload_after_child(s);
    come_back(s, page, book_notice(ended));
    s.features.library->rescan(book.path);
    s.loop.last_screen.clear();
    s.platform->host().invalidate();
    s.loop.render.glass_lost = true;
    redraw(s);
    return ActionEnd::go();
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
    const auto& apps = s.features.apps->state().apps;
    if (index < 0 || static_cast<std::size_t>(index) >= apps.size()) return ActionEnd::go();
    const std::string id = apps[static_cast<std::size_t>(index)].id;
    const std::string page = page_of(s);
    const auto& w = s.win();
    if (id == "page:terminal") {
        s.features.terminal->opened_from(page);
        auto batch = w.batch();
        s.features.apps->close_menu_and_details();
        w.set_open_panel({});
        w.set_home_notice({});
        w.set_launching_app_index(-1);
        w.set_page(ui::Page::Terminal);
        say_out("slate-session: opened the Terminal (built in)");
        return ActionEnd::go();
    }
    if (s.no_owner) {
        come_back(s, page, kNoOwnerApps);
        redraw(s);
        return ActionEnd::go();
    }
    come_back(s, page, "");
    leave_setup(s);
    if (s.features.artwork) s.features.artwork->stop();
    if (s.features.sleep_art) s.features.sleep_art->stop();
    pointer_exit(s);
    s.input.reset();
    s.replaced_inputs.clear();
    s.loop.pressed = false;

    auto args = child_args(s);
    auto ended = machinery::open_app(s.root, id, page, args);
    if (is_power_off_now(s)) {
        s.loop.power_pending = Pending::PowerOff;
        if (auto reopened = reopen_input(s, kOffWhileApp); !reopened) return ActionEnd::end_loop(reopened);
        return ActionEnd::end_turn();
    }
    say_err("slate-session: app closed: " + (ended ? ended->describe() : "could not start: " + ended.error().text()));
    // A file manager that moved a book and then asked for it: the move is
    // settled before the request is read.
    if (auto recovered = orvell_records::relocation::recover(s.root / "data"); !recovered)
        say_err("slate-session: book move recovery failed: " + recovered.error().text());
    else if (!recovered->note.empty())
        say_err("slate-session: book move recovery: " + recovered->note);
    Result<std::optional<fs::path>> asked = machinery::take_ask_request(s.root);
    if (auto reopened = reopen_input(s, kAfterApp); !reopened) return ActionEnd::end_loop(reopened);
    reload_after_child(s);
    come_back(s, page, app_notice(ended));

    if (!asked) {
        say_err("slate-session: app file request failed: " + asked.error().text());
        come_back(s, page, kFileGone);
    } else if (*asked) {
        if (const auto found = s.features.books->find(**asked)) {
            r.open_request = fs::path(s.features.books->home_records[*found].path);
        } else {
            come_back(s, page, kNotInLibrary);
        }
    }
    s.loop.last_screen.clear();
    s.platform->host().invalidate();
    s.loop.render.glass_lost = true;
    redraw(s);
    return ActionEnd::go();
}

}  // namespace

ActionEnd openings(Session& s) {
    if (!quiet_for_opening(s)) return ActionEnd::go();
    if (s.requests->open_request) {
        if (auto ended = open_chosen_book(s); ended.kind != ActionEnd::Kind::Go) return ended;
    }
    if (s.requests->app_open_request >= 0) return open_app(s);
    return ActionEnd::go();
}

machinery::RunArgs child_args(Session& s) {
    machinery::RunArgs a;
    a.suspend = [&s](std::optional<std::uint32_t> seconds, bool power_off_after) {
        return sleep_under_face(s, seconds, power_off_after);
    };
    a.requests = s.power ? &*s.power : nullptr;
    a.after_wake = [&s](machinery::PowerRequests&) { return pass_pin_gate(s); };
    a.owner = s.owner.get();
    a.panel_kind = s.profile ? s.profile->panel_kind : orvell_platform::PanelKind::KoboEpdc;
    a.stop_fd = stop_wake_fd();
    return a;
}

}  // namespace velmar_launcher::slate_session
