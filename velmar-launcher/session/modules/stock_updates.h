// The session kind the device page shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmar_launcher::modules::device {

// The device page's session kind.
struct DeviceView {
    std::string session_kind;
};

// "Temporary trial", "Installed" or "Temporary session", with " · Build N"
// when the build is known.
void session_kind_text(std::optional<std::uint64_t> build, DeviceView& view);

}  // namespace velmar_launcher::modules::device
