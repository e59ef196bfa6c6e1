// The kind of session the device page shows: a trial, installed, or
// started by hand for this boot only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmar_launcher::features::device {

// "Temporary trial", "Installed" or "Temporary session", with " \u00B7 Build N"
// when the build is known, from the system's files under the system root.
std::string session_kind_text(std::optional<std::uint64_t> build);

}  // namespace velmar_launcher::features::device
