// The steady clock the session's timers read; tests hand in their own.
#pragma once

#include <chrono>
#include <functional>

namespace velmar_launcher::machinery {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
inline std::chrono::steady_clock::time_point steady_now() { return std::chrono::steady_clock::now(); }

}  // namespace velmar_launcher::machinery
