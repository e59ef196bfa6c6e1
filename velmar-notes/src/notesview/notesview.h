// What the notes window shows, written from the app state: every text, row
// and place the list and read screens read. The window derives only its
// header texts from `view`.
#pragma once

#include "lib/actions.h"
#include "lib/app.h"
#include "notes_window/window_view.h"
#include "notesview/rows.h"

namespace velmar_notes::notesview {

// Fills the view record from the state for a W x H window.
void publish(ui::NotesView& view, App& app, float width, float height);

// The editor's status line, the keyboards' rows and flags and the open
// dialog's word for a W x H window. The editor's text is not among them:
// it goes into the window only when a note is loaded.
void publish_editor(ui::NotesView& view, const App& app, const Editor& editor, float width, float height);

}  // namespace velmar_notes::notesview
