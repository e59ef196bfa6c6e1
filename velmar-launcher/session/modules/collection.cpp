/*
 * Draws the library's menus and carries a collection edit from the first tap to the saved file.
 * books.menu_key says which menu is up, and books.editor holds the edit in progress: the name
 * being entered, the removal guard, or the chooser's working member list. Each edit copies
 * books.collections, changes the copy and hands it to save, which replaces the original only after
 * the file was written. A failed save therefore leaves the collections in memory as they were, and
 * the entry or chooser stays open with the reason.
 */
#include "modules/collection.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_launcher::modules::collection {

namespace fs = std::filesystem;
namespace lib = velmar_launcher::library;

namespace {

// Compares the paths as text, element by element, without touching the disk, so a book whose file
// is gone can still be found in a list.
bool holds(const std::vector<fs::path>& paths, const fs::path& p) {
    return std::any_of(paths.begin(), paths.end(), [&](const fs::path& q) { return q.compare(p) == 0; });
}

// Moves a page number without wrapping at either end: page 2 with delta -5 gives 0, and page 2
// with delta 3 gives 5. The last real page is not known here; show_book_chooser clamps to it.
std::size_t step(std::size_t page, std::int32_t delta) {
    if (delta < 0) {
        // Widened before the sign change, because the lowest 32-bit value has no positive
        // counterpart in 32 bits.
        const auto back = static_cast<std::size_t>(-static_cast<std::int64_t>(delta));
        return page >= back ? page - back : 0;
    }
    const auto ahead = static_cast<std::size_t>(delta);
    return page > std::numeric_limits<std::size_t>::max() - ahead ? std::numeric_limits<std::size_t>::max()
                                                                  : page + ahead;
}

void place(LibraryView& view, const MenuPlacement& p, bool from_header) {
    view.library_menu_x = p.x;
    view.library_menu_y = p.y;
    view.library_menu_width = p.width;
    view.library_menu_pointer_side = p.pointer_side;
    view.library_menu_pointer_x = p.pointer_offset;
    view.library_menu_from_header = from_header;
}

}  // namespace

// Builds the rows and the placement in locals and writes them to the view only at the end, so the
// branches that return early never leave a half-drawn menu.
void apply_menu_choice(Books& books, LibraryView& view) {
    const std::string& key = books.menu_key;
    std::vector<lib::MenuRow> rows;
    MenuPlacement at;
    bool from_header = true;
    if (key == "sort") {
        // The loop casts 0 to 6 straight to SortOrder, so the bound has to follow the enumeration
        // when an order is added or taken away. The filter loop below depends on its enumeration
        // in the same way, and also uses the number as the index into counts.
        for (std::uint8_t i = 0; i < 7; ++i) {
            const auto order = static_cast<lib::SortOrder>(i);
            rows.push_back(lib::menu_row(std::string(lib::label(order)), order == books.sort));
        }
        // The pointer aims at the middle of the button: a button at x 100 that is 60 wide gives
        // 130.
        at = lib::place_header_menu(false, view.library_sort_button_x,
                                    view.library_sort_button_x + view.library_sort_button_width / 2, 380);
    } else if (key == "filter") {
        const auto counts = lib::filter_counts(books.books);
        for (std::uint8_t i = 0; i < 4; ++i) {
            const auto f = static_cast<lib::Filter>(i);
            rows.push_back(lib::menu_row(std::string(lib::label(f)), f == books.filter, std::to_string(counts[i])));
        }
        at = lib::place_header_menu(false, 67, 67 + view.library_filter_button_width / 2, 425);
    } else if (key == "over") {
        if (books.grouping == lib::Grouping::Collections) {
            rows.push_back(lib::menu_row("Create collection"));
        } else {
            rows.push_back(lib::menu_row(books.cover_view ? "List view" : "Cover view"));
            rows.push_back(lib::menu_row("Refresh library"));
            rows.push_back(lib::menu_row("Create collection"));
            rows.push_back(lib::menu_row("Get books"));
        }
        at = lib::place_header_menu(true, 816, 1157, 380);
        // Actions, not choices: no check column, so the labels start at 45
        // and "Create collection" fits the 380-wide box.
        from_header = false;
    } else if (key == "book" && books.selected) {
        for (const char* label : {"Read now", "View details", "Mark as unread", "Mark as finished", "Remove"}) {
            rows.push_back(lib::menu_row(label));
        }
        // The menu points at the book it belongs to, so the anchor follows the layout in use: a
        // cover tile only when single books are shown as covers, a list row otherwise.
        const auto row = static_cast<std::uint32_t>(books.selected->row);
        const auto [x, y] = books.grouping == lib::Grouping::Books && books.cover_view ? lib::cover_tile_anchor(row)
                                                                                       : lib::list_row_anchor(row);
        // The 5 is the number of labels above and has to change with them.
        at = place_side_menu(5, x, y, 380);
        from_header = false;
    } else if (key == "collection" || key == "collection-remove") {
        // show_collection_menu and confirm_remove have already drawn these two menus. Without this
        // branch their keys would reach the one below and the menu would close.
        return;
    } else {
        // Also reached for "book" when no book is selected.
        view.library_menu_key.clear();
        return;
    }
    view.library_menu_key = key;
    view.library_menu_rows = std::move(rows);
    place(view, at, from_header);
}

