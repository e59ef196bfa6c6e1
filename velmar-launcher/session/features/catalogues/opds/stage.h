// The private folder a catalogue download is written into before the book
// is moved into the Books folder, so that a half-written file never shows
// up as a book.
//
// A stage is ".opds-{nanoseconds}-{pid}" directly inside the Books folder,
// holding ".owner" with exactly the 26 bytes of stage_owner_text. The
// process that made it keeps an exclusive flock on the owner file for as
// long as it keeps the stage; that lock, not the name, is what says the
// download is alive. A session that died mid-download leaves its stage
// behind with the lock gone, and the next start removes it:
//
//     auto stage = opds::make_stage(root / "books");   // locked until dropped
//     ... the helper writes stage->path() / "book.epub" ...
//     std::filesystem::remove_all(stage->path());
//
//     auto removed = opds::clean_stages(root / "books");  // at start-up
//
// Both the launcher library and the session use these; nothing else makes
// or removes stages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace velmar_launcher::opds {

// The whole content of a stage's owner file: 26 bytes, LF included.
inline constexpr std::string_view stage_owner_text = "Orvell catalogue stage v1\n";

// A stage this process made: its folder and the open, locked owner file.
// Dropping it closes the file and so releases the lock; the folder stays
// until someone removes it.
class Stage {
public:
    Stage(std::filesystem::path folder, orvell_platform::UniqueFd owner)
        : folder_(std::move(folder)), owner_(std::move(owner)) {}

    const std::filesystem::path& path() const noexcept { return folder_; }
    int owner_fd() const noexcept { return owner_.get(); }

private:
    std::filesystem::path folder_;
    orvell_platform::UniqueFd owner_;
};

// ".opds-", one or more ASCII digits, "-", one or more ASCII digits, and
// nothing else.
bool is_stage_name(std::string_view name);

// An exclusive flock that never waits: nothing, or the system's error
// number (EWOULDBLOCK while another process holds it).
std::expected<void, int> try_lock_owner(int fd);

// Makes ".opds-{nanoseconds}-{pid}" in parent (mode 0777 before the umask,
// no parents made) with its owner file created exclusively (0666 before
// the umask), locked, written and flushed to storage. On any failure
// nothing of the stage is left behind.
orvell_platform::Result<Stage> make_stage(const std::filesystem::path& parent, std::uint64_t nanoseconds,
                                          std::uint64_t pid);
// The same with the wall clock now (0 before 1970) and this process's id.
orvell_platform::Result<Stage> make_stage(const std::filesystem::path& parent);

// Removes, with everything in them, the stages in parent that are provably
// abandoned: a stage name, a real directory (not a link), an owner file
// that is a regular file opened without following a link, whose lock is
// free and whose content is exactly stage_owner_text. Anything else is
// kept. The number removed, or the first error of listing the folder,
// reading an owner or removing a stage.
orvell_platform::Result<std::size_t> clean_stages(const std::filesystem::path& parent);

}  // namespace velmar_launcher::opds
