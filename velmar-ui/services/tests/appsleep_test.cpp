#include "velmar_ui/services/appsleep.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <thread>

#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/display_test_owner.h"
#include "orvell_testing/must.h"

namespace app = velmar_ui::appsleep;
namespace fb = velmar_ui::fb;
namespace input = orvell_platform_linux::input;
namespace fs = std::filesystem;
using orvell_testing::have;
using orvell_testing::ScopedEnv;
using orvell_testing::slurp;
using orvell_testing::spill;
using orvell_testing::TempDir;
using namespace std::chrono_literals;

namespace {

// The toolkit as the shell sees it.
struct FakeWindow {
    int processed = 0;
    std::optional<std::chrono::milliseconds> next_timer;
    bool animating = false;
    std::vector<velmar_ui::frame::FrameView> attached;

    bool process() {
        ++processed;
        return false;
    }
    std::optional<std::chrono::milliseconds> time_to_next_timer() const { return next_timer; }
    bool animations_running() const { return animating; }
    std::optional<int> wait_bound_ms() const {
        if (next_timer) return static_cast<int>(next_timer->count());
        if (animating) return 16;
        return std::nullopt;
    }
    int wake_fd() const { return -1; }
    orvell_platform::Status attach_frame(const velmar_ui::frame::FrameView& f) {
        attached.push_back(f);
        return {};
    }
};

fb::Layout panel_layout() { return fb::Layout{1404, 1872, 16, 1404 * 2, fb::Rotation::None}; }

// The panel as the tests give it: memory that records its updates.
struct Panels {
    int opened = 0;
    bool fail = false;
    app::PanelOpener opener() {
        return [this](const fs::path&) -> orvell_platform::Result<fb::Framebuffer> {
            if (fail) return orvell_platform::fail(orvell_platform::ErrorKind::NotFound, "no panel here");
            ++opened;
            return fb::Framebuffer::over_memory(panel_layout());
        };
    }
};

// Everything a shell test needs: hand-over files in a scratch folder.
struct Fixture {
    TempDir dir;
    ScopedEnv panel{"VELMAR_PANEL_FILE", (dir.path / "run" / "child-panel").c_str()};
    ScopedEnv ready{"VELMAR_APP_READY_FILE", (dir.path / "ready").c_str()};
    ScopedEnv lock{"ORVELL_IDLE_WORK_LOCK", nullptr};
    Panels panels;
    input::Input in = input::Input::detached(input::InputKind::Basic, nullptr);
    input::Inhibit inhibit;
    std::atomic<bool> stop{false};

