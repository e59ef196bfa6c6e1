// The cover queue: covers are made by the reader's thumbnail mode, one book
// at a time, in a child process at the lowest priority, into the cover
// folder ("cache/home-art"). The session hands it the books that want
// covers, polls it on every pass of its loop and stops it before sleep,
// power-off, exit and before it hands the panel to a program.
//
// A book's cover file is named by its path's digest and the file's size,
// modification time and change time, so a changed book gets a new name;
// "{name}.new" is a child's partial output (never read, always removed) and
// "{name}.none" says the book has no cover. A cover the child wrote is only
// ever put in place by the child's own rename, so a half-written file never
// takes the name of a good one.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_launcher/clock.h"

namespace velmar_launcher::child {
class Child;
}

namespace velmar_launcher::artwork {

// The largest cover asked of the reader.
inline constexpr int kMaxWidth = 768;
inline constexpr int kMaxHeight = 1024;
// Cover and marker files kept besides those of the wanted books.
inline constexpr std::size_t kKeptFiles = 24;
inline constexpr std::chrono::seconds kTimeLimit{120};

// The cover file of a book; none when the path cannot be examined or is not
// a regular file (links followed).
std::optional<std::filesystem::path> art_path(const std::filesystem::path& folder, const std::filesystem::path& book);
// The same for a book already examined (st its stat) whose path's digest
// (orvell_records::store::digest_of) is known.
std::filesystem::path art_path_of(const std::filesystem::path& folder, std::string_view digest, const struct stat& st);
// Its name in the folder.
std::string art_name_of(std::string_view digest, const struct stat& st);
// A binary grey PGM of 1 to 768 x 1 to 1024 pixels.
bool is_usable_cover(const std::filesystem::path& path);

class Artwork {
public:
    // Makes the folder and removes leftover ".new" files; the first I/O error.
    static orvell_platform::Result<Artwork> make(std::filesystem::path folder, std::filesystem::path reader,
                                                 Clock clock = steady_clock());
    // Ends a running child as stop() does.
    ~Artwork();
    Artwork(Artwork&&) noexcept;
    Artwork& operator=(Artwork&&) noexcept;

    // The books that want covers now, in the order to serve them.
    void request(const std::vector<std::filesystem::path>& books);
    // Drives the time limit, the end of a child, the next start and the
    // sweep; true once after a batch that produced a new cover.
    bool poll();
    // Ends a running child at once; its book runs first after the pause.
    void stop();
    bool is_busy() const noexcept;

    // For the page and the tests: the jobs waiting, front first.
    std::vector<std::filesystem::path> queued_covers() const;
    std::optional<std::filesystem::path> running_cover() const;

private:
    struct Job {
        std::filesystem::path book;
        std::filesystem::path cover;
    };
    Artwork(std::filesystem::path folder, std::filesystem::path reader, Clock clock);
    void finish_running(bool killed_at_limit);
    void sweep();

    std::set<std::filesystem::path> wanted_;
    std::set<std::filesystem::path> attempted_;
    std::deque<Job> queue_;
    std::optional<std::chrono::steady_clock::time_point> started_;
    std::filesystem::path folder_;
    std::filesystem::path reader_;
    std::optional<Job> running_job_;
    std::unique_ptr<child::Child> running_;
    bool changed_ = false;
    bool sweep_due_ = true;
    Clock clock_;
};

}  // namespace velmar_launcher::artwork
