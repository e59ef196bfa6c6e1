#include "modules/library_callbacks.h"

#include <unistd.h>

#include <cerrno>

#include "modules/collection.h"
#include "orvell_platform/error.h"
#include "orvell_records/recents.h"
#include "orvell_records/store.h"

namespace velmar_launcher::modules::books {

namespace fs = std::filesystem;
namespace lib = velmar_launcher::library;

namespace {

// The menu's book, still the file it was when the menu opened.
bool target_unchanged(const Books& books) { return books.selected && is_in_cache(*books.selected, books.root); }

void changed_book(Books& books, LibraryView& view) {
    books.close_sheets(view);
    view.library_notice = std::string(kChanged);
}

// The book's own path, as the library holds it, stored as the request.
void request(const Books& books, const fs::path& path, std::optional<fs::path>& open_request) {
    if (const auto at = books.find(path)) open_request = books.home_records[*at].path;
}

// A book's entry of the "book" menu. False when the state must be given
// back at once (the book changed).
bool book_entry(Books& books, Views views, std::int32_t index, std::optional<fs::path>& open_request) {
    if (!target_unchanged(books)) {
        changed_book(books, views.library);
        return false;
    }
    const SelectedBook target = *books.selected;
    const std::string digest = orvell_records::store::digest_of(target.path.native());
    switch (index) {
        case 0:
            request(books, target.path, open_request);
            break;
        case 1:
            books.show_details(views.library, target.path);
            break;
        case 2:
            if (auto done = orvell_records::recents::mark_unread(books.data_folder(), books.cache_folder(), digest);
                !done)
                views.library.library_notice = done.error().text();
            books.poll(views);
            break;
        case 3:
            if (auto done = orvell_records::recents::mark_finished(books.data_folder(), digest); !done)
                views.library.library_notice = done.error().text();
            books.poll(views);
            break;
        case 4:
            // The confirmation ignores every tap for 0.8 s from here.
            books.removal_guard = books.options.now() + kRemovalGuard;
            views.library.opening_flag = false;
            views.library.opening_title = target.path.filename().string();
            break;
        default:
            break;
    }
    return true;
}

}  // namespace

std::optional<SelectedBook> cache_entry(const fs::path& root, const fs::path& book, std::size_t number) {
    return selection(root, book, number);
}

bool listing_books(const Books& books) { return books.grouping == lib::Grouping::Books || books.open_group; }

void collection_entry_cancelled(Books& books, LibraryView& view) { collection::close_editor(books, view); }

void collection_entry_accepted(Books& books, Views views, std::string_view text) {
    collection::on_name_submitted(books, views, text);
}

void collection_edit_opened(Books& books, LibraryView& view) {
    collection::edit_collection(books, view, books.open_group.value_or(""));
}

void chooser_row_toggled(Books& books, LibraryView& view, std::int32_t row) {
    const auto& e = books.editor;
    // The toggle shows the chooser itself; anything else only shows it.
    if (e.edited && row >= 0 && static_cast<std::size_t>(row) < e.chooser_paths.size())
        collection::on_chooser_row(books, view, static_cast<std::size_t>(row));
    else
        collection::show_book_chooser(books, view);
}

void chooser_paged(Books& books, LibraryView& view, std::int32_t page) {
    if (books.editor.edited) books.editor.chooser_page = page < 0 ? 0 : static_cast<std::size_t>(page);
    collection::show_book_chooser(books, view);
}

void chooser_cancelled(Books& books, LibraryView& view) { collection::close_editor(books, view); }

void chooser_accepted(Books& books, Views views) { collection::on_chooser_done(books, views); }

void library_group_chosen(Books& books, Views views, std::int32_t group) {
    if (group < 0 || group > 3) return;
    books.close_sheets(views.library);
    books.page = 0;
    books.open_group.reset();
    books.grouping = static_cast<lib::Grouping>(group);
    books.show(views);
}

void library_row_tapped(Books& books, Views views, std::int32_t row, std::optional<fs::path>& open_request) {
    if (row < 0) return;
    const auto at = static_cast<std::size_t>(row);
    if (listing_books(books)) {
        // Only the request: the loop opens the book and redraws then.
        if (const auto index = books.index_of_row(at)) open_request = books.home_records[*index].path;
        return;
    }
    if (at >= books.page_groups.size()) return;
    books.open_group = books.page_groups[at];
    books.menu_key.clear();
    books.page = 0;
    books.show(views);
}

void home_book_tapped(const Books& books, std::int32_t index, std::optional<fs::path>& open_request) {
    if (index < 0 || static_cast<std::size_t>(index) >= books.home_records.size()) return;
    const auto& record = books.home_records[static_cast<std::size_t>(index)];
    if (record.path.empty()) return;
    open_request = record.path;
}

void library_row_menu_opened(Books& books, LibraryView& view, std::int32_t row) {
    if (row < 0) return;
    const auto at = static_cast<std::size_t>(row);
    if (books.grouping == lib::Grouping::Collections && !books.open_group) {
        collection::show_collection_menu(books, view, at);
        return;
    }
    if (at >= books.page_paths.size()) return;
    books.selected = cache_entry(books.root, books.page_paths[at], at);
    books.menu_key = "book";
    view.library_notice.clear();
    collection::apply_menu_choice(books, view);
}

void library_paged(Books& books, Views views, std::int32_t page) {
    books.page = page < 0 ? 0 : static_cast<std::size_t>(page);
    books.show(views);
}

void carousel_swiped(Books& books, Views views, std::int32_t step) {
    books.position = orvell_records::recents::carousel_step(books.home_records.size(), books.position, step);
    books.show(views);
}

void library_menu_toggled(Books& books, LibraryView& view, std::string_view key) {
    if (books.menu_key == key)
        books.menu_key.clear();
    else
        books.menu_key = std::string(key);
    collection::apply_menu_choice(books, view);
}

void library_overflow_toggled(Books& books, LibraryView& view) { library_menu_toggled(books, view, "over"); }

void library_menu_closed(Books& books, LibraryView& view) {
    books.menu_key.clear();
    collection::apply_menu_choice(books, view);
}

AfterMenu library_menu_chosen(Books& books, Views views, std::int32_t index, std::optional<fs::path>& open_request,
                              const std::function<void(std::int32_t)>& view_toggled) {
    if (index < 0) return AfterMenu::Nothing;
    const std::string key = books.menu_key;
    const bool collections = books.grouping == lib::Grouping::Collections;
    if (key == "filter") {
        if (index <= 3) {
            books.page = 0;
            books.filter = static_cast<lib::Filter>(index);
        }
    } else if (key == "sort") {
        if (index <= 6) {
            books.page = 0;
            books.sort = static_cast<lib::SortOrder>(index);
        }
    } else if (key == "over" && collections) {
        // One entry is shown; the others keep their meaning of the full menu.
        if (index == 0 || index == 2)
            collection::show_library_menu(books, views.library, "");
        else if (index == 1)
            books.poll(views);
    } else if (key == "over") {
        switch (index) {
            case 0:
                if (view_toggled) view_toggled(books.cover_view ? 0 : 1);
                break;
            case 1:
                books.poll(views);
                break;
            case 2:
                collection::show_library_menu(books, views.library, "");
                break;
            case 3:
                books.close_sheets(views.library);
                return AfterMenu::OpenGetBooks;
            default:
                break;
        }
    } else if (key == "collection") {
        collection::confirm_remove(books, views, index);
        // "Remove collection" asks again: that question stays open.
        if (books.menu_key == "collection-remove") return AfterMenu::Nothing;
    } else if (key == "collection-remove") {
        collection::remove_collection(books, views, index == 1);
    } else if (key == "book") {
        if (!book_entry(books, views, index, open_request)) return AfterMenu::Nothing;
    }
    books.menu_key.clear();
    books.show(views);
    return AfterMenu::Nothing;
}

void details_closed(Books& books, LibraryView& view) { books.close_sheets(view); }

void details_read_now(Books& books, LibraryView& view, std::optional<fs::path>& open_request) {
    if (target_unchanged(books))
        request(books, books.selected->path, open_request);
    else
        view.library_notice = std::string(kChanged);
    books.close_sheets(view);
}

void remove_cancelled(Books& books, LibraryView& view) { books.close_sheets(view); }

void remove_confirmed(Books& books, Views views) {
    // A tap inside the guard is dropped and the confirmation stays.
    if (!books.removal_guard || books.options.now() < *books.removal_guard) return;
    if (!target_unchanged(books)) {
        changed_book(books, views.library);
        return;
    }
    if (::unlink(books.selected->path.c_str()) != 0)
        views.library.library_notice = "Could not remove this book: " + orvell_platform::os_error_text(errno);
    books.close_sheets(views.library);
    books.poll(views);
}

bool library_back(Books& books, Views views) {
    if (!books.open_group) return true;
    books.page = 0;
    books.open_group.reset();
    books.close_sheets(views.library);
    books.show(views);
    return false;
}

}  // namespace velmar_launcher::modules::books
