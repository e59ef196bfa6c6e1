/*
 * Keeps a folder of notes in step with what the window shows: it lists the folder, reads, writes,
 * renames and deletes its files, and splits the read view into pages. Opening a note records its
 * name, text and file stamp, and saving compares against these to choose between no write, an
 * overwrite and a new file. Rename and delete work from the entry copied into the dialog when it
 * opened. Revision counters tell view_key and the page cache that the list or the text has
 * changed. layout_read has to run before read_page_starts, which pages the layout it cached.
 */
#include "game/notes.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <string>
#include <vector>

#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/savefile.h"

namespace velmar_notes {
namespace fs = std::filesystem;
namespace fileops = orvell_records::fileops;

namespace {

// The characters of a note's name the status line shows after the reason.
constexpr std::size_t kShownName = 28;

// A note's whole text, or why not, in words that need no path (the status
// line shows the reason before the name). A name the list showed may stand
// for a pipe or a device by now: it is refused before anything opens it.
// Bounded as the reader's export bounds the notes it writes.
std::expected<std::string, std::string> read_note(const fs::path& path) {
    namespace savefile = orvell_records::savefile;
    auto read = savefile::read(path, notestore::max_note_bytes);
    switch (read.state) {
        case savefile::Read::Text:
            return std::move(read.text);
        case savefile::Read::Absent:
            return std::unexpected("it is no longer there");
        case savefile::Read::Unusable:
            break;
    }
    // Reached only for Unusable. The faults named here get wording of their own, and the rest pass
    // on the reader's reason.
    switch (read.fault) {
        case savefile::Read::TooLarge:
            return std::unexpected("it is larger than " + std::to_string(notestore::max_note_bytes >> 20) + " MiB");
        case savefile::Read::NotText:
            return std::unexpected("it is not UTF-8 text");
        case savefile::Read::NotRegular:
            return std::unexpected("it is not a regular file");
        default:
            return std::unexpected(read.why);
    }
}

// A file name cut to `most` characters for a status line: its start and its
// end (the extension) with "…" between.
std::string shortened(std::string_view name, std::size_t most) {
    // Made valid UTF-8 first, so that the cuts below fall between characters and never inside one.
    const std::string text = orvell_platform::text::lossy_utf8(name);
    std::vector<std::size_t> starts;
    // No increment here: decode_utf8 moves i past the character it reads, so starts holds the byte
    // offset of every character.
    for (std::size_t i = 0; i < text.size();) {
        starts.push_back(i);
        orvell_platform::text::decode_utf8(text, i);
    }
    if (starts.size() <= most) return text;
    // The "…" takes one place of the limit. With most = 28 the tail is 14 and the head 13, so a
    // name of 40 characters comes out as 13 + 1 + 14 = 28.
    const std::size_t tail = most / 2, head = most - tail - 1;
    return text.substr(0, starts[head]) + "\u2026" + text.substr(starts[starts.size() - tail]);
}

void say(const std::string& line) { orvell_platform_linux::log::say("velmar-notes: " + line); }

// Strips ASCII white space only, so a text of nothing but no-break spaces still counts as content
// when a new note is saved. The result points into the caller's text.
std::string_view trim(std::string_view s) {
    const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

// A rename refusal's kind as the log names it.
std::string rename_kind(const fileops::RenameError& e) {
    using K = fileops::RenameError::Kind;
    switch (e.kind) {
        case K::Changed:
            return "Changed";
        case K::Gone:
            return "Gone";
        case K::Empty:
            return "Empty";
        case K::LeadingDot:
            return "Hidden";
        case K::BadCharacter:
            return "Illegal";
        case K::TrailingDotOrSpace:
            return "Trailing";
        case K::Exists:
            return "Exists";
        case K::Io:
            return fmt::format("Io({})", e.text);
    }
    return "Io";
}

// Taken off the window's width by layout_read; the two below come off its height in
// read_page_starts.
constexpr float kContentMargin = 128;
constexpr float kReadTop = 247;
constexpr float kReadBottom = 120;

}  // namespace

// A height of 1872 gives (1872 - 404.5) / 242.5 = 6.05, so 6 rows. A tiny, negative or NaN height
// gives 1, which keeps the division in list_page_count from being by zero.
std::size_t rows_per_page(float window_height) {
    const float rows = std::floor((window_height - 344.5f - 60.0f) / 242.5f);
    if (std::isnan(rows) || rows < 1) return 1;
    return static_cast<std::size_t>(rows);
}

// Rounds up: 13 notes at 6 rows make (13 + 5) / 6 = 3 pages. An empty list still has one page, so
// refresh can subtract 1 from the count without wrapping.
std::size_t list_page_count(std::size_t notes, float window_height) {
    const std::size_t rows = rows_per_page(window_height);
    return std::max<std::size_t>(1, (notes + rows - 1) / rows);
}

int ViewKey::change_level(const ViewKey& a, const ViewKey& b) {
    // Only the dialog's kind counts here. A dialog of the same kind with another entry or text
    // falls through to the full comparison below and gives 1.
    if (a.storage_ok != b.storage_ok || a.view != b.view || a.dialog.kind != b.dialog.kind ||
        a.read_page != b.read_page)
        return 2;
    // The menu's entry index counts only for the row menu.
    const bool menus_equal =
        a.menu.kind == b.menu.kind && (a.menu.kind != Menu::Kind::Row || a.menu.index == b.menu.index);
    const bool equal = menus_equal && a.dialog == b.dialog && a.list_revision == b.list_revision &&
                       a.text_revision == b.text_revision && a.message == b.message &&
                       a.dialog_message == b.dialog_message && a.title == b.title && a.open_name == b.open_name &&
                       a.list_page == b.list_page;
    return equal ? 0 : 1;
}

Notes::Notes(fs::path folder_, bool storage_ok_) : folder(std::move(folder_)), storage_ok(storage_ok_) {}

// The revision goes up even when the storage is gone or the listing fails, because the rows shown
// may change then too. Without storage the message is left as it was; a failed listing replaces
// it.
void Notes::refresh(bool ok, float window_height) {
    ++list_revision;
    storage_ok = ok;
    if (!storage_ok) {
        notes.clear();
        list_page = 0;
        return;
    }
    auto listed = notestore::list_notes(folder);
    if (!listed) {
        say(fmt::format("cannot read {}: {}", folder.string(), listed.error().message));
        notes.clear();
        message = fmt::format("Could not read the notes folder: {}", listed.error().message);
    } else {
        notes = std::move(*listed);
    }
    const std::size_t pages = list_page_count(notes.size(), window_height);
    // Keeps the page in range when the list shrinks: on the third page (2) of 13 notes at 6 rows,
    // losing one note leaves 2 pages, so list_page becomes 1.
    if (list_page >= pages) list_page = static_cast<std::uint32_t>(pages - 1);
}

std::vector<NoteEntry> Notes::visible_rows(float window_height) const {
    const std::size_t rows = rows_per_page(window_height);
    const std::size_t first = static_cast<std::size_t>(list_page) * rows;
    // Covers an empty list and a page past the end, for instance after the window's height
    // changed, before any iterator is formed.
    if (first >= notes.size()) return {};
    const std::size_t last = std::min(notes.size(), first + rows);
    return {notes.begin() + static_cast<std::ptrdiff_t>(first), notes.begin() + static_cast<std::ptrdiff_t>(last)};
}

// Nothing of the note open before is touched until the read has succeeded, so a failure only sets
// the message and leaves the view where it was.
std::optional<std::string> Notes::open_note(std::size_t index) {
    if (index >= notes.size()) return std::nullopt;
    const std::string name = notes[index].name;
    const fs::path path = folder / name;
    // Stamped before reading: a file that changes while it is read then
    // never looks unchanged to a later save.
    const auto stamp = fileops::stamp(path);
    auto text = read_note(path);
    if (!text) {
        say(fmt::format("cannot read {}: {}", name, text.error()));
        message = fmt::format("That note could not be opened: {} ({})", text.error(), shortened(name, kShownName));
        return std::nullopt;
    }
    title = notestore::title_of(*text, name);
    open_name = name;
    open_stamp_ = stamp;
    // saved_text and editor_text start out equal, so a save straight after opening finds nothing
    // to write.
    saved_text = *text;
    set_text(*text);
    view = View::Read;
    read_page = 0;
    message.clear();
    return std::move(*text);
}

// With no open name, the next save picks a fresh file name. editor_text is not changed here; the
// default text only becomes the baseline, so a new note left untouched is not written.
void Notes::new_note() {
    open_name.reset();
    open_stamp_.reset();
    saved_text = notestore::default_note_text();
    title = "Untitled note";
    message.clear();
    view = View::Edit;
    menu = {};
}

void Notes::set_text(std::string text) {
    // The same text again keeps the layout, the pages and the revision. For a new one, width 0
    // marks the layout as stale until layout_read runs.
    if (text == editor_text) return;
    editor_text = std::move(text);
    layout_width = 0;
    ++text_revision;
}

// Follows the tests at the top of save_if_changed: a blank new note is not worth a file, but an
// existing note emptied by the user is a change to save.
bool Notes::unsaved(std::string_view text) const {
    if (text == saved_text) return false;
    if (open_name) return true;
    return !trim(text).empty();
}

// False means nothing was written: the text is unchanged, a new note is blank, or the write
// failed. Only the failure sets message, so a caller that must tell them apart can ask unsaved.
// The list is not reloaded here.
bool Notes::save_if_changed(std::string_view text, std::uint64_t seconds) {
    if (text == saved_text) return false;
    std::vector<std::string> taken;
    taken.reserve(notes.size());
    for (const auto& n : notes) taken.push_back(n.name);
    std::string name;
    bool first_save = !open_name.has_value();
    if (first_save) {
        if (trim(text).empty()) return false;
        name = notestore::new_note_name(text, seconds, taken);
    } else {
        name = *open_name;
        // Someone else (the reader's export, a computer over USB) wrote the
        // file since we read it: keep their text and save ours beside it.
        if (!open_stamp_ || fileops::stamp(folder / name) != open_stamp_) {
            taken.push_back(name);
            name = notestore::new_note_name(text, seconds, taken);
            say(fmt::format("{} changed since it was opened, so the edit is saved as {}", *open_name, name));
            // Treated as a first save from here on, so write_note is told not to replace an
            // existing file.
            first_save = true;
        }
    }
    std::optional<std::string> failed;
    // Names are unique only against the last listing: a first save never
    // replaces a file that appeared since, it takes the next free name.
    for (int attempt = 0; attempt < 64; ++attempt) {
        bool clashed = false;
        failed = notestore::write_note(folder, name, text, !first_save, &clashed);
        if (!clashed) break;
        // The clashing name joins the taken ones before another is chosen, so the next try does
        // not ask for it again. The loop gives up after 64 tries.
        taken.push_back(name);
        name = notestore::new_note_name(text, seconds, taken);
    }
    if (failed) {
        message = *failed;
        return false;
    }
    say(fmt::format("saved {} bytes to {}", text.size(), name));
    saved_text = std::string(text);
    title = notestore::title_of(text, name);
    // After a conflict this moves the open note to the new file, so later saves go there and the
    // other writer's file stays as it is.
    open_name = name;
    // Stamped again after the write; otherwise the app's own save would look like someone else's
    // change at the next one.
    open_stamp_ = fileops::stamp(folder / name);
    message.clear();
    return true;
}

void Notes::choose_row_item(std::size_t index, std::int32_t item) {
    if (index >= notes.size()) return;
    const NoteEntry& e = notes[index];
    // Copied, as the list may be reloaded while the dialog is open. The size and time go along to
    // the rename or delete as the file's expected state.
    const DialogEntry entry{e.name, e.modified, e.size};
    if (item == 0) {
        dialog_message.clear();
        dialog = {Dialog::Kind::Rename, {}, index, entry};
    } else if (item == 1) {
        dialog = {Dialog::Kind::Delete, {}, index, entry};
    } else if (item == 2) {
        message = stored_on_device
                      ? "Turn on Connect over Wi-Fi in Settings, then open Notes in your browser to download this note."
                      : "On the card under notes/, and the Wi-Fi share serves that folder.";
    }
}

// False means the dialog is open again with the reason in dialog_message, so the user can type
// another name; a name already in use ends this way. A dialog of another kind is put back
// untouched.
bool Notes::rename_confirmed(std::string_view typed) {
    Dialog taken = std::exchange(dialog, Dialog{});
    if (taken.kind != Dialog::Kind::Rename) {
        dialog = std::move(taken);
        return true;
    }
    const std::string wanted = notestore::note_file_name(typed);
    auto renamed = fileops::rename(folder, taken.entry.name, wanted, {taken.entry.size, taken.entry.modified});
    if (renamed) {
        say(fmt::format("renamed {} to {}", taken.entry.name, wanted));
        dialog_message.clear();
        if (open_name == taken.entry.name) {
            open_name = wanted;
            // The rename keeps the file's contents and times.
            if (open_stamp_) open_stamp_ = fileops::stamp(folder / wanted);
        }
        return true;
    }
    say(fmt::format("{} was not renamed: {}", taken.entry.name, rename_kind(renamed.error())));
    const std::string text = fileops::rename_message(renamed.error());
    using K = fileops::RenameError::Kind;
    // No other name would help when the file itself changed or went away, so the dialog stays
    // closed and the reason goes to the main message.
    if (renamed.error().kind == K::Changed || renamed.error().kind == K::Gone) {
        message = text;
        return true;
    }
    dialog_message = text;
    dialog = std::move(taken);
    return false;
}

// The dialog is closed before the delete is tried, and a refusal does not reopen it: the reason
// goes to message.
void Notes::delete_confirmed() {
    Dialog taken = std::exchange(dialog, Dialog{});
    if (taken.kind != Dialog::Kind::Delete) {
        dialog = std::move(taken);
        return;
    }
    const fs::path path = folder / taken.entry.name;
    auto deleted = fileops::delete_path(path, {taken.entry.size, taken.entry.modified});
    if (!deleted) {
        say(fmt::format("{} was not deleted: {}", path.string(), fileops::debug_text(deleted.error())));
        message = fileops::delete_message(deleted.error());
        return;
    }
    say(fmt::format("deleted {}", path.string()));
    message.clear();
    // Forgets the file but keeps editor_text. If that text is saved later, it goes to a new file
    // as a first save.
    if (open_name == taken.entry.name) {
        open_name.reset();
        open_stamp_.reset();
        saved_text.clear();
    }
}

const notesread::Layout& Notes::layout_read(float window_width) {
    const float w = window_width - kContentMargin;
    // Reuses the layout while the width is within 0.01 of the cached one. Width 0 means there is
    // none, as set_text leaves it after a change.
    if (layout_width != 0 && std::fabs(layout_width - w) <= 0.01f) return read_layout;
    read_layout = notesread::layout(notestore::reading_text(editor_text), w);
    layout_width = w;
    // A revision the counter does not reach in practice, so the next read_page_starts pages the
    // new layout.
    pages_revision_ = ~std::uint64_t{0};
    return read_layout;
}

// Pages again when the text, height or layout width differs from the last call. A height of 1872
// leaves 1872 - 247 - 120 = 1505 for text; a very low window still gets 64. The returned reference
// shows the new starts after a later repaging.
const std::vector<std::size_t>& Notes::read_page_starts(float window_height) {
    const float page = std::max(window_height - kReadTop - kReadBottom, 64.0f);
    if (pages_revision_ != text_revision || pages_height_ != page || pages_width_ != layout_width) {
        page_starts_ = notesread::paginate(read_layout, page);
        pages_revision_ = text_revision;
        pages_height_ = page;
        pages_width_ = layout_width;
    }
    return page_starts_;
}

std::size_t Notes::read_pages(float window_height) { return read_page_starts(window_height).size(); }

bool Notes::toggle_task(std::int32_t line, std::uint64_t seconds) {
    // Refused before the cast below, which would turn -1 into a huge line number.
    if (line < 0) return false;
    auto changed = notesread::toggle_task(editor_text, static_cast<std::size_t>(line));
    if (!changed) {
        say(fmt::format("line {} is not a task any more, so nothing was written", line));
        return false;
    }
    // Saved before it is shown: if the write fails, editor_text keeps the old tick and the view
    // still matches the file.
    if (!save_if_changed(*changed, seconds)) return false;
    set_text(std::move(*changed));
    return true;
}

// The revisions stand in for the list and the note's text, so two keys can be compared without
// copying either.
ViewKey Notes::view_key() const {
    ViewKey k;
    k.menu = menu;
    k.dialog = dialog;
    k.list_revision = list_revision;
    k.text_revision = text_revision;
    k.message = message;
    k.dialog_message = dialog_message;
    k.title = title;
    k.open_name = open_name;
    k.list_page = list_page;
    k.read_page = read_page;
    k.storage_ok = storage_ok;
    k.view = view;
    return k;
}

}  // namespace velmar_notes
