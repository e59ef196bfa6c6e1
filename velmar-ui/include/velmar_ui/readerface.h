// The reader's writers of Home's record of a book and its thumbnail.
//
// Every file here is written whole under a companion name (the extension
// replaced by "new") and renamed into place, so Home's row and the
// statistics app never see half a file. Writers return the list of problems
// in the order they happened; the caller logs them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velmar_ui/face.h"

namespace velmar_ui::readerface {

using Facts = face::Facts;

// What to do with a stored picture.
struct Change {
    enum Kind : std::uint8_t { Put, Remove, Keep };
    Kind kind = Keep;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // grey, row-major (Put only)

    static Change put(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> px) {
        return {Put, w, h, std::move(px)};
    }
    static Change remove() { return {Remove, 0, 0, {}}; }
    static Change keep() { return {}; }
};

// Line feeds, carriage returns, "#" and "=" become blanks, then the value is
// trimmed: a value can neither break its line nor start a comment or key.
std::string flat(std::string_view value);

// The PGM bytes of a picture, or why it is not one.
std::expected<std::string, std::string> pgm(std::uint32_t width, std::uint32_t height,
                                             const std::vector<std::uint8_t>& pixels);

// Writes the bytes through the companion name and a rename; the problem
// sentence on failure.
std::optional<std::string> atomically(const std::filesystem::path& path, std::string_view bytes);

// Home's record of a book and its thumbnail: makes both parent folders,
// applies the thumbnail change, then writes the record.
std::vector<std::string> write_home(const std::filesystem::path& record, const std::filesystem::path& thumb,
                                    const Facts& facts, const Change& thumb_change);

}  // namespace velmar_ui::readerface
