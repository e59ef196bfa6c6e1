// Between the reader's settings and a laid-out book: starting the engine,
// and the device's pixels for a typography size.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "book/settings.h"
#include "crengine/engine.h"

namespace velmar_reader::book {

inline constexpr std::uint32_t kDefaultDpi = 300;
inline constexpr std::uint32_t kCacheBudgetMb = 48;
inline constexpr const char* kHyphenation = "en-GB";

// The panel's dots per inch from the device profile; 300 without one.
std::uint32_t device_dpi();

// Creates the process's one engine from the settings and prepares it. Only
// the engine itself, the page size, the resolution and the book's own
// styles can fail it; the rest degrades with a logged sentence.
std::expected<crengine::engine::Engine, std::string> start(const Settings& settings);

// A typography size (pixels at 300 dpi) in this device's pixels, unless a
// fixed size is given.
std::uint32_t font_pixels(std::uint32_t size, std::optional<std::uint32_t> fixed);
std::uint32_t font_pixels_at(std::uint32_t size, std::optional<std::uint32_t> fixed, std::uint32_t dpi);

}  // namespace velmar_reader::book
