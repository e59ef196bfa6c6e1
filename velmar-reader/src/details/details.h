// The book details card's text: the description cleaned of markup and
// wrapped, and the book file's facts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_reader::details {

enum class Tab : std::uint8_t { Synopsis = 0, Facts = 1 };
std::optional<Tab> parse_tab(std::string_view name);

// The book file's facts the details card lists (the book facts record is
// orvell_records::face::Facts, a record of another kind).
struct Facts {
    std::uint64_t size = 0;  // bytes; 0 when unknown
    std::string language, file_name, folder, format;
    bool operator==(const Facts&) const = default;
};

// One wrapped line; continued is false on the first line of a text.
struct Line {
    std::string text;
    bool continued = false;
    bool operator==(const Line&) const = default;
};

// Markup to paragraphs: block tags break paragraphs, other tags become a
// space, the common named entities are decoded, white space is collapsed,
// and paragraphs are joined by one blank line.
std::string strip_markup(std::string_view description);
std::vector<Line> synopsis(std::string_view description);
// Greedy wrapping at width characters (Unicode scalar values); words longer
// than the width are cut.
std::vector<Line> wrap(std::string_view text, std::size_t width);
// "999 bytes", "1.2 KB", "1.9 MB" (cut, not rounded); "" for 0.
std::string file_size(std::uint64_t bytes);
std::vector<Line> lines_of(const Facts& facts);

}  // namespace velmar_reader::details
