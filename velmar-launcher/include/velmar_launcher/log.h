// The launcher library's diagnostic lines: the time stamp, then
// "velmar-launcher2: " and the module's own word, which the caller writes
// first ("opds: ", "power: ", "share: ").
#pragma once

#include <string>
#include <string_view>

#include "orvell_platform_linux/log.h"

namespace velmar_launcher {

inline void say(std::string_view module_text) {
    orvell_platform_linux::log::say("velmar-launcher2: " + std::string(module_text));
}

}  // namespace velmar_launcher
