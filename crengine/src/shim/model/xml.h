// A small tag scanner for the book files the shim reads itself (EPUB
// package and container files, chapters, FB2 descriptions). It does not
// build a tree: it walks tags and text in order and tells where each one
// lies, so a chapter can be copied with small changes at known places.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crengine_shim::xml {

struct Attr {
    std::string_view name;   // as written, prefix included
    std::string_view value;  // raw, entities not replaced
};

enum class Kind { Text, Start, End, Other };

struct Token {
    Kind kind = Kind::Other;
    std::size_t begin = 0, end = 0;  // the token's bytes in the source
    std::string_view name;           // tags: the name as written
    std::vector<Attr> attrs;         // start tags
    bool self_closing = false;
    // Where a new attribute may be inserted in a start tag (before "/>"
    // or ">").
    std::size_t attr_insert = 0;
};

class Scanner {
public:
    explicit Scanner(std::string_view src) : src_(src) {}
    // Next token; false at the end.
    bool next(Token& t);
    // The next token is the text of an element whose start tag was the
    // last token and whose text HTML reads as it stands (a script, a
    // style): everything up to its end tag, "</name" in any case followed
    // by a space, "/" or ">" (to the end for an empty name), as one text
    // token, none when it is empty; then tags are read again. A "<" in a
    // script begins no element, and its "</p>" ends none. With sections,
    // a CDATA section or a comment in it is passed over whole, as XML
    // reads them.
    void raw_text(std::string_view name, bool sections);

private:
    std::string_view src_;
    std::size_t pos_ = 0;
    std::string_view raw_name_;
    bool raw_ = false, raw_sections_ = false;
    // Where the raw text that begins at pos_ ends.
    std::size_t raw_end() const;
};

// The local part of a name ("epub:type" gives "type"), lowered to ASCII
// lower case.
std::string local_name(std::string_view name);
// The value of an attribute by local name, entities replaced; empty when
// absent.
std::string attr(const Token& t, std::string_view local);
bool has_attr(const Token& t, std::string_view local);
// Replaces the five named entities and numeric character references.
std::string unescape(std::string_view s);
// A document's bytes as UTF-8: the encoding its XML declaration or HTML
// meta element names (or a UTF-16 byte order mark) converted; UTF-8 and
// unknown encodings as they are.
std::string to_utf8(std::string_view bytes);

// Escapes &, <, > and " for use in text or attribute values; a NUL is
// left out (without_nul).
std::string escape(std::string_view s);
// Leaves out every NUL of markup, and every character reference to one
// ("&#0;", "&#x0;"). MuPDF reads a chapter's markup as a C string, and the
// text its parser makes of it: a NUL (which no XML may hold, and a damaged
// text can) ended the chapter there, or the text after a reference, and
// the rest went undrawn. The other control characters are drawn as
// nothing, as this one now is.
// Nothing when the markup holds neither, or is in UTF-16.
std::optional<std::string> without_nul(std::string_view markup);
// An HTML page (UTF-8) as well-formed XHTML, read the way a browser reads
// it (HTML5 parsing) and written back with every element closed, unknown
// or unwritable names dropped and text escaped. A converted book's pages
// go to MuPDF as XHTML; MuPDF's own retry of a page that is not XML as
// HTML crashes on some pages (an empty end tag before an unknown element).
std::string xhtml_from_html(std::string_view html);

}  // namespace crengine_shim::xml
