// The reader's diagnostic lines: the time stamp, a blank, "velmar-reader: "
// and one sentence, on standard error in one write.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "orvell_platform_linux/log.h"

namespace velmar_reader {

inline void say(std::string_view sentence) {
    std::string line = "velmar-reader: ";
    line += sentence;
    orvell_platform_linux::log::say(line);
}

// Whole milliseconds of a duration, cut rather than rounded.
template <class Rep, class Period>
std::uint64_t whole_ms(std::chrono::duration<Rep, Period> d) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

inline std::uint64_t ms_since(std::chrono::steady_clock::time_point start) {
    return whole_ms(std::chrono::steady_clock::now() - start);
}

inline std::uint64_t ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace velmar_reader
