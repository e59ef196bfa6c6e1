// The base direction of a book's paragraphs. MuPDF sets a paragraph right
// to left only where the markup names the direction (a dir attribute), and
// every other one from the left, so an Arabic or Hebrew paragraph that says
// nothing (a plain text's line, a FictionBook's <p>) ran left to right: its
// Latin words out of order, its short last line at the left. The shim
// names the direction itself wherever the markup leaves it out: by the
// markup's language where that is written right to left, else by the
// paragraph's first strong character (the rule of the Unicode
// bidirectional algorithm, which FriBiDi and ICU follow).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace crengine_shim {

enum class Direction { Neutral, Ltr, Rtl };

// The direction of the first strong character of text (letters and
// digits of the scripts written right to left are right to left, the
// others' letters left to right; punctuation, spaces and digits are
// neutral). markup: text is XML, whose tags, entities and character
// references are neutral; the scan then ends at the end tag named until
// (a paragraph's own text only). At most the first 4 KB are looked at.
Direction first_strong(std::string_view text, bool markup = false, std::string_view until = {});

// Whether a language tag names a language written right to left ("ar",
// "he-IL", "fa", "ur", "yi", "ku-Arab"; "az-Latn" is not).
bool rtl_language(std::string_view tag);

// Whether an element's own attributes name a direction: its dir ("rtl",
// "ltr"), else its lang or xml:lang when that language is written right to
// left. Neutral where they name none.
Direction named_direction(std::string_view dir, std::string_view lang);

// A FictionBook's or HTML page's markup with every paragraph (p, li, a
// verse line, a subtitle, a heading, a table cell) that runs right to left
// given the class velmar-rtl, which the stylesheets set from its start
// side, and dir="rtl" where neither it nor an element around it names a
// direction; rtl_book: the book's own language (a FictionBook's <lang>) is
// written right to left, so a paragraph that names nothing runs so. None
// when no paragraph runs right to left (one scan, no copy).
std::optional<std::string> with_directions(std::string_view page, bool rtl_book);

}  // namespace crengine_shim
