/*
 * Changes the card for the browser: makes folders, and moves or renames entries after checking
 * that they still match what was listed. With reader data, move_book and rename_row wrap the plain
 * change in a fixed order: check, recover an older move, prepare the journal, change the card,
 * then settle. Each failure comes back as a sentence for the user, and a success of these two
 * carries the recovery notes, or an empty string. The Browser is only read here, so its entries
 * are stale after a success until the caller rereads the folder.
 */
#include "game/operations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "orvell_platform/error.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/relocation.h"

namespace velmar_files {
namespace {

using orvell_platform_linux::log::say;
namespace rl = orvell_records::relocation;

// Compares by components, so a trailing slash makes no difference; links are not resolved.
bool same_folder(const fs::path& a, const fs::path& b) {
    auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const auto& c : p) {
            if (!c.empty()) out.push_back(c);
        }
        return out;
    };
    return parts(a) == parts(b);
}

void say_note(const std::string& note) {
    if (!note.empty()) say("velmar-files: " + note);
}

std::string joined(std::string a, const std::string& b) {
    if (!a.empty() && !b.empty()) a += ' ';
    return a + b;
}

// Recovery of an older move before this one starts; its note rides along.
std::expected<std::string, std::string> settle_older(const fs::path& reader_data, const char* refused) {
    // Runs before prepare_move, so an unfinished older move is dealt with before a new one is
    // recorded. If it fails, nothing of the new change has been started.
    auto ok = rl::recover(reader_data);
    if (!ok) return std::unexpected(refused + ok.error().message);
    say_note(ok->note);
    return ok->note;
}

// The end of a journalled change, after the plain operation ran: the two
// parent folders synced when it succeeded, then the journal's recovery.
Settled settle(const fs::path& reader_data, const fs::path& source, const fs::path& destination, const Outcome& plain,
               const std::string& older) {
    if (plain) {
        rl::testing::mark_step("book moved");
        // Both folders are synced before recovery runs, so that the rename is on the card before
        // the journal is dealt with. A failed sync returns early and leaves recovery to a later
        // call. For a rename both parents are the same folder.
        for (const fs::path& folder : {source.parent_path(), destination.parent_path()}) {
            if (auto ok = rl::sync_path(folder); !ok) return std::unexpected(ok.error().message);
        }
    }
    // Runs after a failed change too, since prepare_move has already recorded it. A failure here
    // is reported even when the file itself was moved.
    auto recovered = rl::recover(reader_data);
    if (!recovered) {
        return std::unexpected("Reading records need recovery before continuing: " + recovered.error().message);
    }
    say_note(recovered->note);
    // A refused move or rename says its own sentence; what recovery kept is
    // in the log.
    if (!plain) return std::unexpected(plain.error());
    return joined(older, recovered->note);
}

}  // namespace

Outcome make_folder(const Browser& b, std::string_view name) {
    if (auto ok = orvell_records::fileops::check_name(name); !ok) {
        return std::unexpected(orvell_records::fileops::rename_message(ok.error()));
    }
    const fs::path target = b.folder / name;
    struct stat st {};
    // stat follows links, so a dangling link passes this test; mkdir then fails on it and the
    // second message is given.
    if (::stat(target.c_str(), &st) == 0) return std::unexpected("Something with that name is already there.");
    if (::mkdir(target.c_str(), 0777) != 0) {
        const std::string text = orvell_platform::os_error_text(errno);
        say("velmar-files: cannot make " + target.native() + ": " + text);
        return std::unexpected("That folder could not be made: " + text);
    }
    return {};
}

