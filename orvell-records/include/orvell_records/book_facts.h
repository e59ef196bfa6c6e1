// One book's facts record (face.conf, and Home's record of a book), which the
// sleep faces and Home's row are drawn from, and the files beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvell_records::face {

// One book's facts: face.conf, and Home's record of a book.
struct Facts {
    std::string path;
    std::string title;
    std::string author;
    std::uint32_t percent = 0;  // 0 to 100: what the progress bar draws
    std::string digest;         // the book's identity, naming its sidecars

    // Tolerant: blank and "#" lines skipped, unknown keys passed over, a
    // later line replaces an earlier one, a bad percent keeps the earlier
    // value and prints one line. Never fails.
    static Facts parse(std::string_view text);

    // The record text under the given first comment line; every value is
    // flattened onto one line (readerface::flat), percent capped at 100.
    std::string render_as(std::string_view first_line) const;

    bool operator==(const Facts&) const = default;
};

std::filesystem::path face_path(const std::filesystem::path& folder);   // face.conf
std::filesystem::path cover_path(const std::filesystem::path& folder);  // cover.pgm

}  // namespace orvell_records::face
