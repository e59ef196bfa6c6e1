// The text of a dictionary entry as senses, and the stems a word is looked
// up under when the word itself is missing. Pure functions: texts in, texts
// out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar_reader::dict {

struct Sense {
    // A part of speech or other heading written on a line of its own before
    // the sense; empty when there is none.
    std::string label;
    // The sense's text without its number and its quoted examples.
    std::string definition;
    // The quoted examples, without their quotation marks.
    std::vector<std::string> examples;
    bool operator==(const Sense&) const = default;
};

// Splits a plain entry text into senses. Dictionaries lay their entries out
// in several ways (one paragraph; numbered senses "1." or "1)"; a part of
// speech on its own line; quoted examples on the sense's line or on lines of
// their own); any text gives readable senses, at worst one sense holding the
// whole text.
std::pair<std::string, std::vector<Sense>> parse_body(std::string_view headword, std::string_view text);

// The rest of a line that starts with digits and ")" or ".", trimmed;
// nothing for any other line.
std::optional<std::string> strip_sense_number(std::string_view line);

// The definition before the first double quote (trailing ";" and ","
// removed) and the quoted examples after it.
std::pair<std::string, std::vector<std::string>> split_quotes(std::string_view line);

// Candidate stems of a lower-case word, in rule order ("studies" gives
// "studie", "studi", "study"), without empties, the word itself or repeats.
std::vector<std::string> stems(std::string_view word);

}  // namespace velmar_reader::dict
