// The bridge's diagnostic lines: "panel-bridge: " and the text, one write.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

namespace panel_bridge {

inline void say(std::string_view text) {
    std::string line = "panel-bridge: ";
    line.append(text);
    line.push_back('\n');
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(2, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace panel_bridge
