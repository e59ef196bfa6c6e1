// The arguments of the thumbnail mode: BOOK OUT.pgm [WIDTH HEIGHT].
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_reader::thumbargs {

inline constexpr std::uint32_t kDefaultWidth = 256;
inline constexpr std::uint32_t kDefaultHeight = 339;
inline constexpr std::uint32_t kLargest = 2048;

// The thumbnail's box, or the sentence that refuses the arguments.
orvell_platform::Result<std::pair<std::uint32_t, std::uint32_t>> bounds(const std::vector<std::string>& args);

}  // namespace velmar_reader::thumbargs
