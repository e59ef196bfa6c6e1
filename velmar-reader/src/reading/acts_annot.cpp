/*
 * Runs the annotation sheet's menus as two steps, opening and picking, joined by the view's
 * annot_menu. A pick closes the menu first and then acts on its row, so a row out of range still
 * closes it. A new filter or sort goes back to page 0, and an export leaves its outcome in
 * annot_message, which stays until a menu action clears it.
 */
#include "reading/acts_annot.h"

#include "modes/engine_books.h"
#include "modes/notes_export.h"
#include "reading/loop.h"
#include "say.h"
#include "orvell_records/annotexport.h"
#include "orvell_records/notes.h"

namespace velmar_reader::app {

namespace {

void log_arrangement(const view::View& v) {
    say("annotations: filter " + std::string(orvell_records::notes::label(v.annot_filter)) + ", sort " +
        (v.annot_sort == 0 ? "Recent" : "Location"));
}

void export_notes(Reading& r) {
    // The document is dereferenced unchecked, so a book must be open here.
    auto& doc = *r.book->doc;
    view::View& v = *r.view;
    // The book's own title and author where the engine gives them; the
    // export still goes out without them.
    const std::string title = doc.title().value_or("");
    const std::string author = doc.author().value_or("");
    DocumentNotes places(doc);
    const auto written = export_current_notes(places, r.book_path, title, author, r.chapters, r.book->pages,
                                              orvell_records::annotexport::folder());
    if (written) {
        // The message box gets the bare file name; the log line has the full path.
        v.annot_message = "Exported to Notes\n" + written->filename().string();
        say("notes exported to " + written->string());
    } else {
        v.annot_message = "Could not export notes\n" + written.error().text();
        say("could not export notes: " + written.error().text());
    }
}

}  // namespace

void annot_menu_opened(Reading& r, const std::string& menu) {
    view::View& v = *r.view;
    const auto wanted = view::parse_menu(menu);
    v.annot_message.clear();
    // Three cases: a known name that is not open opens, the name already open toggles shut, and an
    // unknown one parses to nothing and closes.
    v.annot_menu = wanted && v.annot_menu != wanted ? wanted : std::nullopt;
    r.dirty = true;
}

void annot_menu_picked(Reading& r, std::uint32_t index) {
    view::View& v = *r.view;
    if (!v.annot_menu) return;
    // Copied out before the reset, which empties the optional it comes from.
    const view::Menu menu = *v.annot_menu;
    v.annot_menu.reset();
    r.dirty = true;
    switch (menu) {
        case view::Menu::Filter:
            // The row number is cast straight to the filter, so the bound must match the enum:
            // rows 0 to 3.
            if (index > 3) return;
            v.annot_filter = static_cast<orvell_records::notes::Filter>(index);
            v.annot_page = 0;
            log_arrangement(v);
            return;
        case view::Menu::Sort:
            // Row 0 sorts by Recent and row 1 by Location, as log_arrangement names them.
            if (index > 1) return;
            v.annot_sort = static_cast<std::uint8_t>(index);
            v.annot_page = 0;
            log_arrangement(v);
            return;
        case view::Menu::More:
            if (index == 0) export_notes(r);
            return;
    }
}

}  // namespace velmar_reader::app
