// The publish functions of the module records that came after the window's
// first set: the library page, the on-screen keyboard, Get books and the PIN
// page.

#include "orvell_platform_linux/input.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include "features/book_details/book_details.h"
#include "modules/books.h"
#include "wiring/publish.h"
#include "wiring/window_values.h"
#include "velmar_ui/toolkit/key_cap.h"

namespace velmar_launcher::ui {

namespace {

using values::picture;
using values::text;
using values::texts;

std::vector<BookRow> book_rows(const std::vector<modules::books::LibraryRow>& rows) {
    std::vector<BookRow> out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        BookRow row;
        row.title = text(r.title);
        row.subtitle = text(r.subtitle);
        row.count = text(r.count);
        row.detail = text(r.detail);
        row.cover = picture(r.cover);
        row.has_cover = static_cast<bool>(r.cover);
        row.cover_width = static_cast<float>(r.cover_width);
        row.marked = r.marked;
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<MenuEntry> menu(const std::vector<library::MenuRow>& rows) {
    std::vector<MenuEntry> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(MenuEntry{text(r.label), text(r.detail), r.marked});
    return out;
}

}  // namespace

void publish(const MainWindow& w, const modules::books::LibraryView& v) {
    auto batch = w.batch();
    w.set_library_rows(book_rows(v.library_rows));
    w.set_library_page(v.library_page);
    w.set_library_page_count(v.library_page_count);
    w.set_library_group_mode(v.library_group_mode);
    w.set_library_group_title(text(v.library_group_title));
    w.set_library_filter_label(text(v.library_filter_label));
    w.set_library_sort_label(text(v.library_sort_label));
    w.set_library_empty_title(text(v.library_empty_title));
    w.set_library_empty_text(text(v.library_empty_text));
    w.set_library_notice(text(v.library_notice));
    w.set_library_shows_covers(v.library_shows_covers);
    w.set_library_cover_view(v.library_cover_view);
    w.set_collections_hint(v.collections_hint);
    w.set_library_at_top(v.library_at_top);
    w.set_library_grouping_shown(v.library_grouping_shown);
    w.set_library_group_choices(texts(v.library_group_choices));
    w.set_library_menu_key(text(v.library_menu_key));
    w.set_library_menu_rows(menu(v.library_menu_rows));
    w.set_library_menu_x(v.library_menu_x);
    w.set_library_menu_y(v.library_menu_y);
    w.set_library_menu_width(v.library_menu_width);
    w.set_library_menu_pointer_x(v.library_menu_pointer_x);
    w.set_library_menu_pointer_side(v.library_menu_pointer_side);
    w.set_library_menu_from_header(v.library_menu_from_header);
    features::book_details::write(w, v);
    w.set_opening_title(text(v.opening_title));
    w.set_opening_flag(v.opening_flag);
    w.set_collection_entry_open(v.collection_entry_open);
    w.set_collection_entry_title(text(v.collection_entry_title));
    w.set_collection_entry_text(text(v.collection_entry_text));
    w.set_collection_entry_message(text(v.collection_entry_message));
    w.set_collection_entry_mode(v.collection_entry_mode);
    w.set_chooser_collection(text(v.chooser_collection));
    w.set_chooser_message(text(v.chooser_message));
    w.set_chooser_rows(book_rows(v.chooser_rows));
    w.set_chooser_page(v.chooser_page);
    w.set_chooser_page_count(v.chooser_page_count);
}

}  // namespace velmar_launcher::ui
