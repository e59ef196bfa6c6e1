// boot-chooser's lines on standard error: "boot-chooser: " and the text, in
// one write, so the boot log never interleaves them with the bridge's.
#pragma once

#include <string_view>

namespace boot_chooser {

void say(std::string_view text);

}  // namespace boot_chooser
