/*
 * Carries out the window's queued events on the file manager's state, Files and the Browser inside
 * it. App::actions passes a pass's events to carry_out_all, which runs them in order through
 * carry_out. A menu choice opens a sheet, and confirming that sheet or choosing a folder in it
 * does the work on the card and rereads the listing. What the window or loop must do afterwards is
 * gathered in Effects, which App applies once the whole batch is done.
 */
#include "game/actions.h"

#include <algorithm>

#include "game/askfile.h"
#include "game/operations.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/relocation.h"
#include "velmar_ui/device/sysfs.h"

namespace velmar_files {
namespace {

using orvell_platform_linux::log::say;
using Kind = FilesEvent::Kind;

// Keeps the highest level asked for in the pass, so this relies on the order of Change's values; a
// later, lower request never lowers an earlier one.
void raise(Effects& e, Change c) { e.refresh = std::max(e.refresh, c); }

// The flash is dropped because a key tapped earlier in the same pass belongs to the keyboard being
// replaced.
void new_keyboard(Files& f, Effects& e, const char* label) {
    f.keyboard = velmar_ui::keyboard::Keyboard::make(label);
    e.publish_keys = true;
    e.flash_key.reset();
}

// The sheet is built aside and stored only at the end, so a stale index or an unknown item leaves
// the browser's sheet as it was. The stamp taken here goes along with the later rename, move or
// delete, tying it to the entry the menu was opened on.
void open_row_sheet(Files& f, Effects& e, std::size_t index, int item) {
    Browser& b = f.browser;
    if (index >= b.entries.size()) return;
    const Entry& entry = b.entries[index];
    Sheet s;
    s.index = index;
    s.name = entry.name;
    s.is_folder = entry.is_folder;
    s.stamp = entry.stamp();
    switch (item) {
        case 0:
            s.kind = Sheet::Kind::Rename;
            e.sheet_text = entry.name;
            b.problem.clear();
            new_keyboard(f, e, "Rename");
            break;
        case 1:
            s.kind = Sheet::Kind::Move;
            s.tree = move_tree(b, index);
            break;
        case 2:
            s.kind = Sheet::Kind::Delete;
            break;
        case 3:
            s.kind = Sheet::Kind::Details;
            s.details = details_rows(b, index);
            break;
        default:
            return;
    }
    b.sheet = std::move(s);
}

void menu_chosen(Files& f, Effects& e, int item) {
    Browser& b = f.browser;
    // A negative item counts as the first one: Rename in a row's menu, New folder in the overflow
    // menu.
    if (item < 0) item = 0;
    const Menu menu = b.menu;
    if (menu.kind == Menu::Kind::None) return;
    b.menu = {};
    if (menu.kind == Menu::Kind::Row) {
        open_row_sheet(f, e, menu.entry, item);
        return;
    }
    if (item == 0) {
        // An empty string, not an unset value: App::actions writes the field only when this is
        // set, so this clears text left by an earlier sheet.
        e.sheet_text = std::string();
        b.problem.clear();
        b.sheet = {};
        b.sheet.kind = Sheet::Kind::NewFolder;
        new_keyboard(f, e, "Make");
        e.arm_inhibit = true;
    } else if (item == 1) {
        b.show_hidden = !b.show_hidden;
        // Showing or hiding names changes how many rows there are, so the old page number may no
        // longer exist.
        b.page = 0;
        reread(b);
    }
}

// The sheet is taken out first, which closes it by default. A refused name puts it back and
// returns early, skipping the reread and the end of the inhibit, so the user can correct the text.
void sheet_confirmed(Files& f, const Context& c, Effects& e, const std::string& text) {
    Browser& b = f.browser;
    Sheet sheet = std::move(b.sheet);
    b.sheet = {};
    switch (sheet.kind) {
        case Sheet::Kind::Rename: {
            auto r = rename_row(b, c.reader_data, sheet.name, text, sheet.stamp);
            if (r) {
                say("velmar-files: renamed " + orvell_platform::text::quoted(sheet.name) + " to " +
                    orvell_platform::text::quoted(text) + " in " + b.folder.native());
                b.problem.clear();
                b.notice = *r;
                break;
            }
            // The same stamp means the entry is still the one the sheet was opened for, so the
            // sheet stays open with the problem shown. Otherwise the entry has changed or gone,
            // another name would not help, and the error becomes a notice over a fresh listing.
            if (orvell_records::fileops::stamp(b.folder / sheet.name) == std::optional(sheet.stamp)) {
                say("velmar-files: " + orvell_platform::text::quoted(sheet.name) +
                    " was not renamed: " + orvell_platform::text::quoted(r.error()));
                b.problem = r.error();
                b.sheet = std::move(sheet);
                return;
            }
            b.notice = r.error();
            break;
        }
        case Sheet::Kind::NewFolder: {
            auto r = make_folder(b, text);
            if (!r) {
                b.problem = r.error();
                b.sheet = std::move(sheet);
                return;
            }
            say("velmar-files: made " + orvell_platform::text::quoted(text) + " in " + b.folder.native());
            b.problem.clear();
            break;
        }
        case Sheet::Kind::Delete: {
            const fs::path path = b.folder / sheet.name;
            auto r = orvell_records::fileops::delete_path(path, sheet.stamp);
            if (r) {
                say("velmar-files: deleted " + path.native());
                b.notice.clear();
            } else {
                say("velmar-files: " + path.native() +
                    " was not deleted: " + orvell_records::fileops::debug_text(r.error()));
                b.notice = orvell_records::fileops::delete_message(r.error());
            }
            break;
        }
        // These kinds have nothing to confirm here, so the sheet goes back unchanged.
        case Sheet::Kind::Move:
        case Sheet::Kind::Details:
        case Sheet::Kind::None:
            b.sheet = std::move(sheet);
            break;
    }
    reread(b);
    e.end_inhibit = true;
}

void move_folder_chosen(Files& f, const Context& c, const FilesEvent& ev) {
    Browser& b = f.browser;
    Sheet sheet = std::move(b.sheet);
    b.sheet = {};
    if (sheet.kind != Sheet::Kind::Move || ev.value < 0) return;
    const auto n = static_cast<std::size_t>(ev.value);
    if (n >= sheet.tree.size()) return;
    // Choosing the folder marked as here moves nothing: the sheet reopens on the page the window
    // reported, with a negative page taken as 0.
    if (sheet.tree[n].here) {
        sheet.move_page = static_cast<std::size_t>(std::max(ev.move_page, 0));
        b.sheet = std::move(sheet);
        return;
    }
    if (sheet.index >= b.entries.size()) {
        b.notice = "That file is no longer listed.";
        return;
    }
    const fs::path target = sheet.tree[n].path;
    // Starts as a success with empty text, so a plain move that works clears the notice; only a
    // failure, or move_book, replaces it.
    Settled r = std::string();
    if (c.reader_data) {
        r = move_book(b, *c.reader_data, sheet.index, sheet.name, target, sheet.stamp);
    } else if (auto plain = move_row(b, sheet.index, sheet.name, target, sheet.stamp); !plain) {
        r = std::unexpected(plain.error());
    }
    if (r) {
        say("velmar-files: moved row " + std::to_string(sheet.index) + " into " + target.native());
        b.notice = *r;
    } else {
        b.notice = r.error();
    }
    reread(b);
}

void open_pressed(Files& f, const Context& c, int row) {
    Browser& b = f.browser;
    b.notice.clear();
    if (row < 0 || static_cast<std::size_t>(row) >= b.entries.size()) return;
    // A copy, so the name stays valid even if opening the folder replaces the entries.
    const Entry entry = b.entries[static_cast<std::size_t>(row)];
    if (entry.is_folder) {
        open_folder(b, entry.name);
        return;
    }
    if (!velmar_ui::apps::find_opener(c.apps, extension_of(entry.name))) {
        b.notice = "Nothing installed can open that file.";
        return;
    }
    // What the hand-over would refuse is refused here, as a notice: the app
    // stays, as after any other action that could not be done.
    const fs::path path = b.folder / entry.name;
    if (const Refusal refused = hand_over_refusal(b.root, path); refused != Refusal::None) {
        b.notice = refusal_notice(refused, b.root_from_env);
        return;
    }
    // App::run reads this after the loop ends. Leaving by the back button sets only the leave
    // flag, so no file is handed over then.
    f.pending_open = path;
    f.leave = true;
}

}  // namespace

void carry_out(Files& f, const Context& c, const FilesEvent& ev, Effects& e) {
    Browser& b = f.browser;
    switch (ev.kind) {
        case Kind::open_pressed:
            open_pressed(f, c, ev.value);
            break;
        case Kind::row_menu_pressed:
            b.notice.clear();
            // The value indexes the whole listing, not the rows of the shown page.
            if (ev.value >= 0 && static_cast<std::size_t>(ev.value) < b.entries.size()) {
                b.menu = {Menu::Kind::Row, static_cast<std::size_t>(ev.value)};
            }
            break;
        case Kind::overflow_pressed:
            b.menu = {Menu::Kind::More, 0};
            b.notice.clear();
            break;
        case Kind::menu_closed:
            b.menu = {};
            break;
        case Kind::menu_chosen:
            menu_chosen(f, e, ev.value);
            break;
        case Kind::sheet_confirmed:
            sheet_confirmed(f, c, e, ev.text);
            break;
        case Kind::sheet_closed:
            b.sheet = {};
            e.end_inhibit = true;
            break;
        case Kind::move_folder_chosen:
            move_folder_chosen(f, c, ev);
            break;
        case Kind::back_pressed:
            // With no folder left to go up to, back leaves the app.
            if (!go_up(b)) f.leave = true;
            break;
        case Kind::page_chosen: {
            const std::size_t page = static_cast<std::size_t>(std::max(ev.value, 0));
            // With 3 pages, 0 to 2 are taken, -1 has become 0, and 3 is ignored.
            if (page < pages(b)) b.page = page;
            break;
        }
        case Kind::key_tapped: {
            const std::size_t key = static_cast<std::size_t>(std::max(ev.value, 0));
            const auto typed = f.keyboard.press(key);
            e.publish_keys = true;
            // After a relayout the index may stand for another key, so nothing flashes.
            e.flash_key = typed.relayout ? std::nullopt : std::optional(key);
            // Appended, since one pass may hold several taps: "a" then "b" goes out as "ab".
            e.typed += typed.text;
            raise(e, Change::Changed);
            break;
        }
        case Kind::light_pressed:
            f.light_open = !f.light_open;
            raise(e, Change::WholePage);
            break;
        case Kind::light_closed:
            f.light_open = false;
            raise(e, Change::WholePage);
            break;
        case Kind::light_changed:
            for (const auto& err : velmar_ui::sysfs::apply_frontlight(c.backlight, ev.brightness, ev.warmth)) {
                say("velmar-files: the frontlight refused: " + err);
            }
            raise(e, Change::Changed);
            break;
    }
}

void carry_out_all(Files& f, const Context& c, const std::vector<FilesEvent>& events, Effects& e) {
    for (const auto& ev : events) {
        // Events after the one that leaves are dropped, so a second tap cannot replace the file
        // already chosen.
        if (f.leave) break;
        carry_out(f, c, ev, e);
    }
}

bool paging_possible(const Files& f, bool keyboard_open) {
    const Browser& b = f.browser;
    return b.menu.kind == Menu::Kind::None && b.sheet.kind == Sheet::Kind::None && !keyboard_open && !f.light_open &&
           pages(b) > 1;
}

bool turn_page(Browser& b, int step) {
    if (step > 0 && b.page + 1 < pages(b)) {
        ++b.page;
        return true;
    }
    if (step < 0 && b.page > 0) {
        --b.page;
        return true;
    }
    return false;
}

void clamp_move_page(Browser& b) {
    if (b.sheet.kind == Sheet::Kind::Move) {
        // Needs move_pages to give at least 1, as 0 - 1 would wrap round. Page 4 of a tree with 3
        // pages becomes 2.
        b.sheet.move_page = std::min(b.sheet.move_page, move_pages(b.sheet.tree.size()) - 1);
    }
}

// A failure comes back as text to show, not as an error, so the caller can go on starting; nullopt
// means there is nothing to tell.
std::optional<std::string> recover_at_start(const std::optional<fs::path>& reader_data) {
    if (!reader_data) return std::nullopt;
    auto ok = orvell_records::relocation::recover(*reader_data);
    if (!ok) {
        say("velmar-files: " + ok.error().message);
        return "Reading records need recovery before continuing: " + ok.error().message;
    }
    if (ok->note.empty()) return std::nullopt;
    say("velmar-files: " + ok->note);
    return ok->note;
}

}  // namespace velmar_files
