// The Books folder as the library sees it: the walk that lists its book
// files and folders, and the watcher that tells the session when the folder
// has changed and the changes have settled, so that a copy of a whole folder
// of books leads to one rescan rather than one per file.
//
// The walk never follows links and skips every name that starts with ".";
// it stops at 64 levels below the Books folder and at 4096 folders. An entry
// that disappears while the walk looks at it (a folder removed during a
// copy) is passed over; any other failure fails the whole walk.
//
// The watcher holds one inotify instance over every folder of the tree. A
// change arms a 350 ms wait that every later change restarts; when it runs
// out, the watch set is built again over the whole tree (so new folders are
// watched) and the poll says the library should rescan. Only the Books
// folder itself being moved or removed ends watching.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace velmar_launcher::modules::books {

inline constexpr std::uint32_t kMaxDepth = 64;
inline constexpr std::size_t kMaxFolders = 4096;
inline constexpr std::string_view kNotAFolder = "Books root is not a directory";
inline constexpr std::string_view kTooDeep = "Books folder nesting exceeds the supported limit";

struct Walk {
    std::vector<std::filesystem::path> books;    // files the session can open, in path order
    std::vector<std::filesystem::path> folders;  // the Books folder and every folder under it, in path order
};

// Called with each folder just before it is read (the Books folder first).
// An error whose os_code is ENOENT or ENOTDIR says the folder has gone: the
// walk passes over it. Any other error fails the walk.
using BeforeRead = std::function<orvell_platform::Status(const std::filesystem::path& folder)>;

// Lists the book files and folders under the Books folder (links to it are
// followed; no link under it is). A Books folder that does not exist fails
// with an error of kind NotFound.
orvell_platform::Result<Walk> walk_books(const std::filesystem::path& folder, const BeforeRead& before_read = {});

}  // namespace velmar_launcher::modules::books

namespace velmar_launcher::modules::bookwatch {

using Clock = std::chrono::steady_clock;

// What every folder is watched for: a file written and closed, names moved
// out and in, created and deleted, and the folder itself deleted or moved.
inline constexpr std::uint32_t kWatchMask = 0xFC8;
inline constexpr std::chrono::milliseconds kSettle{350};
inline constexpr std::string_view kStopped = "Library directory moved or removed";

class BookWatch {
public:
    // Watches the Books folder and every folder the walk finds under it.
    // The inotify calls' OS errors, or the walk's error.
    static orvell_platform::Result<BookWatch> watch(const std::filesystem::path& books);

    // Takes what inotify has without waiting. True once the changes have
    // settled for 350 ms (the watch set has then been built again); an
    // error ends watching (kStopped when the Books folder itself went).
    orvell_platform::Result<bool> poll(Clock::time_point now);

    // For the loop's wait: the descriptor that becomes readable on a
    // change, and when a pending report falls due.
    int fd() const noexcept { return fd_.get(); }
    std::optional<Clock::time_point> due() const;
    const std::filesystem::path& books() const noexcept { return books_; }
    // How many folders are watched (the Books folder included).
    std::size_t watched() const noexcept { return watched_; }

private:
    BookWatch() = default;

    orvell_platform::UniqueFd fd_;
    std::filesystem::path books_;
    int root_wd_ = -1;
    std::size_t watched_ = 0;
    std::optional<Clock::time_point> last_change_;
};

// The session loop's step: true when the library should rescan now. An
// error ends watching for the rest of the session (with the line "library
// watch stopped: {}" on standard error) and asks for one last rescan.
bool rescan_wanted(std::optional<BookWatch>& watch, Clock::time_point now);

}  // namespace velmar_launcher::modules::bookwatch
