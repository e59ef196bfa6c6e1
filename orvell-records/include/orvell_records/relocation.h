// The book-move journal and its recovery.
//
// A book that is moved or renamed takes its reading records along: the
// per-book files in the reading-data folder are named after the book's path,
// the KOReader sidecar folder sits beside the book and the collections list
// names books by path. Such a move touches several files, so the mover
// prepares a journal under ".files-relocation-preparing" in the reading-data
// folder, commits it by renaming it to ".files-relocation" (then flushes the
// folder) and only then moves the book. recover() finishes a committed move
// or drops one whose book never left, and can be run again after a power
// cut at any moment; each step already done is recognised.
//
// Recovery always comes to an end: a journal left behind would refuse every
// later move and keep the session from opening books. Where something
// changed behind the move's back (the book replaced, a record or the
// collections written meanwhile, the sidecar folder in the way) both
// versions are kept, the journal goes, and recovery says once, in a
// sentence, what it kept where. A journal that cannot be read is set aside
// as ".files-relocation.invalid". Only a failing system call (a card that
// cannot be read or written) leaves the journal for the next try.
//
// Journal files: "paths" (NUL-terminated: the book's old and new path, then
// old and new path of each reading record), "identity" (the book's device
// and inode numbers), optionally "companion" and "companion-identity" (the
// sidecar folder's two paths and numbers), "{i}.new" and "{i}.old" (record
// i's content after and before the move) and optionally "collections.new"
// and "collections.old". The new list gets its second name
// "collections.publish" beside "collections.tab" and is renamed over it.
//
// The records are put in place as hard links to the journal's copies; where
// the file system refuses hard links (the FAT card of the Kobo) they are
// copied, flushed and renamed into place instead. Such a file system also
// gives no lasting inode numbers, so there a path that holds a file of the
// right kind (not a link) counts as the recorded one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"

namespace orvell_records::relocation {

using orvell_platform::Result;
using orvell_platform::Status;

// A file's (device, inode) pair, taken from the entry itself.
struct Identity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    bool operator==(const Identity&) const = default;
};

// What a recovery came to.
struct Recovered {
    // Empty when the move was finished or dropped as it was planned (or
    // none was pending); otherwise what was kept where, for the user, said
    // once: the journal is gone afterwards.
    std::string note;
};

// Finishes or drops a committed move in the reading-data folder `root`;
// success when there is none. A failure is a system call's and leaves the
// journal (and every record it could not vouch for) for the next try.
Result<Recovered> recover(const std::filesystem::path& root);
// Opens a file or folder, flushes it to storage and closes it.
Status sync_path(const std::filesystem::path& path);
// Throws the committed journal away (renamed to the preparing name first, so
// a power cut leaves only an uncommitted one).
Status discard_journal(const std::filesystem::path& root);
// Puts "collections.new" in place of "collections.tab". A list changed
// since the move was prepared keeps the change and gets the move's own
// lines rewritten in it; a list that is no longer a readable file is left
// alone, which the note (empty otherwise) says.
Result<std::string> publish_collections(const std::filesystem::path& root);

// Whether path (a final link not followed) is not a link and has that
// identity; false on any failure.
bool is_same_file(const std::filesystem::path& path, const Identity& id);
// A journal's path list: non-empty and ending in NUL, else "Incomplete
// book-move journal"; the entries between the NULs, empty ones kept.
Result<std::vector<std::string>> split_nul_list(std::string_view bytes);
// An identity text: two unsigned decimal numbers (an optional "+" each)
// between any white space; none otherwise.
std::optional<Identity> parse_identity(std::string_view text);

// ---- The mover: the journal written before a book moves ----
//
// The files app moves or renames a book with its records in four steps:
//   1. prepare_move(R, source, destination): recovers first, checks the
//      move and commits the journal ".files-relocation" in R; on error the
//      book stays and "The book was not moved: " + the sentence is shown;
//   2. the plain rename or move of the row;
//   3. when it succeeded: sync_path of the source's and then the
//      destination's parent folder;
//   4. recover(R): it completes the records' move when the book moved and
//      drops the journal when it did not.

// What prepare_move hands the journal writer.
struct MoveContext {
    std::filesystem::path source;
    std::filesystem::path destination;
    std::filesystem::path root;     // the reader data folder R
    std::filesystem::path staging;  // R/".files-relocation-preparing"
    Identity identity;              // the source's
};

// Checks the move and writes and commits its journal; nothing else changes.
// Same source and destination succeed at once, writing nothing.
Status prepare_move(const std::filesystem::path& root, const std::filesystem::path& source,
                    const std::filesystem::path& destination);
// Fills the staging folder and commits it (used by prepare_move).
Status write_journal(const MoveContext& context);
// Appends every item below path that is not a folder (links refused); at
// most 10,000 items visited and 64 levels deep.
Status collect_files(const std::filesystem::path& path, std::size_t depth, std::vector<std::filesystem::path>& out,
                     std::size_t& counter);
// Creates path exclusively (mode 0666 less the umask), writes all of
// bytes, flushes and closes it.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);
// Each path's bytes followed by one NUL.
std::string nul_list(const std::vector<std::filesystem::path>& paths);
// The companion folder's identity; refuses a symbolic link.
Result<Identity> companion_identity(const std::filesystem::path& path);
// The identity text written to the journal: "{dev} {ino}".
std::string identity_text(const Identity& id);

namespace testing {
// Behaves as on a file system without hard links or lasting inode numbers.
void simulate_fat(bool on) noexcept;
// Called after every change recovery makes on disk, with a short name of
// the step; a test kills the process there.
void set_step_hook(void (*hook)(const char* step)) noexcept;
// Calls the hook for a step the caller made (the book's own rename in the
// files app's sequence).
void mark_step(const char* step) noexcept;
}  // namespace testing

}  // namespace orvell_records::relocation
