// The session's sleep, restart and power-off paths on the reMarkable: the
// face on the panel, the panel parked, the sleep lock held against the
// power daemon, the real-time clock armed for a requested wake or the
// daemon's power-off deadline, the system asked to suspend (or to restart
// or switch off through systemctl), and the panel brought back.
//
// Everything here runs on the session's event-loop thread and blocks it for
// the whole sleep.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "machinery/steady_clock.h"
#include "machinery/wake_alarm.h"
#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/input.h"
#include "velmar_ui/panel/owner/display_backends.h"

namespace velmar_launcher::modules::power_states {

enum class Mode : std::uint8_t { Sleeping, PoweredOff, Restarting };

// The file that says whether a cable is in: the reMarkable 1's USB device
// controller, else the profile's charger supply; none on the Paper Pure or
// without a profile (the cable then counts as out).
std::optional<std::filesystem::path> charger_file(const orvell_platform::DeviceProfile* profile);
// True when the file says a cable is in ("1", or a controller state
// "powered", "default", "addressed", "configured", "suspended").
bool usb_gadget_state(const std::optional<std::filesystem::path>& file);

// "run/power-sleep.lock" under the root, held with an exclusive flock for a
// whole sleep and holding "{pid} 1 0". The power daemon runs no sleep of
// its own while it is held.
class SleepLock {
public:
    SleepLock() = default;
    explicit SleepLock(orvell_platform::UniqueFd fd) : fd_(std::move(fd)) {}
    SleepLock(SleepLock&&) noexcept = default;
    SleepLock& operator=(SleepLock&&) noexcept = default;
    ~SleepLock();
    int fd() const { return fd_.get(); }
    orvell_platform::UniqueFd& handle() { return fd_; }

private:
    orvell_platform::UniqueFd fd_;
};
orvell_platform::Result<SleepLock> take_sleep_lock(const std::filesystem::path& root);
// Truncates, unlocks and closes; failures are logged and passed over.
void release_sleep_lock(SleepLock& lock);

// An input reader opened the first time the power key is looked for.
struct KeyReader {
    std::optional<orvell_platform_linux::input::Input> input;
};
// Opens the reader if it is not open yet: from then on a press is seen.
orvell_platform::Status watch_power_key(KeyReader& keys);
// True when the power key was pressed; waits up to a second for input.
orvell_platform::Result<bool> poll_power_key(KeyReader& keys);

// The face for the mode over the whole panel, on the glass before it
// returns. "Unexpected device" on a device without a pen.
orvell_platform::Status show_sleep_screen(velmar_ui::fb::SessionPanel& panel, const std::filesystem::path& root,
                                          Mode mode,
                                          const orvell_platform::DeviceProfile* profile = orvell_platform::current());
// Parks the panel's back end (the bridge quits, the timing controller
// stops); a plain framebuffer needs nothing.
orvell_platform::Status quiesce_panel(velmar_ui::fb::SessionPanel& panel);
// Brings a parked back end back.
orvell_platform::Status resume_panel(velmar_ui::fb::SessionPanel& panel);

// One sleep; an error when it could not be carried out ("The stock suspend
// service failed" when the system refused).
orvell_platform::Result<machinery::Woke> suspend(
    velmar_ui::fb::SessionPanel& panel, const std::filesystem::path& root, std::optional<std::uint32_t> wake_seconds,
    bool sleep_off, const orvell_platform::DeviceProfile* profile = orvell_platform::current());

// The face, the panel parked, then "systemctl --no-block reboot|poweroff".
orvell_platform::Status reboot(velmar_ui::fb::SessionPanel& panel, const std::filesystem::path& root,
                               const orvell_platform::DeviceProfile* profile = orvell_platform::current());
orvell_platform::Status power_off(velmar_ui::fb::SessionPanel& panel, const std::filesystem::path& root,
                                  const orvell_platform::DeviceProfile* profile = orvell_platform::current());

// The wake was due: both boot-clock readings there, no cable at the first
// look, a counted timer, and at least its seconds between the readings.
bool wake_was_due(std::optional<std::uint64_t> before, std::optional<std::uint64_t> after, bool cable_at_first_look,
                  std::optional<std::uint64_t> counted_seconds);

// ---- the system's suspend ----

// The kernel's suspend statistics ("/sys/power/suspend_stats").
struct SuspendStats {
    std::uint64_t success = 0;
    std::uint64_t fail = 0;
    std::uint64_t failed_freeze = 0;
    friend bool operator==(const SuspendStats&, const SuspendStats&) = default;
};
std::optional<SuspendStats> read_suspend_stats(const std::filesystem::path& folder = "/sys/power/suspend_stats");
// The failure was the freezer refusing with EBUSY.
bool freezer_refused_busy(const std::optional<SuspendStats>& before, const std::optional<SuspendStats>& after,
                          std::string_view last_failed_step, std::string_view last_failed_errno);

// What the system's suspend came to: the machine slept and woke, the
// system refused, or the suspend was never asked for.
enum class Suspended : std::uint8_t { Slept, Failed, NotAsked };

// The hold before the Paper Pure's one retry.
inline constexpr std::chrono::seconds kRetryHold{9};

// "systemctl start systemd-suspend.service", waited for: Slept on status 0.
// On the Paper Pure a cable, the stop flag or the power key skip it
// (NotAsked), and a freezer refusal is retried once after the 9-second hold,
// which the same three cancel (NotAsked). `now` is the hold's clock.
orvell_platform::Result<Suspended> system_suspend(const orvell_platform::DeviceProfile* profile,
                                                  const std::optional<std::filesystem::path>& charger, KeyReader& keys,
                                                  const machinery::SteadyNow& now = machinery::steady_now);
orvell_platform::Result<bool> retry_system_suspend();

// The file's text trimmed, or "-" when it cannot be read.
std::string read_sys_text(const std::filesystem::path& path);

}  // namespace velmar_launcher::modules::power_states
