// The Books folder as the library sees it: the walk that lists its book
// files and folders, and the watcher that tells the session when the folder
// has changed and the changes have settled, so that a copy of a whole folder
// of books leads to one rescan rather than one per file.
//
// The walk never follows links and skips every name that starts with ".".
// It reads the tree level by level, the Books folder's own folders first.
// What it cannot take is left out, never the whole library: a folder nested
// more than 64 levels below the Books folder (or whose path is longer than
// the system takes) is not read, and once the lists it holds reach
// kMaxListedBytes it reads no further folder; the walk says what it left
// out, and the library says so once. An entry that disappears while the
// walk looks at it (a folder removed during a copy) is passed over; any
// other failure fails the whole walk.
//
// The watcher holds one inotify instance over every folder of the tree. A
// change arms a 350 ms wait that every later change restarts; when it runs
// out, the watch set is built again over the whole tree (so new folders are
// watched) and the poll says the library should rescan. Only the Books
// folder itself being moved or removed ends watching. A tree with more
// folders than the system gives inotify watches (fs.inotify.max_user_watches)
// keeps the watches it got, the Books folder's own level first; the folders
// past them are looked at every 30 s instead (their times compared), and a
// change found there is reported as any other.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"

namespace velmar_launcher::modules::books {

inline constexpr std::uint32_t kMaxDepth = 64;
// What the walk's two lists may hold, each path counted with its length and
// kEntryCost (the string, its slot and the allocator's share): some 200,000
// books and folders on a card of typical names, far past any real library
// and well inside the session's memory.
inline constexpr std::size_t kMaxListedBytes = 24u << 20;
inline constexpr std::size_t kEntryCost = 48;
inline constexpr std::string_view kNotAFolder = "Books root is not a directory";

// What a walk left out.
struct LeftOut {
    // Folders not read because they lie more than kMaxDepth levels below
    // the Books folder, or their path is longer than the system takes; the
    // first of them (in the order read).
    std::size_t deep = 0;
    std::filesystem::path first_deep;
    // The walk stopped reading folders at kMaxListedBytes.
    bool full = false;
    bool any() const noexcept { return deep > 0 || full; }
    friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

// The paths are text: a path object splits itself into an object for each
// of its parts, several hundred bytes a path on a card of tens of thousands.
struct Walk {
    std::vector<std::string> books;    // files the session can open, in path order
    std::vector<std::string> folders;  // the Books folder and every folder read under it, in path order (when listed)
    LeftOut left_out;
};

// The sentence that tells what a walk left out (empty when nothing).
std::string left_out_sentence(const LeftOut& left_out);

// Called with each folder just before it is read (the Books folder first).
// An error whose os_code is ENOENT or ENOTDIR says the folder has gone: the
// walk passes over it. Any other error fails the walk.
using BeforeRead = std::function<orvell_platform::Status(const std::filesystem::path& folder)>;

// Lists the book files and folders under the Books folder (links to it are
// followed; no link under it is). A Books folder that does not exist fails
// with an error of kind NotFound.
//
// What it lists: the library needs only the books, and the watcher, which
// walks while the library holds every book already, nothing; a walk that
// lists less still reads and leaves out the same folders.
enum class Listing { BooksAndFolders, Books, Nothing };
orvell_platform::Result<Walk> walk_books(const std::filesystem::path& folder, const BeforeRead& before_read = {},
                                         Listing listing = Listing::BooksAndFolders);

}  // namespace velmar_launcher::modules::books

namespace velmar_launcher::modules::bookwatch {

using Clock = std::chrono::steady_clock;

// What every folder is watched for: a file written and closed, names moved
// out and in, created and deleted, and the folder itself deleted or moved.
inline constexpr std::uint32_t kWatchMask = 0xFC8;
inline constexpr std::chrono::milliseconds kSettle{350};
// How often the folders past the system's watches are looked at; 5 s while
// one of them has just changed (a book may still be coming in there).
inline constexpr std::chrono::seconds kLookEvery{30};
inline constexpr std::chrono::seconds kLookAgain{5};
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
    // Closes the watch set a rebuild replaced. Closing one waits for the
    // kernel to retire its watches (a grace period, some 10 ms), so a poll
    // that rebuilds keeps the old set, unread, for the session to close
    // once it has sent the frame the rescan changes. The old set's
    // descriptor, while it is kept (-1 when none is).
    void let_go_of_replaced() noexcept { replaced_.reset(); }
    int replaced_fd() const noexcept { return replaced_.get(); }
    const std::filesystem::path& books() const noexcept { return books_; }
    // How many folders are watched (the Books folder included), and how
    // many are looked at instead, the system having no more watches.
    std::size_t watched() const noexcept { return watched_; }
    std::size_t looked_at() const noexcept { return unwatched_.size(); }

private:
    BookWatch() = default;

    // A folder past the watches: what its times were when it was last
    // looked at. A hot one (it changed at the last look) is looked into
    // too: its entries' sizes and times, so a book still being copied in is
    // seen to grow.
    struct Unwatched {
        std::string path;
        std::uint64_t stamp = 0;
        bool hot = false;
    };
    static std::uint64_t stamp_of(const std::string& folder, bool hot);
    // Built over the tree; `said` carries whether the shortage of watches
    // was said already, `hot` the folders that were hot before.
    static orvell_platform::Result<BookWatch> build(const std::filesystem::path& books, bool said,
                                                    const std::vector<std::string>& hot);
    // Whether a folder past the watches changed since it was last looked at.
    bool look(Clock::time_point now);

    orvell_platform::UniqueFd fd_;
    orvell_platform::UniqueFd replaced_;
    std::filesystem::path books_;
    int root_wd_ = -1;
    std::size_t watched_ = 0;
    std::optional<Clock::time_point> last_change_;
    std::vector<Unwatched> unwatched_;
    std::optional<Clock::time_point> next_look_;
    bool said_short_ = false;
};

// The session loop's step: true when the library should rescan now. An
// error ends watching for the rest of the session (with the line "library
// watch stopped: {}" on standard error) and asks for one last rescan.
bool rescan_wanted(std::optional<BookWatch>& watch, Clock::time_point now);

}  // namespace velmar_launcher::modules::bookwatch
