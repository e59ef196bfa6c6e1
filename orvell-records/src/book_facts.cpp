/*
 * Turns the facts kept in a book's face.conf into a Facts value and back into text. Parsing starts
 * from a default Facts and overwrites just the fields whose keys it recognises. Rendering puts the
 * same five keys beneath a first line the caller chooses. Percent is held to at most 100 in both
 * directions.
 */
#include "orvell_records/book_facts.h"

#include <algorithm>

#include "orvell_formats/decimal_text.h"
#include "orvell_records/readerface.h"

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace orvell_records::face {

namespace text = orvell_platform::text;

std::filesystem::path face_path(const std::filesystem::path& folder) { return folder / "face.conf"; }
std::filesystem::path cover_path(const std::filesystem::path& folder) { return folder / "cover.pgm"; }

Facts Facts::parse(std::string_view input) {
    Facts f;
    for (const auto [key, val] : orvell_formats::detail::key_values(input)) {
        if (key == "path")
            f.path = val;
        else if (key == "title")
            f.title = val;
        else if (key == "author")
            f.author = val;
        else if (key == "digest")
            f.digest = val;
        else if (key == "percent") {
            // A percent that is not a number is logged and leaves the field at its default; the
            // other facts are still read.
            if (auto n = orvell_formats::detail::parse_u32(val)) {
                // percent=250 is kept as 100, percent=42 as 42.
                f.percent = std::min<std::uint32_t>(*n, 100);
            } else {
                orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "face: face.conf says percent=" +
                                                text::quoted(val) + ", which is not a number - the card says 0% read");
            }
        }
    }
    return f;
}

std::string Facts::render_as(std::string_view first_line) const {
    std::string out(first_line);
    out +=
        "\n"
        "# Written by the reader when a book is opened and when it is closed.\n"
        "# percent is the whole number the reading view's progress bar draws.\n"
        "# digest names this book's sidecars, and says which book the cover\n"
        "# and the powered-off face beside them are of.\n";
    out += "path=" + readerface::flat(path) + "\n";
    out += "title=" + readerface::flat(title) + "\n";
    out += "author=" + readerface::flat(author) + "\n";
    // Capped here as well, so the line written stays within 100 whatever the field holds.
    out += "percent=" + std::to_string(std::min<std::uint32_t>(percent, 100)) + "\n";
    out += "digest=" + readerface::flat(digest) + "\n";
    return out;
}

}  // namespace orvell_records::face