    Fixture() {
        app::SLEEP_ASKED = false;
        app::WAKE_ASKED = false;
    }
    fs::path panel_file() const { return dir.path / "run" / "child-panel"; }
    app::AppSleep open() {
        return orvell_testing::must(app::AppSleep::open_with("/dev/fb0", panels.opener()), "the shell opens");
    }
};

// Acts from another thread once the shell has handed the panel over
// ("sleep" in the panel file): a wake or a stop asked before that is one the
// sleep's start forgets, and no pause promises that it has come.
std::thread once_asleep(const Fixture& f, std::function<void()> what) {
    return std::thread([path = f.panel_file(), what = std::move(what)] {
        EXPECT_TRUE(orvell_testing::wait_for_file(path, "sleep\n")) << "the panel was never handed over";
        what();
    });
}

bool socket_empty(int fd) {
    char c;
    return ::read(fd, &c, 1) < 0 && errno == EAGAIN;
}

// Whether a byte waits, without taking it.
bool holds_a_byte(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace

TEST(AppSleepShell, OpensPublishesAndWithdrawsItsSocket) {
    Fixture f;
    {
        auto shell = f.open();
        EXPECT_EQ(slurp(f.dir.path / "ready"), "ready\n");
        EXPECT_GE(app::WAKE_SOCKET.load(), 0);
        EXPECT_TRUE(shell.awake());
        EXPECT_EQ(shell.panel().xres(), 1404u);
        EXPECT_EQ(shell.panel_file(), f.panel_file());
        EXPECT_EQ(shell.fb_path(), fs::path("/dev/fb0"));
    }
    EXPECT_EQ(app::WAKE_SOCKET.load(), -1);

    // A panel that cannot be opened fails the start, and nothing is left
    // published.
    fs::remove(f.dir.path / "ready");
    f.panels.fail = true;
    auto failed = app::AppSleep::open_with("/dev/fb0", f.panels.opener());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().text(), "no panel here");
    EXPECT_EQ(app::WAKE_SOCKET.load(), -1);
    EXPECT_FALSE(fs::exists(f.dir.path / "ready"));

    // A ready file that cannot be written fails it too.
    f.panels.fail = false;
    ScopedEnv bad_ready("VELMAR_APP_READY_FILE", (f.dir.path / "missing" / "ready").c_str());
    EXPECT_FALSE(app::AppSleep::open_with("/dev/fb0", f.panels.opener()).has_value());
    EXPECT_EQ(app::WAKE_SOCKET.load(), -1);
}

TEST(AppSleepShell, IdleWorkLockThatIsNotOursStopsTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
    Fixture f;
    const auto lock = f.dir.path / "idle.work";
    spill(lock, "");
    ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
    ScopedEnv env("ORVELL_IDLE_WORK_LOCK", lock.c_str());
    auto shell = app::AppSleep::open_with("/dev/fb0", f.panels.opener());
    ASSERT_FALSE(shell.has_value());
    EXPECT_EQ(shell.error().kind, orvell_platform::ErrorKind::PermissionDenied);
    EXPECT_EQ(shell.error().text(), "cannot take part in the idle work lock: invalid idle work lock");
    EXPECT_EQ(f.panels.opened, 0);
    EXPECT_FALSE(fs::exists(f.dir.path / "ready"));
}

TEST(AppSleepWait, EndsOnTheWakeSocketAndTheToolkitsTimer) {
    Fixture f;
    auto shell = f.open();
    FakeWindow window;
    shell.request_sleep();
    ASSERT_TRUE(shell.wait(f.in, {}, -1, true, window).has_value());
    EXPECT_EQ(window.processed, 1);
    EXPECT_TRUE(app::SLEEP_ASKED.load());

    // Nothing to read, no time-out: the toolkit's next timer ends the wait.
    char c;
    while (::read(shell.wake_read(), &c, 1) > 0) {
    }
    window.next_timer = 20ms;
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(shell.wait(f.in, {}, -1, true, window).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // a guard only: without the timer it waits for good
    EXPECT_EQ(window.processed, 2);
}

TEST(AppSleepWait, GivesUpTheIdleWorkLockOnlyWhenNothingIsDue) {
    Fixture f;
    const auto lock = f.dir.path / "idle.work";
    ScopedEnv env("ORVELL_IDLE_WORK_LOCK", lock.c_str());
    auto shell = f.open();
    ASSERT_TRUE(fs::exists(lock));

    // Another holder (a separate open of the file, as the power daemon's)
    // tries the exclusive lock while the shell waits.
    auto daemon_could_lock = [&](FakeWindow window, bool may_idle) {
        int pipe_fds[2];
        EXPECT_EQ(::pipe(pipe_fds), 0);
        std::atomic<bool> got{false};
        // Tried while the shell waits in the kernel, not before.
        auto t = std::thread([&, waiter = ::gettid()] {
            EXPECT_TRUE(orvell_testing::waits_in_poll(waiter));
            orvell_platform::UniqueFd other(::open(lock.c_str(), O_RDWR | O_CLOEXEC));
            if (::flock(other.get(), LOCK_EX | LOCK_NB) == 0) {
                got = true;
                ::flock(other.get(), LOCK_UN);
            }
            [[maybe_unused]] auto n = ::write(pipe_fds[1], "!", 1);
        });
        const int extra[] = {pipe_fds[0]};
        EXPECT_TRUE(shell.wait(f.in, extra, 5000, may_idle, window).has_value());
        t.join();
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        return got.load();
    };
    EXPECT_TRUE(daemon_could_lock(FakeWindow{}, true));
    EXPECT_FALSE(daemon_could_lock(FakeWindow{}, false));
    FakeWindow animating;
    animating.animating = true;
    EXPECT_FALSE(daemon_could_lock(animating, true));
    FakeWindow timer;
    timer.next_timer = 3s;
    EXPECT_FALSE(daemon_could_lock(timer, true));

    // After the wait the shell holds its share again.
    orvell_platform::UniqueFd other(::open(lock.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_NE(::flock(other.get(), LOCK_EX | LOCK_NB), 0);
}

// Something under the app (the testbed's preload) can leave the stop signal
// blocked in every thread; the wait takes it all the same.
TEST(AppSleepWait, AStopHeldByTheThreadsMaskEndsTheWait) {
    Fixture f;
    auto shell = f.open();
    ASSERT_TRUE(app::install_stop_handlers().has_value());
    app::STOP_ASKED = false;
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &stop, &before), 0);
    ::raise(SIGTERM);
    ASSERT_FALSE(app::STOP_ASKED.load()) << "held by the mask until the wait";
    FakeWindow window;
    // The time-out is a guard only: held for good, the stop is never seen.
    ASSERT_TRUE(shell.wait(f.in, {}, 120'000, false, window).has_value());
    EXPECT_TRUE(app::STOP_ASKED.load());
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    app::STOP_ASKED = false;
}

TEST(AppSleepHandover, SleepsSavesAndResumes) {
    Fixture f;
    auto shell = f.open();
    shell.panel_mut().set_rotation(fb::Rotation::Cw90);
    EXPECT_EQ(app::sleep_handover(shell, f.stop, f.in, f.inhibit, {}).value(), app::SleepOutcome::Stayed);

    // Two requests before the loop's wait: it ends at once and takes both
    // bytes, and one hand-over follows.
    ::raise(SIGUSR1);
    ::raise(SIGUSR1);
    FakeWindow window;
    ASSERT_TRUE(shell.wait(f.in, {}, -1, false, window).has_value());
    int saves = 0;
    auto save = [&] {
        ++saves;
        EXPECT_FALSE(fs::exists(f.panel_file())) << "the save step runs before the panel goes back";
        EXPECT_TRUE(shell.awake());
    };
    std::atomic<bool> woken{false};
    auto waker = once_asleep(f, [&] {
        EXPECT_TRUE(socket_empty(shell.wake_read())) << "both bytes were drained";
        woken = true;
        ::kill(::getpid(), SIGUSR2);
    });
    auto outcome = app::sleep_handover(shell, f.stop, f.in, f.inhibit, save);
    waker.join();
    ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
    EXPECT_EQ(*outcome, app::SleepOutcome::Resumed);
    EXPECT_TRUE(woken.load());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(f.panels.opened, 2);
    EXPECT_TRUE(shell.awake());
    EXPECT_EQ(shell.panel().rotation(), fb::Rotation::Cw90);
    EXPECT_TRUE(shell.redraw);
    const auto now = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.inhibit.accepts(now)) << "touches right after the wake are refused";
    EXPECT_TRUE(f.inhibit.accepts(now + 800ms));
    EXPECT_EQ(app::sleep_handover(shell, f.stop, f.in, f.inhibit, save).value(), app::SleepOutcome::Stayed);
    EXPECT_EQ(saves, 1);
    ASSERT_TRUE(holds_a_byte(shell.wake_read())) << "the wake's byte ends the next wait";
    ASSERT_TRUE(shell.wait(f.in, {}, -1, false, window).has_value());
    EXPECT_TRUE(socket_empty(shell.wake_read()));
}

// The loop looks at the stop flag, then hands over, then waits. A stop that
// comes between the look and the wait must still end the wait: its byte is
// left in the socket by everything but the wait itself.
TEST(AppSleepHandover, AStopBeforeTheHandOverStillEndsTheNextWait) {
    for (bool sleep_asked : {false, true}) {
        Fixture f;
        auto shell = f.open();
        ASSERT_TRUE(app::install_stop_handlers().has_value());
        app::STOP_ASKED = false;
        FakeWindow window;
        if (sleep_asked) {
            // The request's own byte goes with the wait before the turn.
            shell.request_sleep();
            ASSERT_TRUE(shell.wait(f.in, {}, -1, false, window).has_value());
        }
        ::raise(SIGTERM);
        ASSERT_TRUE(app::STOP_ASKED.load());
        auto outcome = app::sleep_handover(shell, app::STOP_ASKED, f.in, f.inhibit, {});
        ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
        EXPECT_EQ(*outcome, sleep_asked ? app::SleepOutcome::Stop : app::SleepOutcome::Stayed);
        ASSERT_TRUE(holds_a_byte(shell.wake_read())) << "sleep asked: " << sleep_asked;
        // Without the byte this would wait for good.
        ASSERT_TRUE(shell.wait(f.in, {}, -1, false, window).has_value());
        EXPECT_TRUE(socket_empty(shell.wake_read()));
        app::STOP_ASKED = false;
    }
}

TEST(AppSleepHandover, AnEarlyWakeDoesNotEndTheNextSleep) {
    Fixture f;
    auto shell = f.open();
    ::raise(SIGUSR2);
    ::raise(SIGUSR1);
    std::atomic<bool> second_wake_sent{false};
    auto waker = once_asleep(f, [&] {
        second_wake_sent = true;
        ::kill(::getpid(), SIGUSR2);
    });
    auto outcome = app::sleep_handover(shell, f.stop, f.in, f.inhibit, {});
    waker.join();
    EXPECT_EQ(outcome.value(), app::SleepOutcome::Resumed);
    EXPECT_TRUE(second_wake_sent.load());
}

TEST(AppSleepHandover, StopWhileAsleep) {
    for (bool also_wake : {false, true}) {
        Fixture f;
        auto shell = f.open();
        shell.request_sleep();
        auto stopper = once_asleep(f, [&] {
            if (also_wake) app::WAKE_ASKED = true;
            f.stop = true;
        });
        auto outcome = app::sleep_handover(shell, f.stop, f.in, f.inhibit, {});
        stopper.join();
        EXPECT_EQ(outcome.value(), app::SleepOutcome::Stop) << "wake too: " << also_wake;
        EXPECT_FALSE(shell.awake());
        EXPECT_EQ(slurp(f.panel_file()), "sleep\n");
        EXPECT_EQ(f.panels.opened, 1);
    }
}

TEST(AppSleepHandover, Failures) {
    Fixture f;
    {
        ScopedEnv no_panel("VELMAR_PANEL_FILE", nullptr);
        auto shell = f.open();
        shell.request_sleep();
        bool saved = false;
        auto outcome = app::sleep_handover(shell, f.stop, f.in, f.inhibit, [&] { saved = true; });
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().kind, orvell_platform::ErrorKind::InvalidInput);
        EXPECT_EQ(outcome.error().text(), "sleep handover needs VELMAR_PANEL_FILE");
        EXPECT_FALSE(saved);
        EXPECT_TRUE(shell.awake());
    }
    {
        auto shell = f.open();
        shell.request_sleep();
        f.panels.fail = true;
        app::WAKE_ASKED = false;
        auto waker = once_asleep(f, [] { ::kill(::getpid(), SIGUSR2); });
        auto outcome = app::sleep_handover(shell, f.stop, f.in, f.inhibit, {});
        waker.join();
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error().text(), "no panel here");
        EXPECT_FALSE(shell.awake());
        f.panels.fail = false;
    }
    {
        auto shell = f.open();
        shell.request_sleep();
        fb::PANEL_FAULT = true;
        auto outcome = app::sleep_handover(shell, f.stop, f.in, f.inhibit, {});
        fb::PANEL_FAULT = false;
        EXPECT_EQ(outcome.value(), app::SleepOutcome::Stop);
        EXPECT_TRUE(shell.awake()) << "a faulted panel ends the app where it stands";
        EXPECT_EQ(app::stop_on_fault(), std::nullopt);
    }
}

TEST(AppSleepShell, Resize) {
    Fixture f;
    auto shell = f.open();
    FakeWindow window;
    std::vector<std::uint16_t> kept(4, 0);
    shell.resize(window, kept, 2, 2, 2, 2);
    EXPECT_TRUE(window.attached.empty());
    EXPECT_EQ(kept, std::vector<std::uint16_t>(4, 0));
    shell.resize(window, kept, 1404, 1872, 1872, 1404);
    ASSERT_EQ(window.attached.size(), 1u);
    EXPECT_EQ(window.attached[0].width, 1872);
    EXPECT_EQ(window.attached[0].height, 1404);
    EXPECT_EQ(kept.size(), 1872u * 1404u);
    EXPECT_TRUE(std::all_of(kept.begin(), kept.end(), [](std::uint16_t p) { return p == 0xFFFF; }));
}

// ---- the whole exchange with a supervisor, across processes --------------------------

namespace {

// Reads one line from a descriptor, for at most the limit.
std::optional<std::string> read_line(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        char c;
        ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n') return line;
            line += c;
        } else if (n == 0) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(5ms);
        }
    }
    return std::nullopt;
}

