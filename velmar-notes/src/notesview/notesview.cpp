/*
 * Copies the notes app's state into the flat record the window draws from. publish writes the list
 * and read screens, taking the pages from the app and turning each note's time into a date.
 * publish_editor writes the keyboard, the status line and the dialog word. Neither keeps state of
 * its own, so the window shows a change only after the next call.
 */
#include "notesview/notesview.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "lib/storage.h"

namespace velmar_notes::notesview {

std::string day_of(std::uint64_t unix_seconds) {
    if (unix_seconds == 0) return {};
    const auto t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    // gmtime_r fills the local tm and returns null when the year does not fit, which gives the
    // same empty text as time 0.
    if (::gmtime_r(&t, &tm) == nullptr) return {};
    // tm_year counts from 1900 and tm_mon from 0: 86400 seconds gives 70, 0 and 2, so
    // "1970-01-02".
    return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

namespace {

const char* view_word(View v) {
    switch (v) {
    case View::Read: return "read";
    case View::Edit: return "edit";
    // Any view other than Read and Edit falls back to the list.
    default: return "list";
    }
}

}  // namespace

void publish(ui::NotesView& view, App& app, float width, float height) {
    const notesread::Layout& layout = app.layout_read(width);
    view.surface_width = width;
    view.surface_height = height;
    view.view = view_word(app.view);
    view.storage_ok = app.storage_ok;
    view.stored_on_device = app.stored_on_device;
    view.list_top = 344.5f;
    view.text_top = 247;
    view.error_text = app.message;
    view.error_y = height - 100;
    view.row_indent = 80;
    view.note_title = app.title;
    view.read_text = "Read";
    view.edit_text = "Edit";

    // The read page: its runs and marks only while it is shown.
    view.read_lines.clear();
    view.read_marks.clear();
    view.read_page_label.clear();
    if (app.view == View::Read) {
        const auto& starts = app.read_page_starts(height);
        // Counts at least one page even with no starts, so that pages - 1 cannot wrap below zero.
        const std::size_t pages = std::max<std::size_t>(starts.size(), 1);
        // Clamps a page number left over from a longer layout: 7 of 3 pages shows index 2.
        // app.read_page itself is not changed.
        const std::size_t page = std::min<std::size_t>(app.read_page, pages - 1);
        notesread::PageItems items = notesread::page_items(layout, starts, page);
        view.read_lines = std::move(items.runs);
        view.read_marks = std::move(items.marks);
        view.read_page_label = notesread::page_label(page, pages);
    }
    view.read_page_label_y = height - 100;

    view.note_rows.clear();
    for (const NoteEntry& e : app.visible_rows(height))
        view.note_rows.push_back({.detail = e.preview, .when = day_of(e.modified), .title = e.title});
    view.list_page = static_cast<int>(app.list_page);
    view.list_pages = static_cast<int>(list_page_count(app.notes.size(), height));
    view.sort_label = app.storage_ok ? "Modified" : "";
    view.empty_title = "No notes yet";
    view.empty_hint = empty_hint(app.stored_on_device);
}

void publish_editor(ui::NotesView& view, const App& app, const Editor& editor, float width, float height) {
    switch (app.dialog.kind) {
    case Dialog::Kind::Title: view.dialog = "title"; break;
    case Dialog::Kind::Rename: view.dialog = "name"; break;
    case Dialog::Kind::Delete: view.dialog = "confirm"; break;
    case Dialog::Kind::None: view.dialog.clear(); break;
    }
    view.status = editor.status;
    view.keys_shown = editor.keys_shown;
    view.has_keyboard = editor.has_keyboard;
    view.layout_label = editor.layout_label();
    view.keyboard_y = keyboard_y(width, height);
    view.keyboard_keys = velmar_ui::keyboard::key_rows(editor.keys, editor.highlighted);
}

}  // namespace velmar_notes::notesview
