/*
 * Applies the user's requests to the App state and answers with what the loop still has to do,
 * such as text to load, an inhibit to arm or a status to show. Opening a menu or dialog only
 * records it in the App; choosing or confirming later acts on that record. When a title is
 * confirmed or the editor is left, the App's unsaved check is asked after the save, so a failed
 * write keeps the dialog or editor open with its text.
 */
#include "lib/actions.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace velmar_notes {

Action make_action(ActionKind kind, std::int32_t arg) {
    // Only row numbers are raised to 0 here; a page or menu item below 0 passes through and is
    // bounded where it is handled.
    if ((kind == ActionKind::OpenNote || kind == ActionKind::OpenRowMenu) && arg < 0) arg = 0;
    return {kind, arg};
}

std::uint64_t now_unix_seconds() {
    const std::time_t t = std::time(nullptr);
    return t > 0 ? static_cast<std::uint64_t>(t) : 0;
}

std::optional<CommandKey> command_key(std::int32_t command) {
    switch (command) {
    case 0: return CommandKey{"z", true, false};
    case 1: return CommandKey{"Z", true, true};
    case 2: return CommandKey{"c", true, false};
    case 3: return CommandKey{"v", true, false};
    case 4: return CommandKey{"a", true, false};
    default: return std::nullopt;
    }
}

void Autosave::edited(Instant now) {
    if (!first_edit) first_edit = now;
    // Each edit pushes the save back, but first_edit stays put until clear. With the first edit at
    // 0 s, an edit at 10 s gives 12 s, and one at 29 s gives 30 s rather than 31 s.
    due = std::min(now + std::chrono::seconds(2), *first_edit + std::chrono::seconds(30));
}

std::string autosave_status(const App& app, std::string_view text) {
    if (app.unsaved(text)) return fmt::format("Not saved: {}", app.message);
    std::size_t words = 0;
    bool in_word = false;
    for (char c : notestore::body(text)) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        // A word is counted at its first byte after whitespace, so runs of spaces add nothing.
        // Bytes of multi-byte UTF-8 characters never equal these ASCII separators, so no character
        // is split.
        if (!space && !in_word) ++words;
        in_word = !space;
    }
    return fmt::format("Saved \u00b7 {} {}", words, words == 1 ? "word" : "words");
}

std::string enter_label(const Dialog& dialog) {
    switch (dialog.kind) {
    case Dialog::Kind::Rename: return "Rename";
    case Dialog::Kind::Title: return "Save";
    default: return "Return";
    }
}

bool turn_page(App& app, int delta, float window_width, float window_height) {
    if (app.view == View::List) {
        const auto pages = static_cast<std::int64_t>(list_page_count(app.notes.size(), window_height));
        // Signed arithmetic lets page 0 turned by -1 become -1 and clamp back to 0 instead of
        // wrapping. The clamp needs at least one page, even for an empty list.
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
        return true;
    }
    return false;
}

std::size_t row_index(const App& app, std::int32_t row, float window_height) {
    // With 7 rows to a page, row 3 of page 2 is 2 * 7 + 3 = 17. The result may lie past the last
    // note, so callers must check it.
    return static_cast<std::size_t>(app.list_page) * rows_per_page(window_height) +
           static_cast<std::size_t>(std::max(row, 0));
}

void open_row_menu(App& app, std::int32_t row, float window_height) {
    const std::size_t index = row_index(app, row, window_height);
    app.message.clear();
    if (index < app.notes.size()) app.menu = {Menu::Kind::Row, index};
}

void open_sort_menu(App& app) {
    app.message.clear();
    app.menu = {Menu::Kind::Sort, 0};
}

void open_more_menu(App& app) {
    app.message.clear();
    app.menu = {Menu::Kind::Overflow, 0};
}

void close_menu(App& app) { app.menu = {}; }

void go_to_page(App& app, std::int32_t page, float window_height) {
    const auto pages = static_cast<std::int64_t>(list_page_count(app.notes.size(), window_height));
    // A page past the end is ignored, not clamped to the last one as in turn_page.
    if (page < pages) app.list_page = static_cast<std::uint32_t>(std::max(page, 0));
}

void cancel_dialog(App& app) {
    app.dialog_message.clear();
    app.dialog = {};
}

MenuChoice choose_menu_item(App& app, std::int32_t item) {
    MenuChoice out;
    // The menu is closed before its item is acted on, while the copy keeps the note index it was
    // opened for.
    const Menu menu = std::exchange(app.menu, Menu{});
    switch (menu.kind) {
    case Menu::Kind::None:
        app.menu = menu;
        break;
    case Menu::Kind::Row:
        app.choose_row_item(menu.index, std::max(item, 0));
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

Confirmed confirm_dialog(App& app, std::string_view dialog_text, std::uint64_t seconds, Autosave& autosave,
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
        // A failed write returns with the dialog still open and the App's text and the autosave
        // times untouched, so confirming can be tried again.
        if (app.unsaved(*retitled)) {
            app.dialog_message = app.message;
            return out;
        }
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

LeftEditor leave_editor(App& app, std::string_view editor_text, std::uint64_t seconds, Autosave& autosave,
                        const Mounted& mounted, float window_height) {
    LeftEditor out;
    if (app.save_if_changed(editor_text, seconds)) app.refresh(mounted(), window_height);
    // This check decides whether the editor may be left; the save's own result above only decides
    // whether the list is reloaded.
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

bool back_outside_editor(App& app) {
    if (app.view == View::Read) {
        app.menu = {};
        app.view = View::List;
        return true;
    }
    return app.view != View::List;
}

std::optional<std::string> edit_title(App& app, std::string_view text) {
    if (app.view == View::List) return std::nullopt;
    std::string field = notestore::title_of(text, "");
    app.dialog_message.clear();
    // The dialog keeps its own copy of the text, and confirm_dialog puts the new title into that
    // copy.
    app.dialog = {Dialog::Kind::Title, std::string(text), 0, {}};
    return field;
}

bool edit_note(App& app) {
    if (app.view == View::Edit) return false;
    app.view = View::Edit;
    return true;
}

}  // namespace velmar_notes
