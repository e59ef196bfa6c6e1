// The PIN lock: a four-digit PIN asked for when the session starts and on
// every wake from sleep. This module owns the PIN settings file as the
// session reads and writes it (R/"preferences/pin.conf"), the PIN page's
// state (one page, "lock", in four modes: choosing a PIN, confirming it,
// unlocking, turning the lock off) and the gate: a loop of its own that
// keeps the lock page on the panel until the right PIN is typed, while it
// still serves power requests, the power key and the recovery file
// R/"preferences/unlock".
//
// The PIN is kept as the shared store keeps it: a slow salted derivation
// under a versioned value (an earlier build's bare 64-digit hash is still
// accepted, and stored anew after the next right entry). Wrong entries and
// a lock-out are kept in R/"preferences/pin-gate", so a restart neither
// ends a lock-out nor clears the count.
#pragma once

#include "orvell_platform_linux/input.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machinery/request_socket.h"
#include "machinery/wake_alarm.h"
#include "features/window_hold.h"
#include "modules/power_states.h"
#include "modules/view.h"
#include "orvell_platform/error.h"
#include "orvell_records/pinlock.h"
#include "views/lock_view.h"

namespace velmar_launcher::features::lock {

using modules::steady_now;
using modules::SteadyNow;

enum class PinMode : std::uint8_t { Choose = 0, Confirm = 1, Unlock = 2, TurnOff = 3 };

inline constexpr const char* kInvalidSettings = "Invalid PIN settings; use the recovery file";
inline constexpr const char* kRecoveryHint =
    "Forgotten your PIN? Use the recovery instructions in the Orvell documentation.";

// The lock page's rows of the main window (this folder's properties.def).
using LockView = ui::LockView;

struct PinPage {
    orvell_records::pinlock::PinGate gate;
    std::chrono::steady_clock::time_point created;
    std::filesystem::path settings_path;
    orvell_records::pinlock::PinSettings settings;
    std::string typed;
    std::string first;
    std::string message;
    bool done = false;
    PinMode mode = PinMode::Choose;
    SteadyNow now = steady_now;
    // Where a new salt's 16 bytes come from.
    std::filesystem::path random_source = "/dev/urandom";
    LockView view;

    // Whole seconds since the page was made: the gate's clock.
    std::uint64_t clock() const;
    std::filesystem::path unlock_path() const { return settings_path.parent_path() / "unlock"; }
};

// A hash the session can check: the store's versioned derivation, or 64
// characters (the earlier build's form).
bool hash_well_formed(std::string_view hash);
// Lock on, a salt, and a hash of a form the session checks.
bool enabled(const orvell_records::pinlock::PinSettings& settings);

// A missing file is a tablet without a PIN; other read errors are
// returned; a lock that is on without a salt or a checkable hash is
// refused with kInvalidSettings.
orvell_platform::Result<orvell_records::pinlock::PinSettings> load_settings(const std::filesystem::path& path);
// Writes the settings (0600, through a temporary of a fresh random name and
// a rename) and makes them the page's own.
orvell_platform::Status save_settings(PinPage& page, const orvell_records::pinlock::PinSettings& settings);

// The page for R (an unreadable settings file counts as off here; the
// gate locks on it). `wall_now` is the wall clock a kept lock-out is
// measured against.
std::shared_ptr<PinPage> wire(const std::filesystem::path& root, SteadyNow now = steady_now,
                              std::int64_t wall_now = -1);

// Starts a flow afresh and shows page "lock".
void begin(PinPage& page, PinMode mode, Navigation& nav);
// One key of the pad (0 to 9).
void press_digit(PinPage& page, int digit);
// The page's state into its view.
void show(PinPage& page);

// What the PIN page's callbacks do; a page change lands in nav.
void digit_pressed(PinPage& page, int digit, Navigation& nav);
void delete_pressed(PinPage& page);
void cancelled(PinPage& page, Navigation& nav);
void switch_toggled(PinPage& page, Navigation& nav);

// What the gate needs of the session around it: its window, its panel and
// input, and the way to sleep or switch off.
class GateHost {
public:
    virtual ~GateHost() = default;
    virtual Navigation navigation() = 0;
    // The page's view and the page to show, into the window.
    virtual void show(const LockView& view, const Navigation& nav) = 0;
    // The toolkit's timers and animations, and whatever else the session
    // serves on each pass (its display owner); an error ends the gate.
    virtual orvell_platform::Status process() = 0;
    // Asks the window for a redraw (a whole one after a sleep).
    virtual void redraw(bool full) = 0;
    // Draws the window onto the panel and checks the package-ready marker,
    // as the main loop does.
    virtual orvell_platform::Status draw() = 0;
    virtual orvell_platform::Result<orvell_platform_linux::input::Input> open_input() = 0;
    // The gate's input once the gate is through with it, unread from now
    // on. Closing an input's folder watch waits for the kernel to retire the
    // watch (a grace period, some 10 ms): the host closes it once the frame
    // after the gate is sent, not before that frame.
    virtual void let_go(orvell_platform_linux::input::Input input) = 0;
    // A touch as a pointer event of the window (the pad's keys).
    virtual void touch(const orvell_platform_linux::input::Event& event) = 0;
    virtual void pointer_exit() = 0;
    virtual orvell_platform::Result<machinery::Woke> suspend(std::optional<std::uint32_t> seconds,
                                                             bool power_off_after) = 0;
    virtual orvell_platform::Status power_off() = 0;
    virtual orvell_platform::Status stop_sharing() = 0;
    virtual bool stop_asked() = 0;
    // Also woken on (the stop signal's pipe, the display owner's sockets).
    virtual std::vector<int> extra_fds() { return {}; }
    // The longest wait between passes, given the gate's own.
    virtual int wait_ms(int longest) { return longest; }
};

// Keeps the lock page up until the right PIN, the recovery file or a stop;
// at once when the lock is off.
orvell_platform::Status gate(PinPage& page, GateHost& host, machinery::PowerRequests& requests);

}  // namespace velmar_launcher::features::lock
