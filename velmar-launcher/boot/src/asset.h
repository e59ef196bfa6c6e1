// The question picture (chooser.pgm): a binary PGM of exactly the panel's
// size, prepared on the build host. Reading it is the first thing the
// chooser does, before the panel is touched, so a payload without a usable
// picture boots the stock system without a flicker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "orvell_platform/error.h"
#include "orvell_formats/grey_picture.h"

namespace boot_chooser {

// The picture, or the sentence that says what is wrong with it: the path
// and " could not be read: ", "cannot read " and the path and the PGM
// reader's complaint, or the path and its size against the panel's.
orvell_platform::Result<orvell_formats::face::Grey> read_asset(const std::filesystem::path& path, std::uint32_t width,
                                                               std::uint32_t height);
// The same check on bytes already in memory (what the fuzz target feeds).
orvell_platform::Result<orvell_formats::face::Grey> decode_asset(std::string_view bytes, const std::string& path,
                                                                 std::uint32_t width, std::uint32_t height);

// RGB565 of a grey level, as the panel surface holds it.
constexpr std::uint16_t rgb565_of(std::uint8_t g) noexcept {
    return static_cast<std::uint16_t>((g >> 3) << 11 | (g >> 2) << 5 | (g >> 3));
}

}  // namespace boot_chooser
