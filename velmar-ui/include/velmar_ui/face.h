// Grey pictures and the book facts record that the faces and Home's row are
// drawn from.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_ui::face {

// An 8-bit grey picture: row-major, top row first, 0 black, 255 paper white.
// pixels always holds width × height bytes.
struct Grey {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // A picture of that size, all paper white.
    static Grey paper(std::uint32_t width, std::uint32_t height);
    // The binary PGM file: "P5\n{width} {height}\n255\n" and the pixels.
    std::string pgm() const;

    bool operator==(const Grey&) const = default;
};

// A binary PGM (P5, maxval 255) held whole in memory, or the sentence that
// says which header field is wrong.
std::expected<Grey, std::string> read_pgm(std::string_view bytes);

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

}  // namespace velmar_ui::face
