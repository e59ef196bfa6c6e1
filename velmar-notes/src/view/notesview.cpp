/*
 * Turns the notes app's state into the record the window draws from, including where menus,
 * dialogs and the scrubber stand for the given window size. publish rewrites the list, the read
 * page, the open menu and the open dialog in one pass; publish_editor adds the keyboard and status
 * line and sets the dialog word again. The geometry helpers work in window pixels and keep their
 * results in range for small windows.
 */
#include "view/notesview.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "game/storage.h"

namespace velmar_notes::notesview {

std::string day_of(std::uint64_t unix_seconds) {
    if (unix_seconds == 0) return {};
    const auto t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    // A year that does not fit in tm makes gmtime_r return null; the date is then left empty, as
    // for time 0.
    if (::gmtime_r(&t, &tm) == nullptr) return {};
    return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

namespace {

const char* view_word(View v) {
    switch (v) {
        case View::Read:
            return "read";
        case View::Edit:
            return "edit";
        default:
            return "list";
    }
}

constexpr float kMenuWidth = 380;
constexpr float kRowPitch = 242.5f;
// publish writes the same 344.5 to view.list_top; the two must stay equal, or the row menu's notch
// misses its row.
constexpr float kListTop = 344.5f;

// Needed because std::max returns its first argument when a comparison with NaN is false, so a NaN
// width or height put first would pass straight through.
float not_nan(float v, float instead) { return std::isnan(v) ? instead : v; }

// The top of the on-screen keyboard, which stands whenever a dialog with a
// field is open: four rows of 120 px (84 in landscape) and 40 px below.
float keyboard_top_under_dialog(float width, float height) {
    return height - (width > height ? 84.0f : 120.0f) * 4 - 40;
}

}  // namespace

MenuPlace row_menu_place(std::size_t p, float width, float height) {
    MenuPlace m;
    m.x = not_nan(std::max(width - 562, 67.0f), 67);
    const float c = kListTop + (static_cast<float>(p) + 0.5f) * kRowPitch;
    // The inner max keeps the upper bound from falling below 160, since std::clamp needs ordered
    // bounds.
    m.y = std::clamp(c - 145.5f, 160.0f, std::max(160.0f, height - 355));
    m.notch_edge = 3;
    // Measured from the clamped top, so the notch still points at the row when the menu had to
    // move. At height 1600, row 4 has its middle at 1435.75 and the top stops at 1245, so the
    // notch goes to 190.75.
    m.notch_at = std::clamp(c - m.y, 20.0f, 271.0f);
    return m;
}

// Puts the cursor before the last dot, so typing changes the name and not the extension:
// "note.txt" gives 4. A name with no dot, or whose only dot comes first, gets the cursor at its
// end: ".txt" also gives 4.
int rename_cursor(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return static_cast<int>(name.size());
    return static_cast<int>(dot);
}

void publish(ui::NotesView& view, Notes& app, float width, float height) {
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
        // At least one page is counted, so pages - 1 cannot wrap; the next line then holds a stale
        // page number to the last page without changing app.read_page.
        const std::size_t pages = std::max<std::size_t>(starts.size(), 1);
        const std::size_t page = std::min<std::size_t>(app.read_page, pages - 1);
        notesread::PageItems items = notesread::page_items(layout, starts, page);
        view.read_lines = std::move(items.runs);
        view.read_marks = std::move(items.marks);
        // A message stands where the page's label does, until the page
        // turns.
        if (app.message.empty()) view.read_page_label = notesread::page_label(page, pages);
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

    // The list's buttons and page scrubber.
    view.more_x = width - 120;
    view.more_y = 291;
    view.scrubber_x = width - 71;
    view.scrubber_thumb_x = width - 77;
    view.scrubber_track_top = 464;
    // The track never gets shorter than one row pitch, a floor that applies below a height of
    // 968.5.
    view.scrubber_length = not_nan(std::max(height - 726, kRowPitch), kRowPitch);
    view.scrubber_top = 396;
    view.scrubber_bottom = height - 208;

    // The open menu. Its place stays as it was while none is open.
    const auto item = [](const char* label, bool ticked = false) { return MenuEntry{"", label, ticked}; };
    // Cleared before the switch, so a closed menu leaves no rows behind.
    view.menu_rows.clear();
    view.sort_open = app.menu.kind == Menu::Kind::Sort;
    switch (app.menu.kind) {
        case Menu::Kind::None:
            view.menu = "";
            break;
        case Menu::Kind::Row: {
            view.menu = "row";
            view.menu_rows = {item("Rename"), item("Delete"), item("Share")};
            const std::size_t first = static_cast<std::size_t>(app.list_page) * rows_per_page(height);
            // menu.index counts through the whole list, while the place needs the row on this
            // page: with 5 rows a page, index 12 on list_page 2 is row 2. The comparison keeps the
            // unsigned subtraction from wrapping when the index lies before the page.
            const MenuPlace m = row_menu_place(app.menu.index > first ? app.menu.index - first : 0, width, height);
            view.menu_x = m.x, view.menu_y = m.y, view.menu_width = m.width;
            view.menu_notch_edge = m.notch_edge, view.menu_notch_at = m.notch_at;
            break;
        }
        case Menu::Kind::Overflow: {
            view.menu = "over";
            view.menu_rows = {item("New note")};
            view.menu_x = not_nan(std::max(width - 448, 67.0f), 67);
            view.menu_y = 352;
            view.menu_width = kMenuWidth;
            view.menu_notch_edge = 1;
            // Taken from the menu's left edge, so menu_x must be set first. In a wide window the
            // notch is at 448 - 107 = 341; once menu_x is held at 67 it moves left as the window
            // narrows, down to 20.
            view.menu_notch_at = std::clamp(width - 107 - view.menu_x, 20.0f, 360.0f);
            break;
        }
        case Menu::Kind::Sort:
            view.menu = "sort";
            view.menu_rows = {item("Modified", true)};
            view.menu_x = 67, view.menu_y = 352, view.menu_width = kMenuWidth;
            view.menu_notch_edge = 1, view.menu_notch_at = 100;
            break;
    }

    // The open dialog and where its card stands.
    if (height >= 1680) {
        view.dialog_y = 300;
        view.confirm_y = 560;
    } else {
        // Centres a height of 470 in the space above the keyboard, stopping at the top edge. At
        // 1872 x 1404 the keyboard starts at 1404 - 336 - 40 = 1028, so the card stands at 279.
        // The confirm card has no field, so it is centred in the full height.
        view.dialog_y = not_nan(std::max(0.0f, (keyboard_top_under_dialog(width, height) - 470) / 2), 0);
        view.confirm_y = not_nan(std::max(0.0f, (height - 520) / 2), 0);
    }
    switch (app.dialog.kind) {
        case Dialog::Kind::None:
            view.dialog = "";
            break;
        case Dialog::Kind::Title:
            view.dialog = "title";
            view.dialog_message = app.dialog_message;
            // The end of the text already in the view; publish reads dialog_text but does not set
            // it.
            view.dialog_cursor = static_cast<int>(view.dialog_text.size());
            break;
        case Dialog::Kind::Rename:
            view.dialog = "name";
            view.dialog_message = app.dialog_message;
            // Counted in the entry's stored name, not in dialog_text. Each publish while this
            // dialog is open writes the cursor again.
            view.dialog_cursor = rename_cursor(app.dialog.entry.name);
            break;
        case Dialog::Kind::Delete:
            view.dialog = "confirm";
            view.confirm_name = app.dialog.entry.name;
            break;
    }
}

// Sets only the dialog's word; its message, cursor and place come from publish.
void publish_editor(ui::NotesView& view, const Notes& app, const Editor& editor, float width, float height) {
    switch (app.dialog.kind) {
        case Dialog::Kind::Title:
            view.dialog = "title";
            break;
        case Dialog::Kind::Rename:
            view.dialog = "name";
            break;
        case Dialog::Kind::Delete:
            view.dialog = "confirm";
            break;
        case Dialog::Kind::None:
            view.dialog.clear();
            break;
    }
    view.status = editor.status;
    view.keys_shown = editor.keys_shown;
    view.has_keyboard = editor.has_keyboard;
    view.layout_label = editor.layout_label();
    view.keyboard_y = keyboard_y(width, height);
    view.keyboard_keys = velmar_ui::keyboard::key_rows(editor.keys, editor.highlighted);
}

}  // namespace velmar_notes::notesview
