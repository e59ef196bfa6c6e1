// The user's requests as the window's callbacks queue them, and the parts of
// their handling that only change the app state, so the loop is left with
// the window, the keyboards and the panel. Qt-free.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app.h"

namespace velmar_notes {

using Instant = std::chrono::steady_clock::time_point;

enum class ActionKind : std::uint8_t {
    ToggleLight = 0,
    CloseLight = 1,
    LightChanged = 2,
    OpenNote = 3,
    OpenRowMenu = 4,
    Back = 5,
    OpenSortMenu = 6,
    OpenMoreMenu = 7,
    GoToPage = 8,
    ChooseMenuItem = 9,
    CloseMenu = 10,
    ConfirmDialog = 11,
    CancelDialog = 12,
    KeyTapped = 13,
    TextEdited = 14,
    EditTitle = 15,
    EditorCommand = 16,
    DoneEditing = 17,
    EditNote = 18,
    ToggleTask = 19,
};

struct Action {
    ActionKind kind = ActionKind::Back;
    std::int32_t arg = 0;
    friend bool operator==(const Action&, const Action&) = default;
};

// The action a callback queues: a row below 0 names the first row.
Action make_action(ActionKind kind, std::int32_t arg = 0);

// First in, first out, shared by the window's callbacks and the loop (hold
// it in a shared_ptr). Neither push nor pop calls out while it holds the
// queue, so a handler may raise further callbacks while the loop works on
// the action it popped.
class ActionQueue {
public:
    void push(Action action) { actions_.push_back(action); }
    std::optional<Action> pop() {
        if (actions_.empty()) return std::nullopt;
        Action a = actions_.front();
        actions_.pop_front();
        return a;
    }
    bool empty() const { return actions_.empty(); }

private:
    std::deque<Action> actions_;
};

// Whole seconds since 1970 by the wall clock; 0 before 1970.
std::uint64_t now_unix_seconds();

// The key event of an editor command: 0 to 4 are Ctrl+z, Ctrl+Shift+Z,
// Ctrl+c, Ctrl+v, Ctrl+a; anything else has none.
struct CommandKey {
    std::string text;
    bool control = true;
    bool shift = false;
    friend bool operator==(const CommandKey&, const CommandKey&) = default;
};
std::optional<CommandKey> command_key(std::int32_t command);

// The autosave pair: due 2 s after the last edit, never later than 30 s
// after the first unsaved one.
struct Autosave {
    std::optional<Instant> first_edit;
    std::optional<Instant> due;
    void edited(Instant now);
    void clear() { first_edit.reset(), due.reset(); }
    bool is_due(Instant now) const { return due && now >= *due; }
};

// The status line after an autosave: "Saved · {n} word(s)" of the note's
// body, or "Not saved: {message}" while the text is still unsaved.
std::string autosave_status(const App& app, std::string_view text);
inline constexpr const char* kUnsavedStatus = "Unsaved changes";

// The on-screen keyboard's enter key follows the open dialog.
std::string enter_label(const Dialog& dialog);

// The list or read page turned by a swipe or a page key (delta -1 or +1),
// clamped to the pages there are; false when nothing changed.
bool turn_page(App& app, int delta, float window_width, float window_height);

// The pure actions. H is the window height; `mounted` is asked afresh for
// every reload of the list after a write.
using Mounted = std::function<bool()>;

void open_row_menu(App& app, std::int32_t row, float window_height);
void open_sort_menu(App& app);
void open_more_menu(App& app);
void close_menu(App& app);
void go_to_page(App& app, std::int32_t page, float window_height);
void cancel_dialog(App& app);

// The index of a visible row on the current list page.
std::size_t row_index(const App& app, std::int32_t row, float window_height);

// ChooseMenuItem: what the loop must do next.
struct MenuChoice {
    std::optional<std::string> dialog_text;  // the rename dialog opened: its field's text
    bool new_note = false;                   // a new note: load the default text, arm the inhibit
    bool arm_inhibit = false;
};
MenuChoice choose_menu_item(App& app, std::int32_t item);

// ConfirmDialog with the dialog field's text. When the dialog closed, the
// loop cancels the inhibit; editor_text is the text to load into the
// editor (a retitled note).
struct Confirmed {
    bool closed = false;
    std::optional<std::string> editor_text;
};
Confirmed confirm_dialog(App& app, std::string_view dialog_text, std::uint64_t seconds, Autosave& autosave,
                         const Mounted& mounted, float window_height);

// Back or DoneEditing in the editor: save; on success leave for the read
// view. `status` is set ("Not saved: ...") when the editor must stay.
struct LeftEditor {
    bool left = false;
    std::optional<std::string> status;
};
LeftEditor leave_editor(App& app, std::string_view editor_text, std::uint64_t seconds, Autosave& autosave,
                        const Mounted& mounted, float window_height);

// Back outside the editor: the read view returns to the list (true); in the
// list the app is to end (false).
bool back_outside_editor(App& app);

// EditTitle with the note's current text: the title dialog opens on a copy
// of it; its field's text, or none in the list.
std::optional<std::string> edit_title(App& app, std::string_view text);

// EditNote: switches to the editor; false when already editing.
bool edit_note(App& app);

}  // namespace velmar_notes