Outcome check_move(const Browser& b, std::size_t index, std::string_view name, const fs::path& destination,
                   const Stamp& expected) {
    const bool listed = std::any_of(b.entries.begin(), b.entries.end(), [&](const Entry& e) { return e.name == name; });
    if (index >= b.entries.size() || !listed) return std::unexpected("That row is not there any more.");
    const fs::path source = b.folder / name;
    if (!inside_root(b.root, destination)) return std::unexpected("That folder is not on the card.");
    if (same_folder(destination, b.folder)) return std::unexpected("That file is already there.");
    // The stamp is size and modification time, taken when the sheet opened. A file listed with
    // 1200 bytes that now has 1300 is refused, so the user never moves something other than what
    // was shown.
    auto now = orvell_records::fileops::stamp(source);
    if (!now) return std::unexpected("That file is not there any more.");
    if (*now != expected) return std::unexpected("That file changed since the list was drawn. Nothing was moved.");
    struct stat st {};
    // Gives the common case its clear sentence early; a name that appears later, or a dangling
    // link, is left to the rename in move_row.
    if (::stat((destination / name).c_str(), &st) == 0)
        return std::unexpected("Something with that name is already there.");
    return {};
}

Outcome move_row(const Browser& b, std::size_t index, std::string_view name, const fs::path& destination,
                 const Stamp& expected) {
    // Checks again even when move_book has just done so, because the recovery in between may have
    // changed the files.
    if (auto ok = check_move(b, index, name, destination, expected); !ok) return ok;
    const fs::path source = b.folder / name;
    const fs::path target = destination / name;
    // Never over something that appeared after the look-up (a dangling
    // link counts too).
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved at once, since building the strings below may change errno. A rename cannot cross
        // file systems, so such a move ends here with an error and no copy is made.
        const int e = errno;
        if (e == EEXIST) return std::unexpected("Something with that name is already there.");
        const std::string text = orvell_platform::os_error_text(e);
        say("velmar-files: " + source.native() + " was not moved to " + target.native() + ": " + text);
        return std::unexpected("That could not be moved: " + text);
    }
    return {};
}

Settled move_book(const Browser& b, const fs::path& reader_data, std::size_t index, std::string_view name,
                  const fs::path& destination, const Stamp& expected) {
    constexpr const char* refused = "The book was not moved: ";
    // Checked before the journal is touched, so a move that would be refused anyway leaves no
    // record behind.
    if (auto ok = check_move(b, index, name, destination, expected); !ok) return std::unexpected(ok.error());
    const fs::path source = b.folder / name;
    const fs::path target = destination / name;
    auto older = settle_older(reader_data, refused);
    if (!older) return std::unexpected(older.error());
    if (auto ok = rl::prepare_move(reader_data, source, target); !ok)
        return std::unexpected(refused + ok.error().message);
    // move_row runs while the arguments are worked out, so the file has been moved, or refused,
    // before settle begins. Its result tells settle which of the two happened.
    return settle(reader_data, source, target, move_row(b, index, name, destination, expected), *older);
}

Settled rename_row(const Browser& b, const std::optional<fs::path>& reader_data, std::string_view name,
                   std::string_view wanted, const Stamp& expected) {
    // Kept as a lambda so that both paths below share one rename: called directly without reader
    // data, and between prepare_move and settle with it.
    auto plain = [&]() -> Outcome {
        auto r = orvell_records::fileops::rename(b.folder, name, wanted, expected);
        if (!r) return std::unexpected(orvell_records::fileops::rename_message(r.error()));
        return {};
    };
    // Without reader data there are no records to keep in step, so no journal is written and the
    // note is empty.
    if (!reader_data) {
        if (auto ok = plain(); !ok) return std::unexpected(ok.error());
        return std::string();
    }
    constexpr const char* refused = "The book was not renamed: ";
    // Only tests the rename; plain does it further down, with the same stamp, once the journal is
    // prepared.
    if (auto ok = orvell_records::fileops::check_rename(b.folder, name, wanted, expected); !ok)
        return std::unexpected(orvell_records::fileops::rename_message(ok.error()));
    const fs::path source = b.folder / name;
    const fs::path target = b.folder / wanted;
    auto older = settle_older(*reader_data, refused);
    if (!older) return std::unexpected(older.error());
    if (auto ok = rl::prepare_move(*reader_data, source, target); !ok)
        return std::unexpected(refused + ok.error().message);
    return settle(*reader_data, source, target, plain(), *older);
}

}  // namespace velmar_files
