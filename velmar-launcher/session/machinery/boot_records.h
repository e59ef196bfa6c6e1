// The small records that tell the boot scripts how the last start went:
// the boot counter, the "session up" mark, and the time a start is given to
// settle.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "orvell_platform/error.h"

namespace velmar_launcher::machinery {

// "preferences/boot-count": 0 when absent or not a number.
std::uint32_t read_boot_count(const std::filesystem::path& root);
orvell_platform::Status clear_boot_count(const std::filesystem::path& root);
// Writes the wall clock's seconds to "preferences/session-up".
orvell_platform::Status mark_session_live(const std::filesystem::path& root);
// ORVELL_SESSION_SETTLE_SECONDS, else 120 seconds.
std::chrono::seconds settle_time();

}  // namespace velmar_launcher::machinery
