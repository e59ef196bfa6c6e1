// The session's event loop: one turn serves the display owner, polls every
// module in a fixed order, hands the input to the dispatch, renders what
// changed and then sleeps in one wait on every descriptor the session
// serves, bounded by the nearest deadline. It ends on a stop signal, a panel
// fault, a display-owner fault or an error.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>
#include <optional>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/twotone.h"

namespace velmar_launcher::ui {
class MainWindow;
}

namespace velmar_launcher::slate_session {

struct Session;

// Reads the battery under the power-supply folder and shows its charge,
// status word and report in the window; with no battery readable, an
// unknown charge and no status (a bolt of an earlier reading would stay).
void show_battery(const ui::MainWindow& w, const std::filesystem::path& power_supply);

// The texts the loop ends with.
inline constexpr const char* kPanelFailedHome = "the panel failed while Home was in front";

// What the wait of one turn covers.
struct WaitPlan {
    int timeout_ms = 2000;
    bool busy = false;
};

// Runs turns until one ends the session. `after_wait` runs after each wait
// (a test's look between turns).
orvell_platform::Status run_loop(Session& session, const std::function<void(Session&)>& after_wait = {});

// One turn up to (not including) its wait; the session's ending when the
// turn ended it.
std::optional<orvell_platform::Status> turn(Session& session);

// A panel fault seen, then one pump of the display owner: the session's
// ending (the panel quiesced) when either failed. Loops of their own that
// keep the panel (the PIN gate) serve the owner with it too, so a client's
// frames and shots are answered there as well.
orvell_platform::Status serve_owner(Session& session);

// The window's fast-refresh areas (MainWindow::typing_areas) scaled to the
// panel's pixels, outward, within the picture.
velmar_ui::twotone::Zones typing_zones(const Session& session);

// When a save or reload of Home's preferences marked them changed: the
// library's view, Home's cards and the clock pages from them, published.
void preferences_changed(Session& session);

// Renders through the path the window asks for, and does what follows a
// frame: the first-frame line, the package-ready marker, the screen line.
orvell_platform::Status render_and_mark(Session& session);

// The hand-over page, drawn just before a book's reader takes the panel:
// "Opening" and the book's title ("book" without one), rendered at once; it
// stays on the glass until the reader's first frame replaces it.
orvell_platform::Status show_handover(Session& session, const std::filesystem::path& book, std::string_view title);

// The wait's time-out and the descriptors, then the wait itself.
WaitPlan plan_wait(Session& session);
void wait(Session& session, const WaitPlan& plan);

}  // namespace velmar_launcher::slate_session
