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
#include <utility>
#include <vector>

#include "xml.h"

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

// The directions a page's markup names, followed one tag at a time: a
// paragraph (p, li, a verse line, a subtitle, a heading, a table cell) runs
// right to left by its own dir or language, else by the nearest element
// around it that names one (<html> among them), else by the book's
// language (rtl_book: written right to left), else by its first strong
// character.
class DirectionWalk {
public:
    explicit DirectionWalk(bool rtl_book) : rtl_book_(rtl_book) {}
    // Every start tag, in order; after: the page's bytes after the tag.
    // True for a paragraph that runs right to left.
    bool start(const xml::Token& t, std::string_view name, std::string_view after);
    // Every end tag, in order.
    void end(std::string_view name);

private:
    bool rtl_book_;
    // Each open element's name and the direction named on it or above it.
    std::vector<std::pair<std::string, Direction>> open_;
};

// Copies page from copied up to the end of the start tag t into out, the
// tag given the classes (space-separated; each one it lacks) and, when rtl,
// the class velmar-rtl and dir="rtl" of its own. MuPDF sets a paragraph
// right to left only by a dir on the paragraph itself: not by its lang, nor
// by a dir or lang on an element around it, <html>'s either.
void mark_start(std::string_view page, const xml::Token& t, std::string_view classes, bool rtl, std::string& out,
                std::size_t& copied);

// A FictionBook's or HTML page's markup with every paragraph that runs
// right to left (DirectionWalk) given the class velmar-rtl, which the
// stylesheets set from its start side, and dir="rtl"; rtl_book: the book's
// own language (a FictionBook's <lang>) is written right to left. None when
// no paragraph runs right to left (one scan, no copy).
std::optional<std::string> with_directions(std::string_view page, bool rtl_book);

}  // namespace crengine_shim
