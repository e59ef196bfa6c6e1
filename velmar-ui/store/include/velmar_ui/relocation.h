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
// Journal files: "paths" (NUL-terminated: the book's old and new path, then
// old and new path of each reading record), "identity" (the book's device
// and inode numbers), optionally "companion" and "companion-identity" (the
// sidecar folder's two paths and numbers), "{i}.new" and "{i}.old" (record
// i's content after and before the move) and optionally "collections.new"
// and "collections.old".
//
// The records are put in place as hard links to the journal's copies; where
// the file system refuses hard links (the FAT card of the Kobo) they are
// copied, flushed and renamed into place instead. Such a file system also
// gives no lasting inode numbers, so there a path that holds a file of the
// right kind (not a link) counts as the recorded one.
#pragma once

#include <filesystem>

#include "orvell_platform/error.h"

namespace velmar_ui::relocation {

using orvell_platform::Status;

// Finishes or drops a committed move in the reading-data folder `root`;
// success when there is none. A failure leaves the journal and every
// record it could not vouch for in place.
Status recover(const std::filesystem::path& root);
// Opens a file or folder, flushes it to storage and closes it.
Status sync_path(const std::filesystem::path& path);
// Throws the committed journal away (renamed to the preparing name first, so
// a power cut leaves only an uncommitted one).
Status discard_journal(const std::filesystem::path& root);
// Puts "collections.new" in place of "collections.tab", unless the list
// changed since the move was prepared.
Status publish_collections(const std::filesystem::path& root);

namespace testing {
// Behaves as on a file system without hard links or lasting inode numbers.
void simulate_fat(bool on) noexcept;
// Called after every change recovery makes on disk, with a short name of
// the step; a test kills the process there.
void set_step_hook(void (*hook)(const char* step)) noexcept;
}  // namespace testing

}  // namespace velmar_ui::relocation
