// The vocabulary of the reader's list sheets (contents, annotations,
// search results), the places a book can be opened at, the remembered
// searches, and the lines a dictionary answer becomes on the look-up card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dict/dictionary.h"

namespace velmar_reader::sheets {

// Which list sheet is open; the view keeps 0 for none.
enum class Sheet : std::uint8_t { Contents = 1, Annotations = 2, Search = 3 };
// "toc", "annot", "search", exactly.
std::optional<Sheet> parse_sheet(std::string_view name);

// Where a book opened with a landing word lands; Page is the page itself.
enum class Landing : std::uint8_t { Page = 0, Details = 1, Annotations = 2, Stats = 3 };
// Unknown words land on the page, with one line saying so.
Landing parse_landing(std::string_view text);

// A trimmed text that starts with "/" and holds no white space is a book
// position; a slash-led text with a space inside is refused with a line.
std::optional<std::string> position(std::string_view text);

// Puts the trimmed text at the front of the recent searches, without its
// earlier copies (ASCII case ignored), keeping ten.
void remember(std::vector<std::string>& recent, std::string_view text);
inline constexpr std::size_t kRecentSearches = 10;

struct TocItem {
    std::string title;
    std::string position;
    std::uint32_t depth = 0;
    std::uint32_t page = 0;  // from 1
    bool operator==(const TocItem&) const = default;
};

struct Match {
    std::string position;
    std::string chapter;
    std::string excerpt;
    bool operator==(const Match&) const = default;
};

// One line of the dictionary card.
struct Line {
    enum Style : std::uint32_t { Plain = 0, Sense = 1, Example = 2 };
    std::string text;
    std::uint32_t style = Plain;
    bool headword = false;
    bool operator==(const Line&) const = default;
};

// The headword, then per sense its label (when it changes), "{n}. {definition}"
// and each example in typographic quotes.
std::vector<Line> lines(std::string_view headword, const std::vector<dict::Sense>& senses);
// The entry's lines, with "{asked} → {form}" after the headword when the
// word was found under another form.
std::vector<Line> hit_lines(const dict::Hit& hit);

}  // namespace velmar_reader::sheets
