/*
 * Keeps a folder of book covers, extracted one at a time by a background child that runs the
 * reader. request() replaces the set of wanted covers and queues the missing ones; repeated calls
 * of poll() enforce the time limit, collect an ended child, start the next job and, once nothing
 * runs or waits, sweep the folder and report a change. A cover's name carries the book's path
 * digest, size and times, so an altered book gets a new name. A .none file records a book without
 * a cover, and attempted_ holds back second tries while a cover stays wanted.
 */
#include "velmar_launcher/artwork.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "child.h"
#include "orvell_formats/grey_picture.h"
#include "orvell_platform/files.h"
#include "orvell_records/recents.h"
#include "orvell_records/store.h"
#include "velmar_launcher/log.h"

namespace velmar_launcher::artwork {

namespace fs = std::filesystem;
using orvell_platform::Error;
using orvell_platform::Result;

namespace {

fs::path with_extension(fs::path p, const char* ext) {
    p.replace_extension(ext);
    return p;
}

bool is_regular(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void remove_quietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

// One line on standard error, as the launcher library's other lines are.
void report(const std::string& text) { velmar_launcher::say("artwork: " + text); }

}  // namespace

// The digest is taken from the path's text, not the book's contents, so naming a cover costs one
// stat. A missing book, or one that is not a regular file, gets no name, and request() leaves it
// out.
std::optional<fs::path> art_path(const fs::path& folder, const fs::path& book) {
    struct stat st {};
    if (::stat(book.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return art_path_of(folder, orvell_records::store::digest_of(book.native()), st);
}

fs::path art_path_of(const fs::path& folder, std::string_view digest, const struct stat& st) {
    return folder / art_name_of(digest, st);
}

// The name is the digest, size, mtime and ctime, the times as seconds and nanoseconds. A digest of
// ab12 with size 1000, mtime 5.0 and ctime 6 s 7 ns gives ab12-1000-5-0-6-7.pgm. The ctime catches
// a book replaced with its old mtime restored.
std::string art_name_of(std::string_view digest, const struct stat& st) {
    std::string name(digest);
    name += '-' + std::to_string(static_cast<std::uint64_t>(st.st_size));
    name += '-' + std::to_string(static_cast<std::int64_t>(st.st_mtim.tv_sec));
    name += '-' + std::to_string(static_cast<std::int64_t>(st.st_mtim.tv_nsec));
    name += '-' + std::to_string(static_cast<std::int64_t>(st.st_ctim.tv_sec));
    name += '-' + std::to_string(static_cast<std::int64_t>(st.st_ctim.tv_nsec));
    name += ".pgm";
    return name;
}

namespace {

// Up to max bytes from the start of a file; none when it cannot be read.
std::optional<std::string> head_of(const fs::path& path, std::size_t max) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string out(max, '\0');
    std::size_t got = 0;
    while (got < max) {
        const ssize_t n = ::read(fd, out.data() + got, max - got);
        // A signal that interrupts the read has moved no data, so the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        // End of file and a read error both end the loop, and the string is then cut to the bytes
        // that arrived.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

}  // namespace

bool is_usable_cover(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto within = [](std::uint32_t w, std::uint32_t h) {
        return w >= 1 && w <= static_cast<std::uint32_t>(kMaxWidth) && h >= 1 && h <= static_cast<std::uint32_t>(kMaxHeight);
    };
    // Its header and the file's size say what reading it whole would, and a
    // session asks this of every book's cover at its start.
    if (const auto head = head_of(path, 4096)) {
        const auto header = orvell_formats::face::pgm_header(*head);
        const auto size = static_cast<std::uint64_t>(st.st_size);
        // The size is compared with pixels_at before the subtraction, which is unsigned and would
        // wrap for a file shorter than its header. A 100 by 150 picture whose pixels begin at byte
        // 15 needs at least 15015 bytes. The product is taken in 64 bits so that large header
        // values cannot overflow it.
        if (header && header->pixels_at <= head->size() && size >= header->pixels_at &&
            size - header->pixels_at >= static_cast<std::uint64_t>(header->width) * header->height)
            return within(header->width, header->height);
    }
    // Anything else is read whole, which says what is wrong with it.
    const auto g = orvell_records::recents::thumb_at(path);
    return g && within(g->width, g->height);
}

Artwork::Artwork(fs::path folder, fs::path reader, Clock clock)
    : folder_(std::move(folder)), reader_(std::move(reader)), clock_(std::move(clock)) {}

// A child still running when the queue goes (the session stopping) is
// ended as stop() ends it, its half-written cover removed with it.
Artwork::~Artwork() { stop(); }
// Moving leaves running_ null in the source, so the stop() in its destructor returns at once and
// the child goes on under its new owner.
Artwork::Artwork(Artwork&&) noexcept = default;
Artwork& Artwork::operator=(Artwork&&) noexcept = default;

// Makes the folder and clears regular .new files left in it before any job can run, since a child
// of this queue may later write under such a name. A failure to list, examine or remove is
// returned instead of a queue.
Result<Artwork> Artwork::make(fs::path folder, fs::path reader, Clock clock) {
    if (auto made = orvell_platform::files::make_dirs(folder, 0777); !made) {
        return std::unexpected(made.error().with_context("cannot make " + folder.string()));
    }
    DIR* d = ::opendir(folder.c_str());
    if (!d) return std::unexpected(Error::from_errno(errno, "cannot list " + folder.string()));
    std::vector<fs::path> leftovers;
    Result<void> failed{};
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        const fs::path p = folder / e->d_name;
        if (p.extension() != ".new") continue;
        struct stat st {};
        // lstat does not follow links, so a symbolic link ending in .new is not taken for a
        // leftover.
        if (::lstat(p.c_str(), &st) != 0) {
            failed = std::unexpected(Error::from_errno(errno, "cannot examine " + p.string()));
            break;
        }
        if (S_ISREG(st.st_mode)) leftovers.push_back(p);
    }
    ::closedir(d);
    if (!failed) return std::unexpected(failed.error());
    // Removal waits until the listing is closed, so the folder does not change while it is being
    // read. A leftover that has vanished meanwhile counts as removed.
    for (const auto& p : leftovers) {
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) {
            return std::unexpected(Error::from_errno(errno, "cannot remove " + p.string()));
        }
    }
    return Artwork(std::move(folder), std::move(reader), std::move(clock));
}

// Starts nothing itself; the next poll() does. The list given replaces the earlier one: queued
// jobs no longer wanted are dropped, while a child already running is left to finish.
void Artwork::request(const std::vector<fs::path>& books) {
    std::vector<Job> jobs;
    jobs.reserve(books.size());
    for (const auto& b : books) {
        if (auto cover = art_path(folder_, b)) jobs.push_back({b, std::move(*cover)});
    }
    sweep_due_ = true;
    std::set<fs::path> now_wanted;
    for (const auto& j : jobs) now_wanted.insert(j.cover);
    // Forgetting attempts that are no longer wanted keeps the set bounded and lets a book that
    // leaves the list and returns be tried again.
    std::erase_if(attempted_, [&](const fs::path& p) { return !now_wanted.contains(p); });
    wanted_ = std::move(now_wanted);
    std::erase_if(queue_, [&](const Job& j) { return !wanted_.contains(j.cover); });

    for (auto& job : jobs) {
        // The tests go from memory to disk, with the one that opens the cover last. The queue test
        // also catches a book listed twice, because both entries lead to the same cover name.
        if (attempted_.contains(job.cover)) continue;
        if (is_regular(with_extension(job.cover, "none"))) continue;
        if (running_job_ && running_job_->cover == job.cover) continue;
        if (std::any_of(queue_.begin(), queue_.end(), [&](const Job& q) { return q.cover == job.cover; })) continue;
        if (is_usable_cover(job.cover)) continue;
        // Whatever sits under the name is not a usable cover: a child that
        // was stopped after its rename, or a picture too large to show.
        remove_quietly(job.cover);
        queue_.push_back(std::move(job));
    }
}

// Common end of a collected or killed child; running_job_ must be set. The job is moved out before
// the reset because its cover is still needed to clear the .new file and to mark the attempt.
// Marking it after failures too keeps a bad book from being started again on each request().
void Artwork::finish_running(bool killed_at_limit) {
    running_.reset();
    started_.reset();
    const Job job = std::move(*running_job_);
    running_job_.reset();
    orvell_platform::files::remove_temporaries(job.cover, {.temp_path = with_extension(job.cover, "new")});
    attempted_.insert(job.cover);
    sweep_due_ = true;
    if (killed_at_limit) report("cover extraction exceeded two minutes and was stopped");
}

// Each call does whatever is possible now and does not wait for a running child to finish. One
// call can end a job and start the next, since finish_running() clears running_ and control falls
// through to the later steps.
bool Artwork::poll() {
    // The time limit.
    if (running_ && started_ && std::chrono::duration_cast<std::chrono::seconds>(clock_() - *started_) >= kTimeLimit) {
        running_->kill_and_reap();
        finish_running(true);
    }
    // The end of a child.
    if (running_) {
        const auto ended = running_->try_wait();
        if (!ended) return false;
        const fs::path cover = running_job_->cover;
        if (ended->succeeded()) {
            if (is_usable_cover(cover)) {
                changed_ = true;
            } else {
                // An unusable file that does exist, such as one too large, gets no .none marker,
                // so only attempted_ holds it back. A failed child leaves no marker either, and a
                // new queue will try that book again.
                struct stat st {};
                if (::stat(cover.c_str(), &st) != 0) {
                    // Status 0 and no file: the book has no cover.
                    (void)orvell_platform::files::write_whole(with_extension(cover, "none"), "", {.sync = false});
                }
            }
        } else {
            report("cover extraction failed: " + ended->describe());
        }
        finish_running(false);
    }
    // The next job.
    if (!running_ && !queue_.empty()) {
        Job job = std::move(queue_.front());
        queue_.pop_front();
        auto started = child::start({reader_.string(), "--thumb", job.book.string(), job.cover.string(),
                                     std::to_string(kMaxWidth), std::to_string(kMaxHeight)});
        if (!started) {
            report("cover extraction could not start: " + started.error().text());
            // A child that could not be started counts as an attempt; otherwise the same failure
            // could come back with every request().
            attempted_.insert(job.cover);
        } else {
            // Done while started still holds the child, because the move below empties it.
            started->lower_priority();
            started_ = clock_();
            running_ = std::make_unique<child::Child>(std::move(*started));
            running_job_ = std::move(job);
        }
    }
    // Sweeping and reporting wait for an idle queue, so no child is writing while files are
    // removed, and a batch of covers leads to one report.
    if (running_ || !queue_.empty()) return false;
    if (sweep_due_) {
        sweep_due_ = false;
        sweep();
    }
    // Reading the flag also clears it, so a change is reported once, including one noted by
    // stop().
    return std::exchange(changed_, false);
}

// Counts .pgm and .none files together and removes the oldest until kKeptFiles remain. Wanted ones
// are passed over, so the folder stays above the bound when too few others are left to remove.
void Artwork::sweep() {
    struct Entry {
        fs::path path;
        std::optional<std::pair<std::int64_t, std::int64_t>> time;
    };
    std::vector<Entry> files;
    std::vector<fs::path> fits;
    if (DIR* d = ::opendir(folder_.c_str())) {
        while (dirent* e = ::readdir(d)) {
            fs::path p = folder_ / e->d_name;
            const auto ext = p.extension();
            if (ext.native().starts_with(".fit-")) fits.push_back(std::move(p));
            if (ext != ".pgm" && ext != ".none") continue;
            struct stat st {};
            if (::lstat(p.c_str(), &st) == 0) {
                if (!S_ISREG(st.st_mode)) continue;
                files.push_back({std::move(p), std::pair{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                                         static_cast<std::int64_t>(st.st_mtim.tv_nsec)}});
            } else if (e->d_type == DT_REG) {
                // The listing says it is a regular file but its times could not be read; it is
                // kept without a time, which sorts it first for removal.
                files.push_back({std::move(p), std::nullopt});
            }
        }
        ::closedir(d);
    }
    // A cover's kept fits go with it.
    const auto drop_orphan_fits = [&] {
        for (const auto& f : fits) {
            // Swapping the extension leads from a fit to its cover: ab.fit-120x180-true belongs to
            // ab.pgm. This runs again after the removals below so that fits of covers just removed
            // go too.
            if (!is_regular(with_extension(f, "pgm"))) remove_quietly(f);
        }
    };
    if (files.size() <= kKeptFiles) {
        drop_orphan_fits();
        return;
    }
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
        // Entries without a time come first, then older before newer. Inside this branch at most
        // one time is missing, which keeps the order strict; equal times fall back to the path so
        // the result does not depend on the listing.
        if (a.time != b.time) {
            if (!a.time) return true;
            if (!b.time) return false;
            return *a.time < *b.time;
        }
        return a.path.compare(b.path) < 0;
    });
    std::size_t to_remove = files.size() - kKeptFiles;
    for (const auto& f : files) {
        if (to_remove == 0) break;
        // A .none marker is looked up under its cover's name, so the marker of a wanted book is
        // protected as well.
        if (wanted_.contains(with_extension(f.path, "pgm"))) continue;
        // Only a successful removal counts; after a failure the next oldest file is tried instead.
        if (::unlink(f.path.c_str()) == 0) --to_remove;
    }
    drop_orphan_fits();
}

// Unlike finish_running(), this does not mark the job as attempted, because the interruption says
// nothing about the book. The queue stays usable, and a later poll() starts the job again.
void Artwork::stop() {
    if (!running_) return;
    running_->kill_and_reap();
    running_.reset();
    started_.reset();
    Job job = std::move(*running_job_);
    running_job_.reset();
    orvell_platform::files::remove_temporaries(job.cover, {.temp_path = with_extension(job.cover, "new")});
    // The child may have put its cover in place just before the kill. That cover is kept and
    // counted as a change; otherwise a job still wanted goes back to the front.
    if (is_usable_cover(job.cover)) {
        changed_ = true;
    } else if (wanted_.contains(job.cover)) {
        queue_.push_front(std::move(job));
    }
}

bool Artwork::is_busy() const noexcept { return running_ != nullptr || !queue_.empty(); }

std::vector<fs::path> Artwork::queued_covers() const {
    std::vector<fs::path> out;
    for (const auto& j : queue_) out.push_back(j.cover);
    return out;
}

std::optional<fs::path> Artwork::running_cover() const {
    if (running_job_) return running_job_->cover;
    return std::nullopt;
}

}  // namespace velmar_launcher::artwork
