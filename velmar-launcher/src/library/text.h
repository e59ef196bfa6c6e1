// Text rules the launcher library's lists share.
#pragma once

#include <string>
#include <string_view>

namespace velmar_launcher::text {

// The full Unicode lower-case mapping (locale-independent, so "İ" gives
// "i̇" and "ẞ" gives "ß"); invalid UTF-8 becomes U+FFFD first.
std::string lower(std::string_view s);

// One diagnostic line of the library: the time stamp, then
// "velmar-launcher2: " and the message (which starts with its module word).
void say(std::string_view message);

}  // namespace velmar_launcher::text
