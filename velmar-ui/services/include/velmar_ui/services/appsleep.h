// The shell every app wraps around its loop, so that it can be asked to
// sleep at any moment.
//
// While the app is awake the shell holds its panel. The supervisor's signals
// (SIGUSR1: hand the panel over, SIGUSR2: wake) become flags and a byte on a
// socket that ends the loop's wait. The wait gives up the idle-work lock
// while nothing is due, so the power daemon may suspend the device behind
// the screen. The hand-over saves what the app must keep, gives the panel
// back with the word "sleep", waits for the wake, takes the panel again and
// ignores the stale touches of the wake.
//
// The app's loop: wait, handle input and timers, sleep_handover, repeat.
// One shell per process, used by the main thread only; the signal handler
// touches nothing but three atomics and one write.
#pragma once

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/input.h"
#include "orvell_platform_linux/signal_mask.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/panel/frame.h"

namespace velmar_ui::appsleep {

using orvell_platform::Result;
using orvell_platform::Status;

// A sleep hand-over is wanted (SIGUSR1, or the app's own request).
extern std::atomic<bool> SLEEP_ASKED;
// The supervisor has woken the app (SIGUSR2).
extern std::atomic<bool> WAKE_ASKED;
// The writing end the signal handler pokes; -1 while no shell is complete.
extern std::atomic<int> WAKE_SOCKET;
// Set by the handlers of install_stop_handlers (SIGTERM, SIGINT).
extern std::atomic<bool> STOP_ASKED;

enum class SleepOutcome : std::uint8_t {
    Stayed = 0,   // nothing was asked
    Resumed = 1,  // the app slept and has its panel back
    Stop = 2,     // the app must end
};

// How the shell opens its panel: Framebuffer::open, or a test's stand-in.
using PanelOpener = std::function<Result<fb::Framebuffer>(const std::filesystem::path&)>;

class AppSleep {
public:
    // Joins the idle-work lock (ORVELL_IDLE_WORK_LOCK), makes the wake
    // socket pair, installs the SIGUSR1/SIGUSR2 handler, opens the panel and
    // writes the ready file. Apps pass VELMAR_FB or "/dev/fb0".
    static Result<AppSleep> open(const std::filesystem::path& fb_path);
    static Result<AppSleep> open_with(const std::filesystem::path& fb_path, PanelOpener opener);

    AppSleep(AppSleep&& other) noexcept;
    AppSleep& operator=(AppSleep&&) = delete;
    AppSleep(const AppSleep&) = delete;
    AppSleep& operator=(const AppSleep&) = delete;
    // Forgets the wake socket first, then drops the panel and closes the
    // socket pair and the idle-work lock.
    ~AppSleep();

    // The awake panel; asking while asleep is a programming error.
    const fb::Framebuffer& panel() const;
    fb::Framebuffer& panel_mut();
    bool awake() const { return panel_.has_value(); }

    // Runs the window's due timers and animations, then waits for input, the
    // extra descriptors, the wake socket, the window's next timer or the
    // time-out (ms, negative for none). The idle-work lock is given up for
    // the wait when may_idle is set and the window has nothing running or
    // pending. An error means the app lost its share of the lock.
    //
    // The wake socket is emptied here, right after the wait and nowhere
    // else, so the flags read after the wait say every signal that came
    // before; a signal that comes later leaves its byte for the next wait.
    //
    // Window is the toolkit host (velmar_ui::toolkit::Host) or anything with
    // process(), time_to_next_timer(), animations_running(),
    // wait_bound_ms() and wake_fd().
    template <class Window>
    Status wait(orvell_platform_linux::input::Input& input, std::span<const int> extra, int timeout_ms, bool may_idle,
                Window& window);

    // After a rotation change: when the size differs, the kept frame becomes
    // new_width x new_height white pixels and the window takes its size.
    // Window needs attach_frame(FrameView).
    template <class Window>
    void resize(Window& window, std::vector<std::uint16_t>& frame, int width, int height, int new_width,
                int new_height);

    // Asks for a hand-over as if the supervisor had (DozuvUrez's own idle
    // time-out).
    void request_sleep();

    int wake_read() const { return wake_read_.get(); }
    const std::optional<std::filesystem::path>& panel_file() const { return panel_file_; }
    const std::filesystem::path& fb_path() const { return fb_path_; }

