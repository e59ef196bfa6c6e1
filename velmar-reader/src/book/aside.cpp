/*
 * Keeps a second layout beside the open book's main one, and moves the main one to and from its
 * stored position. open_aside starts the second layout on the document, gives it its settings,
 * opens the book in it and counts its pages; lay_out_aside later finds that layout through the
 * document and changes its shape. Both stop at the first step that fails and return its sentence.
 * restore reads the position that remember saves, under the same book string.
 */
#include "book/aside.h"

#include "book/start.h"
#include "say.h"

namespace velmar_reader::book {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

namespace {

std::string refused(const char* what, const crengine::error::Error& e) {
    return std::string("the second layout refused ") + what + ": " + e.text();
}

}  // namespace

orvell_platform::Result<std::uint32_t> open_aside(crengine::document::Document& doc, std::string_view book,
                                                  const orvell_records::typography::Resolved& t,
                                                  std::optional<std::uint32_t> fixed_px, bool header, bool footer,
                                                  std::uint32_t width, std::uint32_t height) {
    const std::string b(book);
    auto aside = doc.start_aside();
    if (!aside)
        return fail(ErrorKind::Other,
                    "the engine would not open a second layout of " + b + ": " + aside.error().text());
    if (auto r = aside->set_page_size(width, height); !r)
        return fail(ErrorKind::Other, refused("the page size", r.error()));
    if (auto r = aside->set_dpi(device_dpi()); !r) return fail(ErrorKind::Other, refused("the resolution", r.error()));
    if (auto r = aside->set_embedded_styles(true); !r)
        return fail(ErrorKind::Other, refused("the book's own styles", r.error()));
    // apply's error is already a whole sentence, so it is passed on as it stands.
    if (auto r = apply(*aside, t, fixed_px, width, height, header, footer); !r) return std::unexpected(r.error());
    // The size, resolution, styles and typography are all set before the book is opened, so the
    // count below is for the final shape.
    if (auto r = aside->open(b); !r)
        return fail(ErrorKind::Other, b + " would not open a second time: " + r.error().text());
    auto pages = aside->page_count();
    if (!pages)
        return fail(ErrorKind::Other, "the second layout of " + b + " laid out to nothing: " + pages.error().text());
    return *pages;
}

// Needs an earlier open_aside. Only the page size and the typography are sent again; the
// resolution and the embedded styles stay as open_aside set them.
orvell_platform::Result<std::uint32_t> lay_out_aside(crengine::document::Document& doc,
                                                     const orvell_records::typography::Resolved& t,
                                                     std::optional<std::uint32_t> fixed_px, bool header, bool footer,
                                                     std::uint32_t width, std::uint32_t height) {
    auto aside = doc.aside();
    if (!aside) return fail(ErrorKind::Other, "there is no second layout of this book to lay out");
    if (auto r = aside->set_page_size(width, height); !r)
        return fail(ErrorKind::Other, refused("the page size", r.error()));
    if (auto r = apply(*aside, t, fixed_px, width, height, header, footer); !r) return std::unexpected(r.error());
    auto pages = aside->page_count();
    if (!pages) return fail(ErrorKind::Other, "the second layout laid out to nothing: " + pages.error().text());
    return *pages;
}

// False covers both a book with no stored position and a position the engine rejects; only the
// second is logged.
bool restore(crengine::document::Document& doc, std::string_view book) {
    auto stored = orvell_records::store::load(book);
    if (!stored) return false;
    if (auto r = doc.go_to_position(crengine::document::Position(*stored)); !r) {
        say("the saved position no longer resolves in " + std::string(book) + ": " + r.error().text() +
            ". Opening at the beginning.");
        return false;
    }
    return true;
}

void remember(crengine::document::Document& doc, std::string_view book, const std::optional<Record>& record) {
    // With no record given, the stored bars and relayout time are read and saved back with the new
    // position. The argument of value_or is evaluated first, so the store is read even when a
    // record is given.
    const Record r = record.value_or(
        Record{orvell_records::store::load_bars(book).value_or(false), orvell_records::store::load_relayout(book)});
    auto at = doc.position();
    // Returning before the save leaves the earlier stored position in place.
    if (!at) {
        say("the engine would not say where we are (" + at.error().text() + "), so this page is not being remembered.");
        return;
    }
    orvell_records::store::save(book, at->as_str(), r.bars, r.relayout_ms);
}

}  // namespace velmar_reader::book
