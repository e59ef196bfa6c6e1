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

#include "game/notes.h"
#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/services/physical_keyboard.h"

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

// First in, first out, shared by the window's callbacks and the loop (it
// outlives the window whose callbacks push to it). Neither push nor pop calls out while it holds the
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
std::string autosave_status(const Notes& app, std::string_view text);
inline constexpr const char* kUnsavedStatus = "Unsaved changes";

// The on-screen keyboard's enter key follows the open dialog.
std::string enter_label(const Dialog& dialog);

// The list or read page turned by a swipe or a page key (delta -1 or +1),
// clamped to the pages there are; false when nothing changed. A read page
// turned takes the message away, which stood in place of its label.
bool turn_page(Notes& app, int delta, float window_width, float window_height);

// The pure actions. H is the window height; `mounted` is asked afresh for
// every reload of the list after a write.
using Mounted = std::function<bool()>;

void open_row_menu(Notes& app, std::int32_t row, float window_height);
void open_sort_menu(Notes& app);
void open_more_menu(Notes& app);
void close_menu(Notes& app);
void go_to_page(Notes& app, std::int32_t page, float window_height);
void cancel_dialog(Notes& app);

// The index of a visible row on the current list page.
std::size_t row_index(const Notes& app, std::int32_t row, float window_height);

// ChooseMenuItem: what the loop must do next.
struct MenuChoice {
    std::optional<std::string> dialog_text;  // the rename dialog opened: its field's text
    bool new_note = false;                   // a new note: load the default text, arm the inhibit
    bool arm_inhibit = false;
};
MenuChoice choose_menu_item(Notes& app, std::int32_t item);

// ConfirmDialog with the dialog field's text. When the dialog closed, the
// loop cancels the inhibit; editor_text is the text to load into the
// editor (a retitled note).
struct Confirmed {
    bool closed = false;
    std::optional<std::string> editor_text;
};
Confirmed confirm_dialog(Notes& app, std::string_view dialog_text, std::uint64_t seconds, Autosave& autosave,
                         const Mounted& mounted, float window_height);

// Back or DoneEditing in the editor: save; on success leave for the read
// view. `status` is set ("Not saved: ...") when the editor must stay.
struct LeftEditor {
    bool left = false;
    std::optional<std::string> status;
};
LeftEditor leave_editor(Notes& app, std::string_view editor_text, std::uint64_t seconds, Autosave& autosave,
                        const Mounted& mounted, float window_height);

// Back outside the editor: the read view returns to the list (true), its
// message gone with it; in the list the app is to end (false).
bool back_outside_editor(Notes& app);

// EditTitle with the note's current text: the title dialog opens on a copy
// of it; its field's text, or none in the list.
std::optional<std::string> edit_title(Notes& app, std::string_view text);

// What the editor takes. The toolkit's text field lays out its whole text
// when it is made, and a whole line again at every key typed in it; both
// times grow with the text (velmar_notes_editor_bench: a 128 KiB body opens
// in about 135 ms here, a key in a 16 KiB line costs about 13 ms, a key in
// a 128 KiB line 110 ms). A note past either bound stays readable, and
// Edit says so rather than holding the loop, and a stop signal, for
// seconds or minutes.
inline constexpr std::size_t max_edit_bytes = 128u << 10;
inline constexpr std::size_t max_edit_line_bytes = 16u << 10;
inline constexpr const char* kTooLongToEdit = "This note is too long to edit here";
// Whether a note's text (front matter and body) fits the editor; whether a
// paste of `pasted` into a body of `body` bytes keeps it within.
bool fits_editor(std::string_view text);
bool paste_fits(std::size_t body, std::string_view pasted);

// EditNote: switches to the editor; false when already editing, or when
// the note is too long to edit here (the message then says so).
bool edit_note(Notes& app);

// ---- The editor and the keyboards ------------------------------------------

// The number of maximal runs of characters that are not Unicode white
// space (U+0009 to U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to
// U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
std::size_t word_count(std::string_view text);
// "Saved · {n} word(s)".
std::string saved_status(std::string_view body);

// A note as the editor takes it: the front matter and heading before
// notestore::body_start stay out of the field, the rest is edited; the
// status counts the body's words. An empty text is a new note's text.
struct EditorLoad {
    std::string head;
    std::string body;
    std::string status;
};
EditorLoad load_editor(std::string_view text);

// The keyboard row height (84 when the window is wider than high, else
// 120), and the keyboard's top: H less four rows and 40.
std::uint32_t keyboard_row_height(float window_width, float window_height);
float keyboard_y(float window_width, float window_height);
// The on-screen keyboard for a W x H window with its enter key's label.
velmar_ui::keyboard::Keyboard make_keyboard(std::string label, float window_width, float window_height);

// The loop's editing state beside the app state: the head kept out of the
// field, the status line, the keyboards and the autosave pair.
struct Editor {
    std::string head;
    std::string status = "Saved";
    bool keys_shown = true;
    bool has_keyboard = false;
    Autosave autosave;
    velmar_ui::keyboard::Keyboard keys = velmar_ui::keyboard::Keyboard::make("Return");
    std::optional<std::size_t> highlighted;  // the key flashed as just tapped
    std::optional<Instant> highlight_until;
    velmar_ui::physical_keyboard::PhysicalKeyboard physical;

    std::string layout_label() const { return physical.uk ? "UK" : "US"; }
};

// TextEdited: the autosave moves and the status says the text is unsaved.
void text_edited(Editor& editor, Instant now);

// KeyTapped: the key pressed on the keyboard; it flashes for 250 ms unless
// the press only changed the keys (a layer, shift). The text to type.
velmar_ui::keyboard::Typed key_tapped(Editor& editor, std::int32_t key, Instant now);
// The flash over: true when a key was flashed and now is not.
bool highlight_expired(Editor& editor, Instant now);

// EditorCommand: 5 shows or hides the keys, 6 switches the keymap between
// US and UK, 2 copies the selection to the app's clipboard, 3 pastes it;
// the rest are the key of command_key (undo, redo, select all).
struct Command {
    std::optional<CommandKey> key;
    bool copy = false;
    bool paste = false;
};
Command editor_command(Editor& editor, std::int32_t command);

// The keyboard plugged or pulled: the layout button shows while one is
// attached and the on-screen keys while none is. False when nothing changed.
bool keyboard_attached(Editor& editor, bool attached);

// The autosave when it has fallen due: the editor's text saved (the list
// reloaded when it wrote) and the status set; false when not yet due.
bool autosave_if_due(Notes& app, Editor& editor, std::string_view text, Instant now, std::uint64_t seconds,
                     const Mounted& mounted, float window_height);

// The sleep's (and the end's) save in the editor: the text saved, the
// autosave forgotten, the status left as it is. False when nothing was
// written.
bool save_before_sleep(Notes& app, Editor& editor, std::string_view text, std::uint64_t seconds);

}  // namespace velmar_notes
