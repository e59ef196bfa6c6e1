#include "velmar_ui/services/appsleep.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "orvell_platform/env.h"
#include "orvell_platform/lifecycle.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/broken_pipe.h"
#include "orvell_platform_linux/log.h"
#include "orvell_platform_linux/way_out.h"
#include "velmar_ui/device/hold.h"
#include "velmar_ui/device/idlework.h"

namespace velmar_ui::appsleep {

namespace fs = std::filesystem;
namespace log = orvell_platform_linux::log;
using orvell_platform::Error;
using orvell_platform::UniqueFd;

std::atomic<bool> SLEEP_ASKED{false};
std::atomic<bool> WAKE_ASKED{false};
std::atomic<int> WAKE_SOCKET{-1};
std::atomic<bool> STOP_ASKED{false};

namespace {

void poke() {
    const int fd = WAKE_SOCKET.load();
    if (fd >= 0) {
        const char byte = 'x';
        // A full socket loses the byte; the flags carry the meaning.
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    }
}

void on_supervisor_signal(int signal) {
    const int saved = errno;
    if (signal == SIGUSR1) SLEEP_ASKED.store(true);
    if (signal == SIGUSR2) WAKE_ASKED.store(true);
    poke();
    errno = saved;
}

void on_stop_signal(int) {
    const int saved = errno;
    // From here every wait of the way out is cut to fit the stop.
    orvell_platform_linux::way_out::begin();
    STOP_ASKED.store(true);
    poke();
    errno = saved;
}

Status install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait that the signal interrupts ends.
    action.sa_flags = 0;
    if (::sigaction(signal, &action, nullptr) != 0) return orvell_platform::fail_errno(errno);
    return {};
}

// Asking for the panel while asleep is a fault of the app's loop.
[[noreturn]] void asleep_panel() {
    log::say("velmar-ui: appsleep: awake panel");
    std::abort();
}

// The supervisor that put the app to sleep; the sleep ends when it is gone.
bool parent_gone(pid_t parent) { return ::getppid() != parent; }

}  // namespace

// ---- the shell -------------------------------------------------------------------

Result<AppSleep> AppSleep::open(const fs::path& fb_path) {
    return open_with(fb_path, [](const fs::path& path) { return fb::Framebuffer::open(path); });
}

Result<AppSleep> AppSleep::open_with(const fs::path& fb_path, PanelOpener opener) {
    AppSleep shell;
    if (auto lock = orvell_platform::env::path("ORVELL_IDLE_WORK_LOCK")) {
        auto fd = idlework::Work::open(*lock);
        if (!fd)
            return orvell_platform::fail(
                Error(fd.error().kind, "cannot take part in the idle work lock: " + fd.error().text()));
        shell.idle_work_ = std::move(*fd);
    }

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0)
        return orvell_platform::fail_errno(errno);
    shell.wake_read_.reset(pair[0]);
    shell.wake_write_.reset(pair[1]);

    if (auto r = install(SIGUSR1, on_supervisor_signal); !r) return orvell_platform::fail(r.error());
    if (auto r = install(SIGUSR2, on_supervisor_signal); !r) return orvell_platform::fail(r.error());

    auto panel = opener(fb_path);
    if (!panel) return orvell_platform::fail(panel.error());
    shell.panel_.emplace(std::move(*panel));
    shell.opener_ = std::move(opener);

    WAKE_SOCKET.store(shell.wake_write_.get());
    shell.fb_path_ = fb_path;
    const auto paths = orvell_platform::LifecyclePaths::from_env();
    shell.panel_file_ = paths.panel;
    if (auto ready = paths.acknowledge_ready(true); !ready) return orvell_platform::fail(ready.error());
    return shell;
}

AppSleep::AppSleep(AppSleep&& o) noexcept
    : redraw(o.redraw),
      frame(std::move(o.frame)),
      panel_(std::move(o.panel_)),
      wake_read_(std::move(o.wake_read_)),
      wake_write_(std::move(o.wake_write_)),
      idle_work_(std::move(o.idle_work_)),
      panel_file_(std::move(o.panel_file_)),
      fb_path_(std::move(o.fb_path_)),
      opener_(std::move(o.opener_)) {
    o.panel_.reset();
}

