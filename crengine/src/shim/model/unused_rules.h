// A book's stylesheet without the rules no element of one chapter can take.
//
// MuPDF matches every element of a chapter against every rule of every
// stylesheet the chapter names, one by one: a book made by a documentation
// tool ships hundreds of rules for classes its chapters never use, and
// matching them was over a quarter of a first page. A copy that lays out one
// chapter only gets its stylesheets without the rules whose every selector
// asks for a class or an id the chapter's bytes do not hold anywhere.
//
// What is left is what MuPDF reads of the sheet, byte for byte and in its
// order: only plain style rules are ever left out (at-rules, @media blocks
// and @font-face stay), and only those whose selectors and declarations are
// of the plain forms every CSS reader parses alike, so that no rule MuPDF
// would have stopped at is taken away from in front of the rules after it.
// A sheet with anything else it cannot judge (an escape, an unclosed
// comment, string or block, a brace out of place) is given as it is.
#ifndef CRENGINE_SHIM_UNUSED_RULES_H
#define CRENGINE_SHIM_UNUSED_RULES_H

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace crengine_shim {

// The words of a chapter's class and id attributes, folded to lower case:
// all a selector's classes and ids can match in it.
struct ChapterNames {
    std::unordered_set<std::string> words;
};

// Nothing when the chapter's names cannot be told from its bytes (a class
// or an id written with a character reference).
std::optional<ChapterNames> names_of_chapter(std::string_view chapter);

// The sheet without the rules no element of the chapter can match; nothing
// when no rule is left out.
std::optional<std::string> without_unused_rules(std::string_view css, const ChapterNames& chapter);

// Whether chapter copies leave unused rules out (on unless a test compares
// the pages drawn without it).
void leave_out_unused_rules(bool on);
bool leaving_out_unused_rules();

// Sheets given with rules left out, since the start.
unsigned long sheets_made_smaller();

}  // namespace crengine_shim

#endif
