/*
 * Applies queued actions and due times to the Notes and Editor state without touching the window.
 * App passes in the argument, the surface size and the time, then acts on the small result it gets
 * back: text to load, a key to type, whether to arm the tap inhibit. Editing begins with edit_note
 * and load_editor, text_edited sets when the autosave is due, and autosave_if_due, leave_editor or
 * save_before_sleep writes the text. When a save fails on leaving the editor or retitling, the
 * editor or dialog stays open and shows the reason.
 */
#include "game/actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "orvell_platform/text.h"

namespace velmar_notes {

// Only the two row actions have a negative argument raised to 0; for other kinds it passes
// through, and the function that uses it deals with it.
Action make_action(ActionKind kind, std::int32_t arg) {
    if ((kind == ActionKind::OpenNote || kind == ActionKind::OpenRowMenu) && arg < 0) arg = 0;
    return {kind, arg};
}

// std::time gives -1 on failure, which would become a huge unsigned number; it is returned as 0
// instead.
std::uint64_t now_unix_seconds() {
    const std::time_t t = std::time(nullptr);
    return t > 0 ? static_cast<std::uint64_t>(t) : 0;
}

// editor_command answers 2 and 3 itself as copy and paste, so from there only 0, 1 and 4 find a
// key here.
std::optional<CommandKey> command_key(std::int32_t command) {
    switch (command) {
        case 0:
            return CommandKey{"z", true, false};
        case 1:
            return CommandKey{"Z", true, true};
        case 2:
            return CommandKey{"c", true, false};
        case 3:
            return CommandKey{"v", true, false};
        case 4:
            return CommandKey{"a", true, false};
        default:
            return std::nullopt;
    }
}

// A save waits for 2 seconds without typing, but no longer than 30 seconds from the first unsaved
// edit. With steady typing from second 0, an edit at 10 sets 12, while one at 29 sets 30 rather
// than 31.
void Autosave::edited(Instant now) {
    if (!first_edit) first_edit = now;
    due = std::min(now + std::chrono::seconds(2), *first_edit + std::chrono::seconds(30));
}

// Meant to be asked after a save was tried with the same text: if that text still counts as
// unsaved, app.message is shown as the reason.
std::string autosave_status(const Notes& app, std::string_view text) {
    if (app.unsaved(text)) return fmt::format("Not saved: {}", app.message);
    return saved_status(notestore::body(text));
}

std::string enter_label(const Dialog& dialog) {
    switch (dialog.kind) {
        case Dialog::Kind::Rename:
            return "Rename";
        case Dialog::Kind::Title:
            return "Save";
        default:
            return "Return";
    }
}

// Returns true only if the page changed, so a turn past either end causes no redraw: on the last
// of 3 pages, 2 + 1 is clamped back to 2. The sums are signed so that page 0 - 1 is -1 and not a
// wrapped number. std::clamp needs both page counts to be at least 1.
bool turn_page(Notes& app, int delta, float window_width, float window_height) {
    if (app.view == View::List) {
        const auto pages = static_cast<std::int64_t>(list_page_count(app.notes.size(), window_height));
        const auto page = std::clamp<std::int64_t>(static_cast<std::int64_t>(app.list_page) + delta, 0, pages - 1);
        if (page == app.list_page) return false;
        app.list_page = static_cast<std::uint32_t>(page);
        return true;
    }
    if (app.view == View::Read) {
        app.layout_read(window_width);
        const auto pages = static_cast<std::int64_t>(app.read_pages(window_height));
        const auto page = std::clamp<std::int64_t>(static_cast<std::int64_t>(app.read_page) + delta, 0, pages - 1);
        if (page == app.read_page) return false;
        app.read_page = static_cast<std::uint32_t>(page);
        app.message.clear();
        return true;
    }
    return false;
}

// Rows count from the top of the shown page: with 7 rows to a page, row 3 of list page 2 is note
// 17. The result may lie past the last note, so callers must check it.
std::size_t row_index(const Notes& app, std::int32_t row, float window_height) {
    return static_cast<std::size_t>(app.list_page) * rows_per_page(window_height) +
           static_cast<std::size_t>(std::max(row, 0));
}

void open_row_menu(Notes& app, std::int32_t row, float window_height) {
    const std::size_t index = row_index(app, row, window_height);
    app.message.clear();
    // The menu keeps the note's index in the whole list, not the row, so it doesn't depend on the
    // page when an item is chosen.
    if (index < app.notes.size()) app.menu = {Menu::Kind::Row, index};
}

void open_sort_menu(Notes& app) {
    app.message.clear();
    app.menu = {Menu::Kind::Sort, 0};
}

void open_more_menu(Notes& app) {
    app.message.clear();
    app.menu = {Menu::Kind::Overflow, 0};
}

void close_menu(Notes& app) { app.menu = {}; }

void go_to_page(Notes& app, std::int32_t page, float window_height) {
    const auto pages = static_cast<std::int64_t>(list_page_count(app.notes.size(), window_height));
    // Unlike turn_page, a page past the end is ignored rather than clamped; a negative one goes to
    // page 0.
    if (page < pages) app.list_page = static_cast<std::uint32_t>(std::max(page, 0));
}

void cancel_dialog(Notes& app) {
    app.dialog_message.clear();
    app.dialog = {};
}

MenuChoice choose_menu_item(Notes& app, std::int32_t item) {
    MenuChoice out;
    // The menu is closed before the choice is carried out, so whatever the choice opens is not
    // wiped afterwards.
    const Menu menu = std::exchange(app.menu, Menu{});
    switch (menu.kind) {
        case Menu::Kind::None:
            app.menu = menu;
            break;
        case Menu::Kind::Row:
            app.choose_row_item(menu.index, std::max(item, 0));
            // Choosing a row item may have opened the rename dialog; its field then starts with
            // the note's present name.
            if (app.dialog.kind == Dialog::Kind::Rename) {
                if (app.dialog.index < app.notes.size()) out.dialog_text = app.notes[app.dialog.index].name;
                out.arm_inhibit = true;
            }
            break;
        case Menu::Kind::Overflow:
            if (item <= 0) {
                app.new_note();
                out.new_note = true;
                out.arm_inhibit = true;
            }
            break;
        case Menu::Kind::Sort:
            break;
    }
    return out;
}

// Until closed is set, App keeps the dialog's tap inhibit as it is. Each early return leaves it
// false, so a refused title or name can be corrected and confirmed again.
Confirmed confirm_dialog(Notes& app, std::string_view dialog_text, std::uint64_t seconds, Autosave& autosave,
                         const Mounted& mounted, float window_height) {
    Confirmed out;
    switch (app.dialog.kind) {
        case Dialog::Kind::None:
            return out;
        case Dialog::Kind::Title: {
            auto retitled = notestore::set_title(app.dialog.text, dialog_text);
            if (!retitled) {
                app.dialog_message = retitled.error();
                return out;
            }
            app.save_if_changed(*retitled, seconds);
            // Success is judged by asking whether this text is still unsaved, not by the result of
            // the save call. The note's text is replaced only after that.
            if (app.unsaved(*retitled)) {
                app.dialog_message = app.message;
                return out;
            }
            // This must come before the next line, which moves the string away.
            out.editor_text = *retitled;
            app.set_text(std::move(*retitled));
            autosave.clear();
            app.dialog = {};
            break;
        }
        case Dialog::Kind::Rename:
            if (!app.rename_confirmed(dialog_text)) return out;
            break;
        case Dialog::Kind::Delete:
            app.delete_confirmed();
            break;
    }
    out.closed = true;
    app.refresh(mounted(), window_height);
    return out;
}

LeftEditor leave_editor(Notes& app, std::string_view editor_text, std::uint64_t seconds, Autosave& autosave,
                        const Mounted& mounted, float window_height) {
    LeftEditor out;
    if (app.save_if_changed(editor_text, seconds)) app.refresh(mounted(), window_height);
    // On a failed save the view stays Edit and the autosave is left as it was, so the typed text
    // is not lost and a pending save still comes due.
    if (app.unsaved(editor_text)) {
        out.status = fmt::format("Not saved: {}", app.message);
        return out;
    }
    autosave.clear();
    app.set_text(std::string(editor_text));
    app.menu = {};
    app.view = View::Read;
    out.left = true;
    return out;
}

// False, which makes App leave the program, comes only from the list. App handles the editor
// before calling this.
bool back_outside_editor(Notes& app) {
    if (app.view == View::Read) {
        app.menu = {};
        app.message.clear();
        app.view = View::List;
        return true;
    }
    return app.view != View::List;
}

std::optional<std::string> edit_title(Notes& app, std::string_view text) {
    if (app.view == View::List) return std::nullopt;
    std::string field = notestore::title_of(text, "");
    app.dialog_message.clear();
    // The dialog keeps its own copy of the text, and confirm_dialog puts the new title into that
    // copy.
    app.dialog = {Dialog::Kind::Title, std::string(text), 0, {}};
    return field;
}

namespace {

std::size_t longest_line(std::string_view text) {
    std::size_t longest = 0;
    for (std::size_t start = 0; start < text.size();) {
        // find gives npos on a last line without a newline, so min ends it at the text's end. For
        // "ab\ncde" the lengths are 2 and 3 bytes, and the result is 3.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

}  // namespace

bool fits_editor(std::string_view text) {
    // Only the body counts towards the limits, as the head never goes into the field.
    const std::string_view body = notestore::body(text);
    return body.size() <= max_edit_bytes && longest_line(body) <= max_edit_line_bytes;
}

bool paste_fits(std::size_t body, std::string_view pasted) {
    // A body already over the limit is first cut to it, so the subtraction gives 0 instead of
    // wrapping.
    return pasted.size() <= max_edit_bytes - std::min(body, max_edit_bytes) &&
           longest_line(pasted) <= max_edit_line_bytes;
}

// True means the view has just become Edit and the caller must load the text into the field. A
// note that is too long stays where it is, with a message.
bool edit_note(Notes& app) {
    if (app.view == View::Edit) return false;
    if (!fits_editor(app.editor_text)) {
        app.message = kTooLongToEdit;
        return false;
    }
    app.view = View::Edit;
    return true;
}

// ---- The editor and the keyboards ------------------------------------------

std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    // decode_utf8 moves i past each character, which is why the loop has no step of its own.
    for (std::size_t i = 0; i < text.size();) {
        const bool space = orvell_platform::text::is_unicode_space(orvell_platform::text::decode_utf8(text, i));
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return words;
}

std::string saved_status(std::string_view body) {
    const std::size_t words = word_count(body);
    return fmt::format("Saved \u00b7 {} {}", words, words == 1 ? "word" : "words");
}

EditorLoad load_editor(std::string_view text) {
    const std::string whole = text.empty() ? notestore::default_note_text() : std::string(text);
    // The cut is kept within the text because substr throws past its end. App joins head and body
    // again when it saves, so together they must be the whole text, byte for byte.
    const std::size_t at = std::min(notestore::body_start(whole), whole.size());
    EditorLoad out{whole.substr(0, at), whole.substr(at), {}};
    out.status = saved_status(out.body);
    return out;
}

// A square surface counts as upright and gets the taller rows.
std::uint32_t keyboard_row_height(float window_width, float window_height) {
    return window_width > window_height ? 84 : 120;
}

float keyboard_y(float window_width, float window_height) {
    // Four rows and a 40 pixel margin: on an 800 by 1000 surface the keys start at 1000 - 480 - 40
    // = 480.
    return window_height - static_cast<float>(keyboard_row_height(window_width, window_height) * 4) - 40;
}

velmar_ui::keyboard::Keyboard make_keyboard(std::string label, float window_width, float window_height) {
    // Converting a negative float to an unsigned integer is undefined, so it is raised to 0 first.
    const auto whole = [](float v) { return static_cast<std::uint32_t>(std::max(v, 0.0f)); };
    auto k = velmar_ui::keyboard::Keyboard::on_surface(std::move(label), whole(window_width), whole(window_height));
    k.row_height = keyboard_row_height(window_width, window_height);
    return k;
}

void text_edited(Editor& editor, Instant now) {
    editor.autosave.edited(now);
    editor.status = kUnsavedStatus;
}

velmar_ui::keyboard::Typed key_tapped(Editor& editor, std::int32_t key, Instant now) {
    const auto index = static_cast<std::size_t>(std::max(key, 0));
    velmar_ui::keyboard::Typed typed = editor.keys.press(index);
    // After a change of layout the same index may be another key, so nothing is highlighted.
    editor.highlighted = typed.relayout ? std::nullopt : std::optional(index);
    editor.highlight_until = now + std::chrono::milliseconds(250);
    return typed;
}

// Clearing both fields makes this return true once for each flash, so App redraws once to remove
// it.
bool highlight_expired(Editor& editor, Instant now) {
    if (!editor.highlight_until || now < *editor.highlight_until) return false;
    editor.highlight_until.reset();
    editor.highlighted.reset();
    return true;
}

Command editor_command(Editor& editor, std::int32_t command) {
    Command out;
    switch (command) {
        case 2:
            out.copy = true;
            break;
        case 3:
            out.paste = true;
            break;
        case 5:
            editor.keys_shown = !editor.keys_shown;
            break;
        case 6:
            editor.physical.uk = !editor.physical.uk;
            break;
        default:
            // An unknown command leaves the key empty, and nothing is typed.
            out.key = command_key(command);
            break;
    }
    return out;
}

bool keyboard_attached(Editor& editor, bool attached) {
    if (attached == editor.has_keyboard) return false;
    editor.has_keyboard = attached;
    // Plugging or pulling a keyboard overrides what command 5 last chose; while nothing changes,
    // the early return leaves that choice alone.
    editor.keys_shown = !attached;
    return true;
}

bool autosave_if_due(Notes& app, Editor& editor, std::string_view text, Instant now, std::uint64_t seconds,
                     const Mounted& mounted, float window_height) {
    if (!editor.autosave.is_due(now)) return false;
    // Cleared before the save, so a failed one is not tried again on every pass; the next edit
    // sets a new time. The status is renewed either way, hence the true.
    editor.autosave.clear();
    if (app.save_if_changed(text, seconds)) app.refresh(mounted(), window_height);
    editor.status = autosave_status(app, text);
    return true;
}

// Does nothing outside the editor. Unlike the autosave it neither refreshes the list nor sets a
// status.
bool save_before_sleep(Notes& app, Editor& editor, std::string_view text, std::uint64_t seconds) {
    if (app.view != View::Edit) return false;
    editor.autosave.clear();
    return app.save_if_changed(text, seconds);
}

}  // namespace velmar_notes