void show_library_menu(Books& books, LibraryView& view, std::string_view name) {
    if (books.collections_error) {
        view.library_notice = *books.collections_error;
        return;
    }
    auto& e = books.editor;
    // An empty name means a new collection. on_name_submitted later tells the two cases apart by
    // whether rename_target is set, so it must be empty when creating.
    e.rename_target = name.empty() ? std::nullopt : std::optional<std::string>(name);
    e.creating = name.empty();
    view.collection_entry_title = name.empty() ? "Create collection" : "Rename collection";
    view.collection_entry_text = std::string(name);
    // Holds the length of the name in bytes, not characters: 0 for a new collection, 5 for
    // "Poems".
    view.collection_entry_mode = static_cast<std::int32_t>(name.size());
    view.collection_entry_message.clear();
    view.collection_entry_open = true;
}

bool show_collection_menu(Books& books, LibraryView& view, std::size_t row) {
    // The row menu exists only while the collections themselves are listed; inside an open
    // collection the rows are books.
    if (books.grouping != lib::Grouping::Collections || books.open_group || row >= books.page_groups.size()) {
        return false;
    }
    // Remembered by name, since confirm_remove and remove_collection run later and are not given
    // the row.
    books.editor.menu_collection = books.page_groups[row];
    books.menu_key = "collection";
    view.library_menu_key = books.menu_key;
    view.library_menu_rows = {lib::menu_row("Choose books"), lib::menu_row("Rename"),
                              lib::menu_row("Remove collection")};
    const auto [x, y] = lib::group_row_anchor(static_cast<std::uint32_t>(row));
    place(view, place_side_menu(3, x, y, 380), false);
    return true;
}

void confirm_remove(Books& books, Views views, std::int32_t choice) {
    auto& view = views.library;
    switch (choice) {
        case 0:
            edit_collection(books, view, books.editor.menu_collection);
            break;
        case 1:
            show_library_menu(books, view, books.editor.menu_collection);
            break;
        case 2:
            // The question takes the place of the row menu under the same finger, so a
            // confirmation counts only from this time on. Asked at 10.0 seconds, it is heard from
            // 10.8.
            books.editor.removal_guard = books.options.now() + books::kRemovalGuard;
            books.menu_key = "collection-remove";
            view.library_menu_key = books.menu_key;
            // Only the key and the rows change; the box stays where show_collection_menu placed
            // it.
            view.library_menu_rows = {lib::menu_row("Keep collection"), lib::menu_row("Remove collection")};
            break;
        default:
            break;
    }
}

