// What the Get books page shows for a browser state.
#include <algorithm>

#include "orvell_platform/text.h"
#include "velmar_launcher/menu_placement.h"
#include "features/catalogues/opds/get_books.h"

namespace velmar_launcher::opds {

namespace {
// Text made only of white space counts as blank, so it gets the same fallback as an empty title.
bool blank(std::string_view s) { return orvell_platform::text::trim(s).empty(); }
}  // namespace

// With a feed open the list holds just that feed's entries for the current page. Otherwise it
// holds the saved catalogues, an add row while there is room below max_catalogues, and the format
// row.
std::vector<BrowserRow> GetBooks::rows() const {
    std::vector<BrowserRow> out;
    if (feed_open) {
        for (std::uint32_t r = 0; r < page_rows; ++r) {
            const Entry* e = entry_at_row(r);
            // A short last page ends at the first row without an entry.
            if (!e) break;
            BrowserRow row;
            bool book = e->has_acquisition();
            row.title = blank(e->title) ? "Untitled" : e->title;
            row.detail = book ? std::string(orvell_platform::text::trim(e->author)) : "";
            row.note = e->note();
            row.kind = book ? RowKind::Book : RowKind::Section;
            out.push_back(std::move(row));
        }
        return out;
    }
    for (const Catalogue& c : catalogues) out.push_back({c.name, "", host_of(c.url), true, RowKind::Catalogue});
    if (catalogues.size() < max_catalogues) out.push_back({"Add a catalogue", "", "", false, RowKind::AddCatalogue});
    out.push_back({"Download", "", epub3_only ? "EPUB 3 only" : "Any format", false, RowKind::FormatRow});
    return out;
}

std::string GetBooks::heading() const {
    if (!feed_open) return "Get books";
    return blank(feed.title) ? catalogue_name : feed.title;
}

// Splits the heading at "::" and keeps the last piece as the heading: "A::B::C" gives "C" with the
// trail "A · B". A search query replaces that trail entirely.
std::pair<std::string, std::string> GetBooks::heading_and_trail() const {
    if (!feed_open) return {"Get books", ""};
    std::string h = heading();
    std::vector<std::string> pieces;
    for (std::size_t i = 0;;) {
        auto sep = h.find("::", i);
        // At least one piece is pushed even when there is no separator or the heading is empty,
        // which back() and pop_back() below rely on.
        pieces.push_back(h.substr(i, sep == std::string::npos ? std::string::npos : sep - i));
        if (sep == std::string::npos) break;
        i = sep + 2;
    }
    std::string last = pieces.back();
    pieces.pop_back();
    std::string trail;
    if (!query.empty())
        trail = query;
    else
        for (const auto& p : pieces) trail += (trail.empty() ? "" : " \u00B7 ") + p;
    return {last, trail};
}

std::string GetBooks::count_text() const {
    // A missing total and a total of zero both give no text, so "0 of 0" is not shown.
    if (!feed_open || !feed.total_results || *feed.total_results == 0) return {};
    return std::to_string(feed.entries.size()) + " of " + std::to_string(*feed.total_results);
}

std::string GetBooks::empty_text() const {
    // rows() adds no catalogue or format rows while a feed is open, so an empty list really means
    // no entries. A pending request holds the message back.
    if (feed_open && rows().empty() && !pending) return "That catalogue answered with nothing on this page.";
    return {};
}

std::string GetBooks::search_label() const {
    // An empty label means the open feed has neither kind of search to offer.
    if (!feed_open || (!search && !search_template)) return {};
    return query.empty() ? "this catalogue" : query;
}

// Copies the whole state into the window on each call, so a value that has become empty also
// overwrites what was shown before.
void GetBooks::show(GetBooksWindow& w) const {
    w.get_books_rows = rows();
    auto [heading_text, trail] = heading_and_trail();
    w.get_books_heading = heading_text;
    w.get_books_trail = trail;
    w.get_books_count_text = count_text();
    w.get_books_search_label = search_label();
    w.get_books_status = status_text();
    w.get_books_empty_text = empty_text();
    auto [current, count] = page_position();
    w.get_books_page = static_cast<std::int32_t>(current);
    w.get_books_page_count = static_cast<std::int32_t>(count);
    if (row_menu) {
        w.get_books_menu_key = "row";
        w.get_books_menu_rows = {"Edit", "Remove"};
        // The vertical anchor moves by 120 for each row: row 2 gives 441 + 240 + 60 = 741.
        auto p = place_side_menu(2, 1110.0f, 441.0f + 120.0f * static_cast<float>(*row_menu) + 60.0f, 380.0f);
        w.get_books_menu_x = p.x;
        w.get_books_menu_y = p.y;
        w.get_books_menu_width = p.width;
        w.get_books_menu_pointer_side = p.pointer_side;
        w.get_books_menu_pointer_offset = p.pointer_offset;
    } else {
        // Only the key and the rows are cleared. The position fields keep their last values until
        // a menu opens again.
        w.get_books_menu_key.clear();
        w.get_books_menu_rows.clear();
    }
}

}  // namespace velmar_launcher::opds
