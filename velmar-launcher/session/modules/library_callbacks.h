// What the library page, Home's book cards and carousel, the library's
// menus, the collection name entry, the book chooser, the details sheet and
// the removal confirmation do when the user taps them: one operation per
// window callback, each working on the library state for its whole run.
// The library's feature (features/library) calls these with the values its
// intents carry and writes the records into the window after.
//
// A book to open is only ever left in the open request; the loop opens it.
// Every change to the collections is made on a copy that replaces them only
// once it was saved. A book's menu remembers the book's cover-cache name
// when it opened; reading, marking or removing it later first checks that
// name again, so a book replaced meanwhile is never the one acted on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "modules/books.h"

namespace velmar_launcher::modules::books {

// A new cover-cache record of a book (its path, its cover-cache name now,
// the number given); none when the name cannot be made (the file is gone).
std::optional<SelectedBook> cache_entry(const std::filesystem::path& root, const std::filesystem::path& book,
                                        std::size_t number);

// Whether the list shows books (the Books grouping, or inside a group);
// otherwise it shows the grouping's groups.
bool listing_books(const Books& books);

void collection_entry_cancelled(Books& books, LibraryView& view);
// The name typed in the entry created, or given to the collection being
// renamed.
void collection_entry_accepted(Books& books, Views views, std::string_view text);
void collection_edit_opened(Books& books, LibraryView& view);
void chooser_row_toggled(Books& books, LibraryView& view, std::int32_t row);
void chooser_paged(Books& books, LibraryView& view, std::int32_t page);
void chooser_cancelled(Books& books, LibraryView& view);
// The chooser's members saved into the collection: books that left the
// library meanwhile are dropped; a failed save keeps the chooser open.
void chooser_accepted(Books& books, Views views);
void library_group_chosen(Books& books, Views views, std::int32_t group);
void library_row_tapped(Books& books, Views views, std::int32_t row,
                        std::optional<std::filesystem::path>& open_request);
void home_book_tapped(const Books& books, std::int32_t index, std::optional<std::filesystem::path>& open_request);
void library_row_menu_opened(Books& books, LibraryView& view, std::int32_t row);
void library_paged(Books& books, Views views, std::int32_t page);
void carousel_swiped(Books& books, Views views, std::int32_t step);
void library_menu_toggled(Books& books, LibraryView& view, std::string_view key);
void library_overflow_toggled(Books& books, LibraryView& view);
void library_menu_closed(Books& books, LibraryView& view);

// What the caller does once it has given the state back.
enum class AfterMenu { Nothing, OpenGetBooks };
// An entry of the open menu. view_toggled is the window's library view
// callback, raised while the state is held (its handler takes only the
// preferences).
AfterMenu library_menu_chosen(Books& books, Views views, std::int32_t index,
                              std::optional<std::filesystem::path>& open_request,
                              const std::function<void(std::int32_t)>& view_toggled);
void details_closed(Books& books, LibraryView& view);
void details_read_now(Books& books, LibraryView& view, std::optional<std::filesystem::path>& open_request);
void remove_cancelled(Books& books, LibraryView& view);
// Deletes the chosen book once 0.8 s have passed since "Remove" and only
// when it is the file it was when chosen.
void remove_confirmed(Books& books, Views views);
// Out of an open group, or, with none open, true: the library page is left
// for Home.
bool library_back(Books& books, Views views);

}  // namespace velmar_launcher::modules::books
