// slate-session's whole life (run): start-up from the board check to the
// first turn of the loop (the steps below, in this order), then the loop
// (loop.h). Start-up errors travel back to the entry, which reports them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "velmar_ui/panel/owner/display_backends.h"

namespace velmar_ui::toolkit {
class Host;
}
namespace velmar_ui::keyboard {
struct Typed;
}

namespace velmar_launcher::slate_session {

struct Session;

inline constexpr const char* kDefaultRoot = "/home/root/orvell-dev";

struct RunOptions {
    // Opens the board's panel; open_board_panel unless a caller (a test on
    // the framebuffer seam) gives its own.
    std::function<orvell_platform::Result<velmar_ui::fb::SessionPanel>(const orvell_platform::DeviceProfile&)>
        open_panel;
    // Runs after every wait of the loop.
    std::function<void(Session&)> after_wait;
    // The process ends with the run (the program's own run, not a test's):
    // the toolkit's window and host are left standing for the exit, which
    // ends them without running their teardown.
    bool process_ends = false;
};

// The panel "/dev/fb0" as the board asks: the display owner's client when
// ORVELL_DISPLAY_SOCKET names an owner already running; on a panel without
// EPDC the session's own back end (the vendor bridge or the software timing
// controller) with the display owner bound to its socket; else the EPDC
// framebuffer.
orvell_platform::Result<velmar_ui::fb::SessionPanel> open_board_panel(const orvell_platform::DeviceProfile& profile);

// ORVELL_REMARKABLE_ROOT as it is set (an empty value included), else the
// default root.
std::filesystem::path install_root();

// The PIN lock is on in root's "preferences/pin.conf".
bool pin_lock_on(const std::filesystem::path& root);

orvell_platform::Status run(const RunOptions& options = {});

// Two of start-up's steps on a session whose window exists, for tests that
// build the rest of a session themselves: the window's first facts and
// every feature wired.
void first_facts(Session& session);
orvell_platform::Status wire_features(Session& session);
// The session core's own callbacks (terminal, stock updates, power timers,
// Home's cards); wire_features connects them.
void wire_core_callbacks(Session& session);
// What an on-screen key typed, as key presses and releases to the window's
// focused field (special characters as their keys, Ctrl held when asked).
void type_into(velmar_ui::toolkit::Host& host, const velmar_ui::keyboard::Typed& typed);

}  // namespace velmar_launcher::slate_session
