/*
 * Sorts a word into book or document and words a message about the choice. parse takes everything
 * except "document" as a book, so unknown is the way to notice a word it did not recognise.
 */
#include "orvell_records/openkind.h"

#include "orvell_platform/text.h"

namespace orvell_records::openkind {

Kind Kind::parse(std::string_view text) { return orvell_platform::text::trim(text) == "document" ? Document : Book; }

bool unknown(std::string_view text) {
    std::string_view t = orvell_platform::text::trim(text);
    // Empty text counts as known.
    return !(t.empty() || t == "book" || t == "document");
}

std::string said(Kind kind, std::string_view name) {
    std::string out(name);
    if (kind == Kind::Document) {
        out += " is a document and not a book, so this run writes no Home record, no thumbnail and no sleeping face";
    } else {
        out += " is a book, so this run keeps the shell's own records";
    }
    return out;
}

}  // namespace orvell_records::openkind
