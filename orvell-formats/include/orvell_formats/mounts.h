// The kernel's mounts table (/proc/mounts) as text.
#pragma once

#include <string_view>

namespace orvell_formats::mounts {

// Whether a line of the mounts table has exactly path as its second field.
bool is_mounted(std::string_view mounts, std::string_view path);

}  // namespace orvell_formats::mounts