void remove_collection(Books& books, Views views, bool confirmed) {
    auto& guard = books.editor.removal_guard;
    // A confirmation that comes too early leaves the guard in place, so a later one still works.
    // With no guard set, the question was never asked and nothing is removed.
    if (!confirmed || !guard || books.options.now() < *guard) return;
    // Cleared before the work, so a repeated confirmation does nothing until the question is asked
    // again.
    guard.reset();
    const std::string name = books.editor.menu_collection;
    collections::Collections copy = books.collections;
    if (!copy.remove(name)) return;
    if (!save(books, views.library, copy)) return;
    // Leaves the removed collection if it was the open one, as its page no longer has anything to
    // list.
    if (books.open_group == name) {
        books.open_group.reset();
        books.page = 0;
    }
}

void edit_collection(Books& books, LibraryView& view, std::string_view name) {
    const auto* c = books.collections.find(name);
    // An unknown name leaves the editor untouched, so a chooser is never opened for a collection
    // that does not exist.
    if (!c) return;
    auto& e = books.editor;
    e.edited = c->name;
    // The chooser's ticks change this copy alone; the collection keeps its members until
    // on_chooser_done saves.
    e.member_copy = c->members;
    e.chooser_page = 0;
    show_book_chooser(books, view);
}

// Redraws the whole chooser from the editor's state. It runs after every tick and page turn, so
// the marks, the counts and the page number always come from the same member_copy.
void show_book_chooser(Books& books, LibraryView& view) {
    auto& e = books.editor;
    if (!e.edited) {
        view.chooser_collection.clear();
        return;
    }
    // The filter and the order are fixed, so the chooser offers the whole library whatever the
    // library page is set to show.
    const auto list = lib::books_list(books.books, lib::Filter::All, lib::SortOrder::Title);
    const std::size_t count = lib::page_count(list.size(), books::kChooserPage);
    // Brings a page past the end back to the last one: page 9 of 4 pages becomes 3, as pages count
    // from 0. It relies on page_count giving at least 1, even for an empty list.
    e.chooser_page = std::min(e.chooser_page, count - 1);
    e.chooser_paths.clear();
    std::vector<books::LibraryRow> rows;
    for (const lib::Book* shown : lib::page_of(list, e.chooser_page, books::kChooserPage)) {
        const lib::Book& b = *shown;
        // Kept in step with the rows, because on_chooser_row looks up the tapped row number in
        // this list.
        e.chooser_paths.push_back(b.path);
        books::LibraryRow row;
        row.title = b.title;
        row.subtitle = b.author;
        row.marked = holds(e.member_copy, b.path);
        rows.push_back(std::move(row));
    }
    std::size_t adding = 0, removing = 0;
    const auto* saved = books.collections.find(*e.edited);
    // A named empty list, so that members can refer to it until the function ends when the
    // collection is not found.
    const std::vector<fs::path> none;
    const auto& members = saved ? saved->members : none;
    // The counts compare the working copy with the saved members. With A and B saved and B, C and
    // D ticked, this gives Adding: 2 and Removing: 1.
    for (const auto& p : e.member_copy) adding += holds(members, p) ? 0 : 1;
    for (const auto& p : members) removing += holds(e.member_copy, p) ? 0 : 1;
    view.chooser_message = "Adding: " + std::to_string(adding) + "   Removing: " + std::to_string(removing);
    view.chooser_collection = *e.edited;
    view.chooser_rows = std::move(rows);
    view.chooser_page = static_cast<std::int32_t>(e.chooser_page);
    view.chooser_page_count = static_cast<std::int32_t>(count);
}

bool refresh_book_chooser(Books& books, LibraryView& view, std::int32_t delta) {
    if (!books.editor.edited) return false;
    books.editor.chooser_page = step(books.editor.chooser_page, delta);
    show_book_chooser(books, view);
    return true;
}

void close_editor(Books& books, LibraryView& view) {
    auto& e = books.editor;
    e.rename_target.reset();
    e.creating = false;
    e.removal_guard.reset();
    e.edited.reset();
    e.member_copy.clear();
    e.chooser_paths.clear();
    view.collection_entry_open = false;
    // An empty name is how the view knows that the chooser is closed.
    view.chooser_collection.clear();
}

