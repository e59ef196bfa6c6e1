// What the tests and the hosts draw, and small checks on processes that
// both test programs share.
#pragma once

#include <sys/syscall.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "orvell_testing/process.h"

namespace orvell_koreader_testing {

// The known frame of a seed: no two neighbouring pixels alike, and no row
// or column like another, so a turned, shifted or mirrored copy shows. The
// hosts (tests/host.c, tests/host.lua) compute the same numbers.
inline std::uint16_t pattern_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    return static_cast<std::uint16_t>((x * 3u + y * 1409u + seed * 7919u) & 0xFFFFu);
}

// A whole frame of width x height pixels in row order.
inline std::vector<std::uint16_t> pattern(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::vector<std::uint16_t> px(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) px[std::size_t{y} * width + x] = pattern_pixel(x, y, seed);
    return px;
}

// Waits until the thread or process whose /proc folder this is sits in a
// blocking read; false when it did not within the time (or /proc does not
// say, in which case the caller has given it that long). Under an emulator
// /proc numbers the calls as the build machine's kernel does, not as the
// program's own headers: there any blocking call counts.
inline bool blocked_in_read(const std::string& proc_dir, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    const std::string want = std::to_string(SYS_read) + " ";
    const bool emulated = orvell_testing::emulator().has_value();
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(proc_dir + "/syscall");
        std::string line;
        if (std::getline(in, line) && (emulated ? !line.empty() && line != "running" : line.rfind(want, 0) == 0))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace orvell_koreader_testing
