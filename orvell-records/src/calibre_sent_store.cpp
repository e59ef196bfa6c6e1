// The store as the calibre daemon keeps it: its SQLite database
// ".velmar-calibre-books.sqlite" in the books folder (orvell_records/
// calibre_kept.h). Read here read-only, a row at a time by lpath, within the
// bounds the daemon writes it with: the daemon may be writing while the
// library reads, and the library never makes, locks for writing or repairs
// the daemon's file. The file is on the card, so it is read as outside
// input: only a regular file with the daemon's mark and exactly its tables,
// opened with SQLite's defences and every statement bounded; a file that
// is not, or that runs a statement past its bound, finds nothing until it
// changes (the daemon sets it aside at its next start).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "calibre_sent_read.h"
#include "orvell_platform/fd.h"
#include "orvell_records/calibre_kept.h"
#include "orvell_records/calibre_sent.h"
#include "orvell_records/sqlite.h"

namespace orvell_records::calibre_sent {

namespace fs = std::filesystem;
namespace kept = calibre_kept;

namespace {

// A daemon writes a book's row in one short transaction: a reader that
// meets it waits that long in all, from one refresh to the next, never a
// walk of many books' worth.
constexpr std::chrono::milliseconds kBusyWait{1000};

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Stamp&) const = default;
};
// The file as it stands: a changed one is looked at again.
struct Version {
    Stamp stamp;
    off_t size = 0;
    std::int64_t sec = 0, nsec = 0;
    bool operator==(const Version&) const = default;
};

Version version_of(const struct stat& st) {
    return Version{{st.st_dev, st.st_ino}, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// The file at a path, when it is one (a link is not followed).
std::optional<Version> version_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return version_of(st);
}

void (*before_open)(const fs::path&) = nullptr;

class Database final : public Store {
public:
    explicit Database(const fs::path& books)
        : path_(books / std::string(kept::DATABASE_NAME)), old_path_(books / std::string(kept::OLD_FILE_NAME)) {}

    std::optional<Sent> find(std::string_view lpath, std::uint64_t size, bool with_cover) override {
        if (!chosen_) choose();
        if (old_) return old_->find(lpath, size, with_cover);
        if (!db_ || size > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        sqlite::Statement q(db_.get(),
                            "SELECT CASE WHEN length(record) <= ?3 THEN record END,"
                            " CASE WHEN ?4 AND length(thumbnail) <= ?5 THEN thumbnail END"
                            " FROM books WHERE lpath = ?1 AND size = ?2 AND placed = 1 LIMIT 1");
        q.text(1, lpath)
            .integer(2, static_cast<std::int64_t>(size))
            .integer(3, static_cast<std::int64_t>(kept::MAX_RECORD_BYTES))
            .integer(4, with_cover ? 1 : 0)
            .integer(5, static_cast<std::int64_t>(kept::MAX_THUMBNAIL_JSON_BYTES));
        const int rc = q.step();
        if (rc != SQLITE_ROW) {
            // Damaged, or past the bound: nothing more is asked of this file.
            if (sqlite::is_damage(rc)) give_up();
            return std::nullopt;
        }
        auto sent = detail::sent_of(q.bytes(0));
        if (sent && with_cover) sent->cover = detail::cover_of(q.bytes(1));
        return sent;
    }

    // The database is held open between walks (SQLite sees each commit of
    // the daemon's); it is opened anew when the daemon has made it since,
    // or set a damaged one aside and begun another.
    void refresh() override {
        choose();
        if (db_) db_.wait_at_most(kBusyWait);
    }

private:
    void choose() {
        chosen_ = true;
        const auto now = version_of(path_);
        if (!now) {
            // A card the daemon has not started on since it kept a database:
            // the earlier file, while it is there.
            db_.close();
            open_ = {};
            if (version_of(old_path_)) {
                if (!old_) old_ = detail::open_old_file(old_path_);
                old_->refresh();
            } else {
                old_.reset();
            }
            return;
        }
        old_.reset();
        // What SQLite would follow or wait on (it opens a journal it finds
        // to see whether it must be played back) is never handed to it: a
        // journal beside the file that is no file (a link, a pipe), which
        // the daemon sets aside at its next start, so it is looked at again.
        if (kept::look_at_journal(path_).kind == kept::Found::NotAFile) {
            db_.close();
            open_ = {};
            return;
        }
        if (db_ && open_ == now->stamp) return;
        // A file given up on is looked at again only once it changed.
        if (given_up_ && *given_up_ == *now) return;
        db_.close();
        open_ = {};
        given_up_.reset();
        // Looked at and read through one descriptor, opened without
        // waiting: what is put at the name meanwhile (a pipe SQLite would
        // wait on for good, another file) is never opened by it.
        const orvell_platform::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0 || kept::look_at_database(fd.get()).kind != kept::Found::Database) {
            given_up_ = now;
            return;
        }
        if (before_open) before_open(path_);
        // Never made here: a missing file stays missing for the daemon to make.
        if (db_.open_held(fd.get(), path_, SQLITE_OPEN_READONLY, sqlite::kLookUpSteps) != SQLITE_OK) {
            given_up_ = version_of(st);
            return;
        }
        db_.wait_at_most(kBusyWait);
        // Exactly the daemon's tables, before any query of them.
        const auto tables = kept::tables_of(db_.get());
        if (!tables || *tables != kept::Tables::Ours) {
            give_up();
            return;
        }
        open_ = version_of(st).stamp;
    }

    void give_up() {
        db_.close();
        open_ = {};
        given_up_ = version_of(path_);
        if (!given_up_) given_up_ = Version{};
    }

    fs::path path_, old_path_;
    bool chosen_ = false;
    sqlite::Database db_;
    Stamp open_;
    std::optional<Version> given_up_;
    std::unique_ptr<Store> old_;
};

}  // namespace

std::unique_ptr<Store> open(const fs::path& books) { return std::make_unique<Database>(books); }

namespace testing {
void set_before_open(void (*hook)(const fs::path& database)) noexcept { before_open = hook; }
}  // namespace testing

bool kept_in(const fs::path& folder) {
    return version_of(folder / std::string(kept::DATABASE_NAME)).has_value() ||
           version_of(folder / std::string(kept::OLD_FILE_NAME)).has_value();
}

}  // namespace orvell_records::calibre_sent
