// The notes app's whole state and the operations the loop and the actions
// apply to it: the list and its pages, the open note with its last saved
// text, saving, the per-note actions (rename, delete, where it lives) and
// the read view's layout and task ticks. Qt-free; the loop owns one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/notesread.h"
#include "game/notestore.h"
#include "orvell_records/fileops.h"

namespace velmar_notes {

using notestore::NoteEntry;

enum class View : std::uint8_t { List = 0, Read = 1, Edit = 2 };

struct Menu {
    enum class Kind : std::uint8_t { None, Row, Overflow, Sort };
    Kind kind = Kind::None;
    std::size_t index = 0;  // Row: the list index of its entry
    friend bool operator==(const Menu&, const Menu&) = default;
};

// A copy of a listed entry as a dialog keeps it.
struct DialogEntry {
    std::string name;
    std::uint64_t modified = 0;
    std::uint64_t size = 0;
    friend bool operator==(const DialogEntry&, const DialogEntry&) = default;
};

struct Dialog {
    enum class Kind : std::uint8_t { None, Title, Rename, Delete };
    Kind kind = Kind::None;
    std::string text;       // Title: the note text being retitled
    std::size_t index = 0;  // Rename, Delete
    DialogEntry entry;      // Rename, Delete
    friend bool operator==(const Dialog&, const Dialog&) = default;
};

// Notes a list page holds in a window H high, and the list's page count.
std::size_t rows_per_page(float window_height);
std::size_t list_page_count(std::size_t notes, float window_height);

// The state fields that decide what the window shows.
struct ViewKey {
    Menu menu;
    Dialog dialog;
    std::uint64_t list_revision = 0;
    std::uint64_t text_revision = 0;
    std::string message, dialog_message, title;
    std::optional<std::string> open_name;
    std::uint32_t list_page = 0, read_page = 0;
    bool storage_ok = false;
    View view = View::List;

    // 2 when the page changed (storage, view, dialog kind, read page), 0
    // when nothing did, else 1.
    static int change_level(const ViewKey& before, const ViewKey& after);
};

class Notes {
public:
    Notes(std::filesystem::path folder, bool storage_ok);

    void refresh(bool storage_ok, float window_height);
    std::vector<NoteEntry> visible_rows(float window_height) const;
    std::optional<std::string> open_note(std::size_t index);
    void new_note();
    void set_text(std::string text);
    bool unsaved(std::string_view text) const;
    bool save_if_changed(std::string_view text, std::uint64_t seconds);
    void choose_row_item(std::size_t index, std::int32_t item);
    bool rename_confirmed(std::string_view typed);
    void delete_confirmed();

    const notesread::Layout& layout_read(float window_width);
    std::size_t read_pages(float window_height);
    // The page starts of the cached layout for a window H high.
    const std::vector<std::size_t>& read_page_starts(float window_height);
    bool toggle_task(std::int32_t line, std::uint64_t seconds);

    ViewKey view_key() const;

    View view = View::List;
    Menu menu;
    Dialog dialog;
    std::filesystem::path folder;
    std::vector<NoteEntry> notes;
    std::uint32_t list_page = 0;
    std::uint64_t list_revision = 0;
    std::string message;
    std::string dialog_message;
    std::optional<std::string> open_name;
    std::string saved_text;
    std::string title = "Untitled note";
    std::string editor_text;
    std::uint64_t text_revision = 0;
    notesread::Layout read_layout;
    float layout_width = 0;
    std::uint32_t read_page = 0;
    bool storage_ok = false;
    bool stored_on_device = false;

private:
    // The open note's file as this process last read or wrote it: a save
    // over it first checks that nobody else changed it since.
    std::optional<orvell_records::fileops::Stamp> open_stamp_;
    std::vector<std::size_t> page_starts_;
    float pages_height_ = -1;
    std::uint64_t pages_revision_ = ~std::uint64_t{0};
    float pages_width_ = -1;
};

}  // namespace velmar_notes
