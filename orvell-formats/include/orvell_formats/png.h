// The system's own minimal PNG writer for 8-bit grey images, and the
// screenshot files the reader saves on the card.
//
// No compression library is involved: the image data is stored in
// uncompressed deflate blocks inside a valid zlib stream, which every PNG
// reader accepts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "orvell_platform/error.h"

namespace orvell_formats::png {

// Why a screenshot was not saved.
struct NotSaved {
    enum class Kind { NotMounted, Failed };
    Kind kind = Kind::Failed;
    std::string sentence;  // Failed only

    static NotSaved not_mounted() { return {Kind::NotMounted, {}}; }
    static NotSaved failed(std::string s) { return {Kind::Failed, std::move(s)}; }
    // "<card root> is not mounted, so there is nowhere on the card for a
    // screenshot and nothing was written" (the root being
    // orvell_platform::kCardRoot), or the failure's sentence.
    std::string text() const;
};

// A PNG of a width x height 8-bit grey image (rows packed, top row first).
orvell_platform::Result<std::string> grey(std::span<const std::uint8_t> image, std::uint32_t width,
                                          std::uint32_t height);

// Appends one chunk: length, type, data, CRC-32 of type and data.
void chunk(std::string& out, std::string_view type, std::string_view data);

// CRC-32 (the PNG and zlib polynomial) and Adler-32, for the writer and
// its tests.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);
std::uint32_t adler32(std::span<const std::uint8_t> bytes, std::uint32_t adler = 1);

// The file-name tag of a text: ASCII letters made small, letters and digits
// kept, every run of anything else one "-", no "-" at either end; "screen"
// when nothing is left.
std::string tag(std::string_view text);

// The screenshot's file name: "YYYYMMDD-HHMMSS-{tag}.png" in UTC.
std::string file_name(std::int64_t seconds, std::string_view tag_text);

// Saves a screenshot to the card's "screenshots" folder (under
// orvell_platform::kCardRoot) when the card is mounted.
std::variant<std::filesystem::path, NotSaved> save(std::span<const std::uint8_t> image, std::uint32_t width,
                                                   std::uint32_t height, std::string_view tag_text);

// The same into a given folder, with the mount state and the clock given.
// The folder is made (0755) and the file written whole through a temporary
// name, so a reader of the folder never sees half a picture.
std::variant<std::filesystem::path, NotSaved> save_in(const std::filesystem::path& folder, bool card_mounted,
                                                      std::span<const std::uint8_t> image, std::uint32_t width,
                                                      std::uint32_t height, std::int64_t seconds,
                                                      std::string_view tag_text);

}  // namespace orvell_formats::png