    // Set after a resume: the loop repaints the whole screen and clears it.
    bool redraw = false;
    // The app's kept RGB565 frame of the window's size.
    std::vector<std::uint16_t> frame;

private:
    friend Result<SleepOutcome> sleep_handover(AppSleep&, const std::atomic<bool>&,
                                               orvell_platform_linux::input::Input&,
                                               orvell_platform_linux::input::Inhibit&, const std::function<void()>&);
    AppSleep() = default;
    // The waiting step inside the idle-work lock's give-up, when idle.
    Status idle_wait(bool idle, const std::function<void()>& step);
    void drain_wake();

    std::optional<fb::Framebuffer> panel_;
    orvell_platform::UniqueFd wake_read_;
    orvell_platform::UniqueFd wake_write_;
    orvell_platform::UniqueFd idle_work_;  // invalid when no lock is named
    std::optional<std::filesystem::path> panel_file_;
    std::filesystem::path fb_path_;
    PanelOpener opener_;
};

// Stop when the display owner reported a fault, else none.
std::optional<SleepOutcome> stop_on_fault();

// Returns once the wake flag, or else the stop flag, is set; looks every
// 50 ms.
void wait_either(const std::atomic<bool>& stop, const std::atomic<bool>& wake);

void forget_wake_socket();

// The first step of every app: SIGPIPE ignored (a write to a peer that went
// away fails with EPIPE instead of ending the app), and handlers for SIGTERM
// and SIGINT that set STOP_ASKED and poke the wake socket, for apps that
// keep their stop flag in the shell. The flags an earlier start in this
// process left (its stop, a sleep asked) and its way out are forgotten.
Status install_stop_handlers();
// 2 (SleepOutcome::Stop) when STOP_ASKED is set, else -1.
int pending_signal();

// One turn's hand-over, after the loop's wait. save is the app's save step
// (may be empty); it runs before the panel goes back, whatever it does. It
// leaves the wake socket as it is: a byte there is a signal that came after
// the wait, and ends the next one.
Result<SleepOutcome> sleep_handover(AppSleep& shell, const std::atomic<bool>& stop,
                                    orvell_platform_linux::input::Input& input,
                                    orvell_platform_linux::input::Inhibit& inhibit, const std::function<void()>& save);

// ---- templates ---------------------------------------------------------------

template <class Window>
Status AppSleep::wait(orvell_platform_linux::input::Input& input, std::span<const int> extra, int timeout_ms,
                      bool may_idle, Window& window) {
    std::vector<int> fds;
    fds.reserve(extra.size() + 2);
    fds.push_back(wake_read_.get());
    fds.insert(fds.end(), extra.begin(), extra.end());
    // Work another thread posted to the toolkit ends the wait too.
    if (int fd = window.wake_fd(); fd >= 0) fds.push_back(fd);

    window.process();
    const std::optional<std::chrono::milliseconds> next_timer = window.time_to_next_timer();
    // The toolkit's own bound: its next timer, or the animation step while
    // animations run, so that they keep moving without input.
    if (std::optional<int> bound = window.wait_bound_ms()) {
        const int ms = std::clamp(*bound, 0, INT_MAX);
        if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
    } else if (next_timer) {
        const auto count = std::clamp<std::int64_t>(next_timer->count(), 0, INT_MAX);
        if (timeout_ms < 0 || count < timeout_ms) timeout_ms = static_cast<int>(count);
    }
    const bool idle = may_idle && !window.animations_running() && !next_timer;
    // A signal that something under the app left blocked is taken now.
    orvell_platform_linux::signal_mask::open({SIGTERM, SIGINT, SIGUSR1, SIGUSR2});
    Status waited = idle_wait(idle, [&] { input.wait(fds, timeout_ms); });
    drain_wake();
    return waited;
}

template <class Window>
void AppSleep::resize(Window& window, std::vector<std::uint16_t>& kept, int width, int height, int new_width,
                      int new_height) {
    if (width == new_width && height == new_height) return;
    const int w = std::max(new_width, 0), h = std::max(new_height, 0);
    kept.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFFFF);
    (void)window.attach_frame(frame::FrameView{kept.data(), w, h, w});
}

}  // namespace velmar_ui::appsleep
