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

#include "frame.h"
#include "orvell_platform/error.h"

namespace velmar_launcher::ui {
class MainWindow;
}

namespace velmar_launcher::slate_session {

struct Session;

// Reads the battery under the power-supply folder and shows its charge,
// status word and report in the window; with no battery readable, an
// unknown charge and no status (a bolt of an earlier reading would stay).
void show_battery(const ui::MainWindow& w, const std::filesystem::path& power_supply);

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

// The wait's time-out and the descriptors, then the wait itself.
WaitPlan plan_wait(Session& session);
void wait(Session& session, const WaitPlan& plan);

}  // namespace velmar_launcher::slate_session