bool file_says(const fs::path& p, const std::string& content, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(p) && slurp(p) == content) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

// The app: the loop every app runs, reporting on standard output. With
// VELMAR_APPSLEEP_CHILD=device it opens the real panel and input of the
// device around it; with "memory" a panel in memory and no input.
TEST(AppSleepChild, DISABLED_App) {
    const char* mode = ::getenv("VELMAR_APPSLEEP_CHILD");
    if (!mode) GTEST_SKIP() << "runs as the child of the supervisor tests";
    const bool device = std::string_view(mode) == "device";
    std::printf("pid %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    ASSERT_TRUE(app::install_stop_handlers().has_value());
    Panels panels;
    auto shell = device ? app::AppSleep::open("/dev/fb0") : app::AppSleep::open_with("/dev/fb0", panels.opener());
    ASSERT_TRUE(shell.has_value()) << shell.error().text();
    auto in = device ? input::Input::open_watching(input::InputKind::Basic)
                     : orvell_platform::Result<input::Input>(input::Input::detached(input::InputKind::Basic, nullptr));
    ASSERT_TRUE(in.has_value()) << in.error().text();
    input::Inhibit inhibit;
    FakeWindow window;
    for (;;) {
        ASSERT_TRUE(shell->wait(*in, {}, -1, true, window).has_value());
        (void)in->poll();
        auto outcome = app::sleep_handover(*shell, app::STOP_ASKED, *in, inhibit, [] {
            std::puts("saved");
            std::fflush(stdout);
        });
        ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
        if (*outcome == app::SleepOutcome::Resumed) {
            const auto now = std::chrono::steady_clock::now();
            // The panel is back: repaint it whole, black.
            const auto size = shell->panel().logical_size();
            std::vector<std::uint16_t> black(std::size_t{size.x} * size.y, 0);
            auto marker = shell->panel_mut().paint(fb::UpdateSpec{},
                                                   [&](fb::Paint& p) { p.frame(black.data(), black.size(), size.x); });
            std::printf("resumed guard=%d redraw=%d painted=%d\n", inhibit.accepts(now) ? 0 : 1, shell->redraw ? 1 : 0,
                        marker ? 1 : 0);
            shell->redraw = false;
        } else if (*outcome == app::SleepOutcome::Stop) {
            std::printf("stopped %d\n", app::pending_signal());
            std::fflush(stdout);
            return;
        }
        std::fflush(stdout);
    }
}

namespace {

// A fake launcher: starts the app, asks it to sleep, wakes it, asks again
// and stops it while it sleeps. prefix runs before the app (a device
// testbed); env is added to the app's environment.
void supervise(const fs::path& dir, const std::vector<std::string>& prefix, std::vector<std::string> env,
               const std::function<void()>& after_wake = {}) {
    const auto panel_file = dir / "run" / "child-panel";
    const auto ready = dir / "ready";
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    // Everything the child needs is made before the fork: the test process
    // may run threads (a display owner).
    std::vector<std::string> args = prefix;
    for (const char* a : {"--gtest_also_run_disabled_tests", "--gtest_filter=AppSleepChild.*", "--gtest_brief=1"})
        args.push_back(a);
    args.insert(args.begin() + static_cast<long>(prefix.size()), self);
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        if (v.rfind("ORVELL_IDLE_WORK_LOCK=", 0) != 0 && v.rfind("VELMAR_PANEL_FILE=", 0) != 0 &&
            v.rfind("VELMAR_APP_READY_FILE=", 0) != 0)
            env.emplace_back(v);
    }
    env.push_back("VELMAR_PANEL_FILE=" + panel_file.string());
    env.push_back("VELMAR_APP_READY_FILE=" + ready.string());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_t launched = ::fork();
    ASSERT_GE(launched, 0);
    if (launched == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    struct Reap {
        pid_t pid;
        ~Reap() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reap{launched};

    auto next_line = [&]() -> std::optional<std::string> {
        // The child's test framework prints its own lines too.
        for (;;) {
            auto line = read_line(out[0], 10s);
            if (!line) return line;
            for (const char* word : {"pid ", "saved", "resumed", "stopped"})
                if (line->rfind(word, 0) == 0) return line;
        }
    };
    auto pid_line = next_line();
    ASSERT_TRUE(pid_line.has_value()) << "the app did not start";
    const pid_t app_pid = static_cast<pid_t>(std::stoi(pid_line->substr(4)));
    ASSERT_TRUE(file_says(ready, "ready\n", 10s)) << "the app never said it was ready";

    ASSERT_EQ(::kill(app_pid, SIGUSR1), 0);
    ASSERT_TRUE(file_says(panel_file, "sleep\n", 10s)) << "no sleep in the panel file";
    EXPECT_EQ(next_line(), "saved");

    ASSERT_EQ(::kill(app_pid, SIGUSR2), 0);
    EXPECT_EQ(next_line(), "resumed guard=1 redraw=1 painted=1");
    if (after_wake) after_wake();

    fs::remove(panel_file);
    ASSERT_EQ(::kill(app_pid, SIGUSR1), 0);
    ASSERT_TRUE(file_says(panel_file, "sleep\n", 10s));
    EXPECT_EQ(next_line(), "saved");
    ASSERT_EQ(::kill(app_pid, SIGTERM), 0);
    EXPECT_EQ(next_line(), "stopped 2");

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    pid_t r = 0;
    while ((r = ::waitpid(launched, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(r, launched) << "the app did not end after SIGTERM";
    reap.pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(slurp(panel_file), "sleep\n") << "a stopped app leaves the panel given back";
    ::close(out[0]);
}

}  // namespace

TEST(AppSleepSupervisor, SleepWakeAndStopAcrossProcesses) {
    TempDir dir;
    supervise(dir.path, {}, {"VELMAR_APPSLEEP_CHILD=memory"});
}

// The same on a mocked reMarkable 2: the app attaches to a display owner,
// gives the panel up for the sleep and attaches again on the wake.
TEST(AppSleepSupervisor, OnARemarkable2WithItsDisplayOwner) {
    if (!have("umockdev-run")) GTEST_SKIP() << "umockdev-run is not installed";
    TempDir dir;
    auto owner = velmar_ui::display::TestOwner::start(dir.path / "display.sock");
    ASSERT_TRUE(owner.has_value()) << owner.error().text();
    supervise(dir.path, {std::string(ORVELL_TESTDATA) + "/devices/run", "remarkable2", "--"},
              {"VELMAR_APPSLEEP_CHILD=device", "ORVELL_DISPLAY_SOCKET=" + (*owner)->socket_path().string(),
               // umockdev's preload comes before a sanitizer's runtime.
               "ASAN_OPTIONS=verify_asan_link_order=0"},
              [&] {
                  ASSERT_TRUE((*owner)->wait_for_updates(1, 10s)) << "the woken app drew nothing";
                  auto grey = (*owner)->grey();
                  EXPECT_EQ(grey[grey.size() / 2], 0) << "the glass shows what the woken app drew";
              });
}