bool save(Books& books, LibraryView& view, const collections::Collections& all) {
    if (books.collections_error) {
        // The file on the device could not be read, so writing here would replace collections that
        // the user may still have.
        view.library_notice = *books.collections_error;
        return false;
    }
    auto written = collections::save(all, books.data_folder());
    if (!written) {
        orvell_platform_linux::log::say("slate-session: Could not save collections: " + written.error().text());
        view.library_notice = "Could not save the collection. Please try again.";
        return false;
    }
    // Reached only after a successful write, so memory does not run ahead of the file.
    books.collections = all;
    view.library_notice.clear();
    return true;
}

void on_name_submitted(Books& books, Views views, std::string_view text) {
    auto& view = views.library;
    auto& e = books.editor;
    if (!e.creating && !e.rename_target) return;  // the entry is not open
    const std::string name(orvell_platform::text::trim(text));
    collections::Collections copy = books.collections;
    const bool creating = !e.rename_target;
    // The name is checked by making the change on the copy. A refused name leaves the entry open
    // with the reason, and nothing has been saved.
    const auto check = creating ? copy.create(name, unix_now()) : copy.rename(*e.rename_target, name);
    if (check != collections::NameCheck::Acceptable) {
        view.collection_entry_message = std::string(collections::message(check));
        return;
    }
    if (!save(books, view, copy)) {
        // save puts its reason in the library's notice; it is repeated here because the entry is
        // still open.
        view.collection_entry_message = view.library_notice;
        return;
    }
    e.rename_target.reset();
    e.creating = false;
    view.collection_entry_open = false;
    // The collection is shown open, so that what the user does next (its
    // books) happens where they can see it.
    books.grouping = lib::Grouping::Collections;
    books.open_group = name;
    books.page = 0;
    books.show(views);
    // Comes after save, since edit_collection looks the new name up in books.collections. A rename
    // does not open the chooser.
    if (creating) edit_collection(books, view, name);
}

void on_chooser_done(Books& books, Views views) {
    auto& e = books.editor;
    if (!e.edited) return;
    const std::string name = *e.edited;
    collections::Collections copy = books.collections;
    if (const auto* saved = copy.find(name)) {
        // Copied first, because set_member changes the list this loop would otherwise be walking.
        const std::vector<fs::path> members = saved->members;
        // Takes every saved member out, so that the loop below alone decides who is in. With A and
        // B saved and B and C ticked, the result is B and C.
        for (const auto& p : members) copy.set_member(name, p, false);
    }
    // Only books the library still holds go back in: one that left the
    // card since the chooser opened is dropped.
    for (const auto& p : e.member_copy) {
        const bool in_library = std::any_of(books.books.begin(), books.books.end(),
                                            [&](const lib::Book& b) { return b.path == p.native(); });
        if (in_library) copy.set_member(name, p, true);
    }
    if (!save(books, views.library, copy)) {
        // The chooser and its ticks stay, so the user can try again without choosing the books
        // anew.
        views.library.chooser_message = views.library.library_notice;
        return;
    }
    close_editor(books, views.library);
    books.show(views);
}

void on_chooser_row(Books& books, LibraryView& view, std::size_t row) {
    auto& e = books.editor;
    if (!e.edited || row >= e.chooser_paths.size()) return;
    // Refers into chooser_paths, which the redraw below clears and fills again, so it must not be
    // used after that call.
    const fs::path& p = e.chooser_paths[row];
    const auto at =
        std::find_if(e.member_copy.begin(), e.member_copy.end(), [&](const fs::path& q) { return q.compare(p) == 0; });
    if (at == e.member_copy.end())
        e.member_copy.push_back(p);
    else
        e.member_copy.erase(at);
    show_book_chooser(books, view);
}

void on_chooser_page(Books& books, LibraryView& view, std::int32_t page) {
    if (!books.editor.edited) return;
    // A negative page becomes 0 here, and one past the end is clamped when the chooser is drawn.
    books.editor.chooser_page = page < 0 ? 0 : static_cast<std::size_t>(page);
    show_book_chooser(books, view);
}

}  // namespace velmar_launcher::modules::collection
