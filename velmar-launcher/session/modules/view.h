// The window members every page shares: which page is shown and which quick
// panel is open over it. The session's window publishes these, with each
// page's own view record, after a handler or a poll changed them.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace velmar_launcher::remarkable {

struct Navigation {
    std::string current_page;  // "home", "wifi", "share", "update", ...
    std::string open_panel;    // "wifi" for the Wi-Fi panel; empty for none
    friend bool operator==(const Navigation&, const Navigation&) = default;
};

// The clock the modules' timers read; tests hand in their own.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
inline std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

}  // namespace velmar_launcher::remarkable
