// The window members every page shares: which page is shown and which quick
// panel is open over it. The session's window publishes these, with each
// page's own view record, after a handler or a poll changed them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmar_launcher::remarkable {

struct Navigation {
    std::string current_page;  // "home", "wifi", "share", "update", ...
    std::string open_panel;    // "wifi" for the Wi-Fi panel; empty for none
    friend bool operator==(const Navigation&, const Navigation&) = default;
};

// One of the session's two request cells: the index of the book (among the
// library's records) or of the app (among the installed apps) to open, -1
// while none waits. Callbacks write it; the loop takes it and puts -1 back
// when the session is quiet. A later request replaces one not yet taken.
using RequestCell = std::shared_ptr<std::int64_t>;

// The clock the modules' timers read; tests hand in their own.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
inline std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

}  // namespace velmar_launcher::remarkable
