// How much memory the programs still have, from the kernel's figures.
#pragma once

#include <cstdint>
#include <string_view>

#include "orvell_platform/error.h"

namespace velmar_ui::memory {

// Kibibytes available to programs from the text of /proc/meminfo:
// MemAvailable, else MemFree + Buffers + Cached (said once per call),
// else an InvalidData error saying that neither is there.
orvell_platform::Result<std::uint64_t> available_kb(std::string_view meminfo);

}  // namespace velmar_ui::memory