AppSleep::~AppSleep() {
    // Only the shell that published its socket withdraws it: a moved-from
    // shell holds no socket.
    if (wake_write_.valid() && WAKE_SOCKET.load() == wake_write_.get()) forget_wake_socket();
    panel_.reset();
}

const fb::Framebuffer& AppSleep::panel() const {
    if (!panel_) asleep_panel();
    return *panel_;
}

fb::Framebuffer& AppSleep::panel_mut() {
    if (!panel_) asleep_panel();
    return *panel_;
}

void AppSleep::request_sleep() {
    SLEEP_ASKED.store(true);
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_write_.get(), &byte, 1);
}

void AppSleep::drain_wake() {
    char drain[64];
    while (::read(wake_read_.get(), drain, sizeof drain) > 0) {
    }
}

Status AppSleep::idle_wait(bool idle, const std::function<void()>& step) {
    return idlework::Work::wait(idle_work_.valid() ? std::optional<int>(idle_work_.get()) : std::nullopt, idle, step);
}

// ---- free functions ------------------------------------------------------------

std::optional<SleepOutcome> stop_on_fault() {
    if (fb::PANEL_FAULT.load()) return SleepOutcome::Stop;
    return std::nullopt;
}

void wait_either(const std::atomic<bool>& stop, const std::atomic<bool>& wake) {
    while (!wake.load() && !stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void forget_wake_socket() { WAKE_SOCKET.store(-1); }

Status install_stop_handlers() {
    // A start is the app's first step: what an earlier start in this process
    // was asked (a stop that ended it, a sleep) is not this one's, and a
    // stop left set would end the new start at its first pass.
    STOP_ASKED.store(false);
    SLEEP_ASKED.store(false);
    WAKE_ASKED.store(false);
    orvell_platform_linux::way_out::forget();
    orvell_platform_linux::broken_pipe::ignore();
    if (auto r = install(SIGTERM, on_stop_signal); !r) return r;
    return install(SIGINT, on_stop_signal);
}

int pending_signal() { return STOP_ASKED.load() ? static_cast<int>(SleepOutcome::Stop) : -1; }

Result<SleepOutcome> sleep_handover(AppSleep& shell, const std::atomic<bool>& stop,
                                    orvell_platform_linux::input::Input& input,
                                    orvell_platform_linux::input::Inhibit& inhibit, const std::function<void()>& save) {
    if (auto fault = stop_on_fault()) return *fault;

    if (!SLEEP_ASKED.exchange(false)) return SleepOutcome::Stayed;
    if (!shell.panel_file_)
        return orvell_platform::fail(orvell_platform::ErrorKind::InvalidInput,
                                     "sleep handover needs VELMAR_PANEL_FILE");

    if (save) save();

    const fb::Rotation rotation = shell.panel_->rotation();
    WAKE_ASKED.store(false);
    shell.panel_.reset();
    hold::release_panel(*shell.panel_file_, "sleep");

    // The device sleeps here for as long as the supervisor likes. A
    // supervisor that dies meanwhile can never wake the app: that ends the
    // sleep as a stop rather than leaving the app parked for good.
    const pid_t parent = ::getppid();
    bool orphaned = false;
    auto slept = shell.idle_wait(true, [&] {
        // wait_either, with a look at the supervisor on every step.
        while (!WAKE_ASKED.load() && !stop.load()) {
            if (parent_gone(parent)) {
                orphaned = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    if (!slept) return orvell_platform::fail(slept.error());
    if (orphaned) {
        log::say("velmar-ui: appsleep: the supervisor that put this app to sleep (pid " + std::to_string(parent) +
                 ") is gone, so the app stops instead of waiting for a wake that cannot come");
        return SleepOutcome::Stop;
    }
    if (stop.load()) return SleepOutcome::Stop;

    auto panel = shell.opener_(shell.fb_path_);
    if (!panel) return orvell_platform::fail(panel.error());
    panel->set_rotation(rotation);
    shell.panel_.emplace(std::move(*panel));

    (void)input.poll();
    inhibit.arm(std::chrono::steady_clock::now());
    shell.redraw = true;
    return SleepOutcome::Resumed;
}

}  // namespace velmar_ui::appsleep
