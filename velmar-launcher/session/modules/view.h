// The window members every page shares: which page is shown and which quick
// panel is open over it. The session's window publishes these, with each
// page's own view record, after a handler or a poll changed them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "machinery/steady_clock.h"

namespace velmar_launcher::modules {

struct Navigation {
    std::string current_page;  // "home", "wifi", "share", "update", ...
    std::string open_panel;    // "wifi" for the Wi-Fi panel; empty for none
    friend bool operator==(const Navigation&, const Navigation&) = default;
};

// The session's two request cells. Callbacks write them; the loop takes
// them and empties them when the session is quiet. A later request replaces
// one not yet taken.
//
// The app cell holds the index of the app (among the installed apps) to
// open, -1 while none waits.
using RequestCell = std::shared_ptr<std::int64_t>;
// The book cell holds the path of the book to open, none while none waits.
// A path and not an index: Home's records, the library's pages and the
// book list are ordered differently, and a rescan between the tap and the
// opening (a download landing) moves every index, so only the path still
// names the book that was tapped.
using BookRequestCell = std::shared_ptr<std::optional<std::filesystem::path>>;

// The clock the modules' timers read (tests hand in their own).
using machinery::steady_now;
using machinery::SteadyNow;

}  // namespace velmar_launcher::modules
