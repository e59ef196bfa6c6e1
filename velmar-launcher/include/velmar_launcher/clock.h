// The monotonic clock the background children are timed by; tests hand in
// their own so that time limits are driven without waiting.
#pragma once

#include <chrono>
#include <functional>

namespace velmar_launcher {

using Clock = std::function<std::chrono::steady_clock::time_point()>;

inline Clock steady_clock() {
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace velmar_launcher
