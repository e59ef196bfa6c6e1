// What the notes window shows, written from the app state: every text, row
// and place the list and read screens read. The window derives only its
// header texts from `view`.
#pragma once

#include <cstddef>
#include <string_view>

#include "game/actions.h"
#include "game/notes.h"
#include "notes_window/window_view.h"
#include "view/rows.h"

namespace velmar_notes::notesview {

// Fills the view record from the state for a W x H window.
void publish(ui::NotesView& view, Notes& app, float width, float height);

// Where a menu box stands: its top-left corner, its width and its notch
// (edge 1 top, 3 right; the notch's centre along that edge).
struct MenuPlace {
    float x = 0, y = 0, width = 380;
    int notch_edge = 0;
    float notch_at = 0;
    friend bool operator==(const MenuPlace&, const MenuPlace&) = default;
};

// The row menu of the p-th row of a list page, beside that row's dots.
MenuPlace row_menu_place(std::size_t p, float width, float height);

// The caret a rename dialog opens with: before the name's extension (the
// byte offset of its last dot, unless that dot starts the name), else at
// the end.
int rename_cursor(std::string_view name);
// The editor's status line, the keyboards' rows and flags and the open
// dialog's word for a W x H window. The editor's text is not among them:
// it goes into the window only when a note is loaded.
void publish_editor(ui::NotesView& view, const Notes& app, const Editor& editor, float width, float height);

}  // namespace velmar_notes::notesview
