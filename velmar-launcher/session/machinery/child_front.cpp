/*
 * One child program is run in front of the session and followed until it ends. run_child prepares
 * the signal handlers, the folder watch and the inputs, starts the child and repeats Run::turn
 * until a turn yields an ending. Child and session talk through small files in the run folder,
 * with SIGUSR1 and SIGUSR2 as the session's nudges. Once the child runs, endings pass through
 * Run::end or Run::error_end, which release what the run opened. The handlers share one
 * process-wide wake descriptor, so only one ChildSignals can be served at a time.
 */
#include "machinery/child_front.h"

#include "machinery/stop_flag.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <thread>
#include <vector>

#include "orvell_platform/files.h"
#include "orvell_platform/lifecycle.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/signal_mask.h"
#include "orvell_platform_linux/wakelock.h"
#include "pages/page_keys.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_launcher::machinery {

namespace fs = std::filesystem;
namespace child = orvell_platform_linux::child;
namespace input = orvell_platform_linux::input;
namespace wakelock = orvell_platform_linux::wakelock;
using orvell_platform::Error;
using orvell_platform::Result;
using orvell_platform::Status;
using orvell_platform::UniqueFd;

namespace {

// The wake pair's write end while a child runs, -1 otherwise: the one
// thing the signal handlers touch.
std::atomic<int> wake_cell{-1};

void say(const std::string& line) { orvell_platform_linux::log::say(line); }

bool regular(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ChildExit exit_of(const child::Outcome& o, bool stopped) { return ChildExit{o.status, o.signal, stopped}; }

// A file that is already absent counts as removed; only a real failure is returned.
Status remove_if_there(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    if (ec) return orvell_platform::fail_errno(ec.value(), p.string());
    return {};
}

// Reads until nothing is left, so the descriptor has to be non-blocking or the last read would
// hang. For inotify the chunk must hold at least one whole event with its name, or the read fails;
// 4096 bytes is ample.
void drain_fd(int fd, std::size_t chunk) {
    if (fd < 0) return;
    std::vector<char> buf(chunk);
    while (::read(fd, buf.data(), buf.size()) > 0) {
    }
}

// One run in front: everything the turns share.
struct Run {
    Run(const fs::path& root, RunArgs& args, const std::optional<fs::path>& open_path)
        : root(root), args(args), open_path(open_path) {}
    // These three refer to the caller's objects, which have to outlive the run.
    const fs::path& root;
    RunArgs& args;
    const std::optional<fs::path>& open_path;
    // Members are initialised in declaration order, so the folder has to stand before the three
    // file paths built from it.
    fs::path run = root / "run";
    fs::path panel_file = run / "child-panel";
    fs::path open_file = run / "child-open";
    fs::path ready_file = run / "child-ready";
    std::optional<ChildSignals> signals;
    UniqueFd watch;
    std::optional<input::Input> keys;
    std::optional<input::Input> touch;
    child::Child c;
    // Copied at the start, so that end() can still name the child after it has been reaped.
    pid_t pid = -1;
    // A sleep request still owed to the child; it stays set until the ready file exists and
    // SIGUSR1 has been sent.
    bool ask = false;
    // Whether the last look at the request socket found something pending.
    bool seen = false;

    // Closes what the run opened; the handlers go back last.
    void release() {
        touch.reset();
        keys.reset();
        watch.reset();
        signals.reset();
    }

    // A failure after the spawn: the child never outlives it.
    std::unexpected<Error> error_end(Error e) {
        if (c.running()) {
            // The whole group is killed at once, without the grace stop_child gives, and the wait
            // then reaps the child.
            c.signal_group(SIGKILL);
            (void)c.wait();
        }
        release();
        return std::unexpected<Error>(std::move(e));
    }

    Result<ChildExit> end(Result<ChildExit> how) {
        // A failed stop can leave the child alive, so it takes the path that kills it.
        if (!how) return error_end(how.error());
        // A killed child cannot lift its own sleep hold, so the hold is cleared here under the
        // child's pid.
        const fs::path hold = orvell_platform::LifecyclePaths::from_env().inhibit_file(run);
        if (auto removed = orvell_platform::Inhibitor::clear_stale(hold, static_cast<std::uint32_t>(pid));
            removed && *removed)
            say("slate-session: removed the sleep hold pid " + std::to_string(pid) + " left at " + hold.string());
        release();
        return how;
    }

    Result<ChildExit> stop() { return end(stop_child(c, args.owner, args.now)); }

    // Waits on the run's descriptors until one is readable or a deadline.
    void wait() {
        std::vector<std::pair<int, wakelock::Mark>> marks;
        marks.emplace_back(signals->wake_fd(), wakelock::Mark::Plain);
        marks.emplace_back(watch.get(), wakelock::Mark::Plain);
        if (args.requests) marks.emplace_back(args.requests->fd(), wakelock::Mark::Activity);
        if (touch)
            for (const auto& m : touch->marks()) marks.push_back(m);
        if (args.owner)
            for (int fd : args.owner->poll_fds())
                if (fd >= 0) marks.emplace_back(fd, wakelock::Mark::Activity);
        if (args.stop_fd >= 0) marks.emplace_back(args.stop_fd, wakelock::Mark::Plain);
        int timeout = -1;
        // Keeps the shortest deadline, a negative one meaning none. With 400 from the owner and -1
        // from the requests the wait is 400 ms; with 400 and 250 it is 250; with neither it stays
        // -1 and has no limit.
        const auto nearer = [&](int t) {
            if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
        };
        if (args.owner) nearer(args.owner->timeout_ms());
        if (args.requests) nearer(args.requests->deadline_ms());
        // A stop, or the child's end, that something under the session left
        // blocked is taken now.
        orvell_platform_linux::signal_mask::open({SIGINT, SIGTERM, SIGUSR1, SIGCHLD});
        if (keys)
            (void)keys->wait_marked(marks, timeout);
        else
            (void)wakelock::wait(marks, timeout);
    }

    // The child wrote "sleep". Returns an ending when the run ends here.
    std::optional<Result<ChildExit>> hand_over() {
        std::optional<std::uint32_t> seconds;
        bool power_off_after = false;
        // Only a request from the socket carries a wake time and a power-off choice; a sleep begun
        // with the power key has neither.
        if (args.requests && args.requests->pending()) {
            seconds = args.requests->pending()->request.seconds;
            power_off_after = args.requests->pending()->request.power_off_after;
        }
        // Without a suspend function the result is an error, which takes the same path as a failed
        // sleep: it is logged and the child is still told to go on.
        Result<Woke> woke = args.suspend ? args.suspend(seconds, power_off_after)
                                         : Result<Woke>(std::unexpected(Error::other("No way to suspend here")));
        if (args.owner) args.owner->mark_busy();
        // Only a sleep that happened is "ok" to the one who asked for it.
        const bool slept = woke && woke->slept;
        if (args.requests) args.requests->answer(slept);
        // The request has just been answered. Were this left true, the next poll's None would look
        // like a request that ran out, and the child would be stopped.
        seen = false;
        if (slept && woke->power_off_due && args.requests) {
            auto watching = input::Input::open_watching(input::InputKind::PowerKey);
            if (!watching) return error_end(watching.error());
            // True ends the run here; false lets the wake go on as usual.
            if (args.requests->await_power_off(*watching)) return stop();
        }
        if (!woke) say("slate-session: child suspend failed: " + woke.error().text());
        // Both inputs are closed before after_wake and opened afresh afterwards, so presses queued
        // during the sleep are not read as new ones for the child.
        keys.reset();
        touch.reset();
        if (args.after_wake && args.requests) {
            if (auto passed = args.after_wake(*args.requests); !passed) return error_end(passed.error());
        }
        if (args.owner) touch = open_touch_beside_child();
        if (open_path) {
            // The context has to be in place before the SIGUSR2 below, which sends the child on.
            // After a real sleep the last line is "wake=deep"; after a failed one it is "wake="
            // with nothing behind it. A failed write is only logged.
            const std::string context =
                "open=" + open_path->string() + "\nopen-from=home\nwake=" + (slept ? "deep" : "") + "\n";
            orvell_platform::files::WriteOptions options;
            options.temp_path = run / "child-open.new";
            if (auto put = orvell_platform::files::write_whole(open_file, context, options); !put)
                say("slate-session: could not publish wake context: " + put.error().text());
        } else {
            auto reopened = input::Input::open_buttons();
            // Without the buttons no power or Home press would reach this run, so it ends instead
            // of going on deaf.
            if (!reopened) return error_end(reopened.error());
            keys.emplace(std::move(*reopened));
        }
        ::kill(pid, SIGUSR2);
        return std::nullopt;
    }

    // One turn; an ending when the child is gone.
    std::optional<Result<ChildExit>> turn() {
        if (velmar_ui::fb::panel_fault_seen()) {
            say("slate-session: the panel failed while a child was in front; ending it rather than waiting for the "
                "child to notice");
            return stop();
        }
        if (args.owner) {
            // An owner fault ends the run as a stop: unless stopping fails too, the caller gets a
            // ChildExit with stopped set, not the owner's error.
            if (auto pumped = args.owner->pump(); !pumped) {
                say("slate-session: the display owner faulted: " + pumped.error().text());
                return stop();
            }
        }
        if (args.requests) {
            const Pending pending = args.requests->poll();
            // Nothing pending now that was pending before: the child never
            // answered it, and it ran out.
            if (pending == Pending::None && seen) return stop();
            if (pending == Pending::PowerOff) return stop();
            // A request asks the child once, in the turn it first appears. In the next turn seen
            // is already true, so a Sleep still pending sends no second signal while the child
            // prepares.
            if (pending == Pending::Sleep && !seen) ask = true;
            seen = pending != Pending::None;
        }
        // The wake descriptors are emptied before the child and its files are looked at. Whatever
        // arrives after this leaves them readable, so the wait returns at once; emptying them
        // after the look could swallow news nobody had acted on.
        signals->drain();
        drain_fd(watch.get(), 4096);
        if (auto done = c.pump()) return end(exit_of(*done, false));
        // Buttons are read here only when the run has no open path. Power asks the child to sleep,
        // while Home stops it and drops the rest of the batch.
        if (keys) {
            for (const input::Event& e : keys->poll()) {
                if (e.kind == input::EventKind::Power)
                    ask = true;
                else if (e.kind == input::EventKind::Home)
                    return stop();
            }
        }
        if (touch) {
            bool down = false;
            // The loop goes through the whole batch even after a touch-down is found, and the
            // owner is raised once however many there were.
            for (const input::Event& e : touch->poll()) down = down || e.kind == input::EventKind::TouchDown;
            if (down && args.owner) args.owner->raise();
        }
        // A child that is not up yet is asked in the first turn it is.
        if (ask && regular(ready_file)) {
            ::kill(pid, SIGUSR1);
            ask = false;
        }
        if (auto word = orvell_platform::files::read_whole(panel_file, 4096)) {
            // Removed before it is acted on, or the next turn would read the same word again.
            if (auto removed = remove_if_there(panel_file); !removed) return error_end(removed.error());
            // Surrounding white space is ignored, so "sleep" with a line feed still counts; a
            // different word hands the panel back by ending the child.
            if (orvell_platform::text::trim(*word) != "sleep") return stop();
            if (auto ended = hand_over()) return ended;
        }
        wait();
        // Looked at after the wait, which a stop signal cuts short; run_child makes the same check
        // once before the first turn.
        if (stop_flag().load(std::memory_order_seq_cst)) return stop();
        return std::nullopt;
    }
};

}  // namespace

// With signal 15 and stopped set this gives "stopped by the session (killed by signal 15)"; a
// plain exit with status 0 gives "exited with status 0".
std::string ChildExit::describe() const {
    std::string how =
        signal != 0 ? "killed by signal " + std::to_string(signal) : "exited with status " + std::to_string(status);
    return stopped ? "stopped by the session (" + how + ")" : how;
}

// Runs in signal context, so it does no more than load an atomic and write one byte. A full socket
// loses nothing, since unread bytes already wake the wait. errno is put back because the
// interrupted code may be about to read it.
void wake_on_signal(int) {
    const int saved = errno;
    const int fd = wake_cell.load();
    if (fd >= 0) {
        const char byte = 'x';
        (void)::write(fd, &byte, 1);
    }
    errno = saved;
}

Result<ChildSignals> ChildSignals::install() {
    ChildSignals g;
    int pair[2];
    // Both ends are non-blocking: the handler must never block on its write, and drain() relies on
    // a read that fails once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return orvell_platform::fail_errno(errno);
    g.read_ = pair[0];
    g.write_ = pair[1];
    // Stored before the handlers go in, so that even the first signal finds a descriptor to write
    // to.
    wake_cell.store(g.write_);
    struct sigaction sa {};
    sa.sa_handler = &wake_on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // a wait the signal lands in returns rather than restarts
    if (::sigaction(SIGUSR1, &sa, &g.old_usr1_) != 0) return orvell_platform::fail_errno(errno);
    // installed_ is still false here, so the destructor would not restore SIGUSR1; this branch
    // does it by hand and keeps errno from the call that failed.
    if (::sigaction(SIGCHLD, &sa, &g.old_chld_) != 0) {
        const int e = errno;
        ::sigaction(SIGUSR1, &g.old_usr1_, nullptr);
        return orvell_platform::fail_errno(e);
    }
    g.installed_ = true;
    return g;
}

// The source gives up its descriptors and its installed mark, so its destructor neither restores
// the handlers nor clears the wake cell. The cell stays right, as the descriptor number does not
// change.
ChildSignals::ChildSignals(ChildSignals&& o) noexcept
    : read_(std::exchange(o.read_, -1)),
      write_(std::exchange(o.write_, -1)),
      old_usr1_(o.old_usr1_),
      old_chld_(o.old_chld_),
      installed_(std::exchange(o.installed_, false)) {}

ChildSignals::~ChildSignals() {
    if (installed_) {
        ::sigaction(SIGUSR1, &old_usr1_, nullptr);
        ::sigaction(SIGCHLD, &old_chld_, nullptr);
    }
    // Cleared after the handlers are restored and before the descriptors close, so that no handler
    // writes to a number that may already belong to another file.
    if (write_ >= 0 || read_ >= 0) wake_cell.store(-1);
    if (write_ >= 0) ::close(write_);
    if (read_ >= 0) ::close(read_);
}

void ChildSignals::drain() const { drain_fd(read_, 64); }

// A touchscreen that will not open is no error for the run: the reason is logged and the child
// goes on without touch being read here.
std::optional<input::Input> open_touch_beside_child() {
    auto touch = input::Input::open_touchscreen();
    if (touch) return std::move(*touch);
    say("slate-session: the touch node would not open beside the child (" + touch.error().text() +
        "); the clock is taken inside the drive as it was before");
    return std::nullopt;
}

// Asks the child to end with SIGTERM, gives it kStopGrace, then kills its whole group. A child
// that had already ended is still reported as stopped, because the session had decided to end it.
Result<ChildExit> stop_child(child::Child& c, velmar_ui::display::Server* owner, const SteadyNow& now) {
    if (auto done = c.pump()) return exit_of(*done, true);
    const pid_t pid = c.pid();
    // ESRCH means the process is already gone; the loop below then collects its exit.
    if (::kill(pid, SIGTERM) != 0 && errno != ESRCH) return orvell_platform::fail_errno(errno);
    const auto until = now() + kStopGrace;
    while (now() < until) {
        // The owner is served during the grace too, so a child waiting for its answer can get as
        // far as exiting. A fault is ignored, as the child is ending anyway.
        if (owner) (void)owner->pump();
        if (auto done = c.pump()) return exit_of(*done, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    say("slate-session: app did not exit after SIGTERM; stopping it before returning Home");
    c.signal_group(SIGKILL);
    return exit_of(c.wait(), true);
}

Result<ChildExit> run_child(const fs::path& root, const ChildApp& record, const std::optional<fs::path>& open_path,
                            RunArgs& args) {
    Run r(root, args, open_path);
    // The handlers go in before the child starts, so that an early exit still wakes the first
    // wait.
    auto signals = ChildSignals::install();
    // Until the child is started a failure can simply return: there is nothing to kill, and the
    // members of Run close what was opened, the signals last.
    if (!signals) return std::unexpected(signals.error());
    r.signals.emplace(std::move(*signals));

    r.watch.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!r.watch) return orvell_platform::fail_errno(errno);
    // Both ways a file can appear are watched: written in place and closed, or renamed into the
    // folder. The run folder has to exist already, or the start fails here.
    if (::inotify_add_watch(r.watch.get(), r.run.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0)
        return orvell_platform::fail_errno(errno, r.run.string());
    if (!open_path) {
        auto keys = input::Input::open_buttons();
        if (!keys) return std::unexpected(keys.error());
        r.keys.emplace(std::move(*keys));
    }
    if (args.owner) r.touch = open_touch_beside_child();
    // Files left by an earlier run would be taken for this child's words. An old ready file could
    // bring SIGUSR1 before the child handles it, and that signal's default action ends a process.
    for (const fs::path& stale : {r.panel_file, r.open_file, r.ready_file})
        if (auto removed = remove_if_there(stale); !removed) return std::unexpected(removed.error());

    std::vector<std::string> changes;
    for (const auto& [name, value] : record.variables) changes.push_back(name + "=" + value);
    changes.push_back("VELMAR_PANEL_FILE=" + r.panel_file.string());
    changes.push_back("VELMAR_OPEN_FILE=" + r.open_file.string());
    changes.push_back("VELMAR_APP_READY_FILE=" + r.ready_file.string());
    if (args.owner) changes.push_back("ORVELL_DISPLAY_SOCKET=" + args.owner->socket_path().string());

    child::Command plan;
    plan.argv = {record.program.string()};
    plan.env = child::environment_with(changes);
    plan.input_fd = STDIN_FILENO;
    plan.out = child::Stream::Inherit;
    plan.err = child::Stream::Inherit;
    // A child attached to the session's panel dies with the session; the
    // runner fails the start when the kernel refuses that request.
    plan.die_with_parent = !orvell_platform::has_epdc(args.panel_kind);
    auto started = child::start(plan);
    if (!started) return std::unexpected(started.error());
    r.c = std::move(*started);
    r.pid = r.c.pid();
    // A stop that came during the set-up is taken now, since the first turn would look at the flag
    // only after its wait.
    if (stop_flag().load(std::memory_order_seq_cst)) return r.stop();

    for (;;) {
        if (auto ended = r.turn()) return std::move(*ended);
    }
}

Result<ChildExit> open_app(const fs::path& root, std::string_view name, std::string_view origin_word, RunArgs& args) {
    auto record = ChildApp::prepare(root, name, origin_word);
    if (!record) return std::unexpected(record.error());
    // With no open path the session reads the buttons itself for this run.
    return run_child(root, *record, std::nullopt, args);
}

Result<ChildExit> run_book_program(const fs::path& root, const fs::path& book, std::string_view origin_word,
                                   RunArgs& args) {
    auto launch = book_launch(root, book, origin_word);
    if (!launch) return std::unexpected(launch.error());
    // When the launch carries an open path, the session leaves the buttons unread and writes the
    // wake context after a sleep.
    return run_child(root, launch->record, launch->open_path, args);
}

// Puts the window on the page to return to and returns that page, which may differ from the one
// asked for. The notice goes to one field and the other is cleared, so no old notice stays behind.
std::string return_home(PageNotices& window, std::string_view page_word, std::string_view notice) {
    namespace pages = page_keys;
    std::string page(page_word);
    // A notice can only be left on Home, Library or Apps, so a different page gives way to Home
    // when there is something to say; with an empty notice the page is kept.
    if (!notice.empty() && page != pages::kHome && page != pages::kLibrary && page != pages::kApps) page = pages::kHome;
    if (window.current_page != page) window.current_page = page;
    if (page == pages::kLibrary) {
        window.library_notice = std::string(notice);
        window.home_notice.clear();
    } else {
        // Apps shares this field with Home, as only the library has a notice of its own.
        window.home_notice = std::string(notice);
        window.library_notice.clear();
    }
    return page;
}

}  // namespace velmar_launcher::machinery
