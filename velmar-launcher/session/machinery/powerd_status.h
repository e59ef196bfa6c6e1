// What the session asks of the power daemon: whether it runs, and the
// seconds left until its power-off deadline.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmar_launcher::machinery {

// Seconds until the power daemon's power-off deadline, or none (no timer,
// no daemon, no valid deadline file).
std::optional<std::uint64_t> powerd_deadline(const std::filesystem::path& root);

// The seconds left by the daemon's deadline record ("pid deadline minutes",
// the deadline on the boot clock) for the daemon pid and the power-off
// minutes in force, at boot-clock time now; none when the record is not
// theirs or not a deadline.
std::optional<std::uint64_t> deadline_left(std::string_view record, std::uint32_t pid, std::uint64_t minutes,
                                           std::uint64_t now);

// The process number that root's "run/powerd.pid" names when that process
// runs root's "bin/velmar-powerd".
std::optional<std::uint32_t> running_powerd(const std::filesystem::path& root);

}  // namespace velmar_launcher::machinery
