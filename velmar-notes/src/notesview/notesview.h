// What the notes window shows, written from the app state: every text, row
// and place the list and read screens read. The window derives only its
// header texts from `view`.
#pragma once

#include "lib/app.h"
#include "notes_window/window_view.h"
#include "notesview/rows.h"

namespace velmar_notes::notesview {

// Fills the view record from the state for a W x H window.
void publish(ui::NotesView& view, App& app, float width, float height);

}  // namespace velmar_notes::notesview
