// Formats a facade line only when its level is on, so the real-time threads
// pay nothing for lines nobody reads.
#pragma once

#include <fmt/format.h>

#include <string_view>
#include <utility>

#include "swtcon/logging.h"

namespace swtcon::detail {

template <class... Args>
void log_at(logging::Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
    if (!logging::enabled(level)) return;
    logging::emit(level, target, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace swtcon::detail
