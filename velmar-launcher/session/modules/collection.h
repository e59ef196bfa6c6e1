// The library's collection editor: the library menus drawn from the
// state's key, the collection row menu and its removal question, the name
// entry of a collection made or renamed, and the book chooser of its
// members. Every change to the collections is made on a copy that replaces
// them only once it was saved; a collections file the library could not
// read is never written over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modules/books.h"

namespace velmar_launcher::modules::collection {

using books::Books;
using books::LibraryView;
using books::Views;

// Draws the library menu the state's key names (the choices themselves are
// carried out by the session core); closes it for an unknown key.
void apply_menu_choice(Books& books, LibraryView& view);

// Opens the name entry: a rename of `name`, or a new collection for an empty
// name. With an unreadable collections file, shows that error instead.
void show_library_menu(Books& books, LibraryView& view, std::string_view name);
// The row menu of a collection at the Collections top level; false for a
// row outside the page.
bool show_collection_menu(Books& books, LibraryView& view, std::size_t row);
// A choice of that menu: 0 Choose books, 1 Rename, 2 Remove collection
// (which asks again, guarded for 0.8 seconds).
void confirm_remove(Books& books, Views views, std::int32_t choice);
// The answer to the removal question; a confirmation inside the guard is
// ignored.
void remove_collection(Books& books, Views views, bool confirmed);
void edit_collection(Books& books, LibraryView& view, std::string_view name);
void show_book_chooser(Books& books, LibraryView& view);
// Turns the chooser's page; false when the chooser is closed.
bool refresh_book_chooser(Books& books, LibraryView& view, std::int32_t delta);
void close_editor(Books& books, LibraryView& view);
// Writes the collections file; false (with the notice) when it could not,
// or when the file on the device could not be read.
bool save(Books& books, LibraryView& view, const collections::Collections& all);

// The editor's callbacks' operations.
void on_name_submitted(Books& books, Views views, std::string_view text);
void on_chooser_done(Books& books, Views views);
void on_chooser_row(Books& books, LibraryView& view, std::size_t row);
void on_chooser_page(Books& books, LibraryView& view, std::int32_t page);

}  // namespace velmar_launcher::modules::collection
