// The store as the calibre daemon keeps it: its SQLite database
// ".velmar-calibre-books.sqlite" in the books folder, one row per book (its
// lpath, the size of the file the record describes, calibre's uuid, whether
// the book has landed, calibre's metadata as JSON without the cover, and the
// cover as calibre's [width, height, base64 JPEG]). Read here read-only, a
// row at a time by lpath, within the bounds the daemon writes it with: the
// daemon may be writing while the library reads, and the library never
// makes, locks for writing or repairs the daemon's file.
#include <sqlite3.h>
#include <sys/stat.h>

#include "calibre_sent_read.h"
#include "orvell_records/calibre_sent.h"

namespace orvell_records::calibre_sent {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kDatabaseName = ".velmar-calibre-books.sqlite";
// "BOOKS", the daemon's mark on its database, and the version of its tables:
// another program's database, or a later version's, is not read.
constexpr std::int64_t kApplicationId = 0x424f4f4b;
constexpr std::int64_t kVersion = 1;
// A daemon writes a book's row in one short transaction: a reader that
// meets it waits that long, never a caller's screen's worth.
constexpr int kBusyWaitMs = 1000;

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Stamp&) const = default;
};

// The database's file, when it is one (a link is not followed).
std::optional<Stamp> stamp_of(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return Stamp{st.st_dev, st.st_ino};
}

class Database final : public Store {
public:
    explicit Database(const fs::path& books)
        : path_(books / std::string(kDatabaseName)), old_path_(books / std::string(detail::kOldFileName)) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() override { close(); }

    std::optional<Sent> find(std::string_view lpath, std::uint64_t size, bool with_cover) override {
        if (!chosen_) choose();
        if (old_) return old_->find(lpath, size, with_cover);
        if (!db_ || size > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        static constexpr std::string_view kSql =
            "SELECT CASE WHEN length(record) <= ?3 THEN record END,"
            " CASE WHEN ?4 AND length(thumbnail) <= ?5 THEN thumbnail END"
            " FROM books WHERE lpath = ?1 AND size = ?2 AND placed = 1 LIMIT 1";
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, kSql.data(), static_cast<int>(kSql.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return std::nullopt;
        }
        sqlite3_bind_text(st, 1, lpath.data(), static_cast<int>(lpath.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, static_cast<sqlite3_int64>(size));
        sqlite3_bind_int64(st, 3, static_cast<sqlite3_int64>(detail::kMaxRecord));
        sqlite3_bind_int(st, 4, with_cover ? 1 : 0);
        sqlite3_bind_int64(st, 5, static_cast<sqlite3_int64>(detail::kMaxThumbnail));
        std::optional<Sent> sent;
        if (sqlite3_step(st) == SQLITE_ROW) {
            sent = detail::sent_of(bytes(st, 0));
            if (sent && with_cover) sent->cover = detail::cover_of(bytes(st, 1));
        }
        sqlite3_finalize(st);
        return sent;
    }

    // The database is held open between walks (SQLite sees each commit of
    // the daemon's); it is opened anew when the daemon has made it since,
    // or set a damaged one aside and begun another.
    void refresh() override { choose(); }

private:
    static std::string_view bytes(sqlite3_stmt* st, int i) {
        const void* p = sqlite3_column_blob(st, i);
        return p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st, i)))
                 : std::string_view();
    }

    void choose() {
        chosen_ = true;
        const auto now = stamp_of(path_);
        if (!now) {
            // A card the daemon has not started on since it kept a database:
            // the earlier file, while it is there.
            close();
            if (stamp_of(old_path_)) {
                if (!old_) old_ = detail::open_old_file(old_path_);
                old_->refresh();
            } else {
                old_.reset();
            }
            return;
        }
        old_.reset();
        if (db_ && stamp_ == *now) return;
        close();
        stamp_ = *now;
        sqlite3* db = nullptr;
        // Never made here: a missing file stays missing for the daemon to make.
        const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
        db_ = db;
        if (rc != SQLITE_OK) {
            close();
            return;
        }
        sqlite3_busy_timeout(db_, kBusyWaitMs);
        // A value past the daemon's bounds is not read into memory whole.
        sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, 1 << 20);
        sqlite3_stmt* st = nullptr;
        static constexpr std::string_view kMark =
            "SELECT (SELECT application_id FROM pragma_application_id), (SELECT user_version FROM pragma_user_version)";
        bool ours = sqlite3_prepare_v2(db_, kMark.data(), static_cast<int>(kMark.size()), &st, nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int64(st, 0) == kApplicationId &&
                    sqlite3_column_int64(st, 1) == kVersion;
        sqlite3_finalize(st);
        if (!ours) close();
    }

    void close() {
        if (db_) sqlite3_close_v2(db_);
        db_ = nullptr;
        stamp_ = {};
    }

    fs::path path_, old_path_;
    bool chosen_ = false;
    sqlite3* db_ = nullptr;
    Stamp stamp_;
    std::unique_ptr<Store> old_;
};

}  // namespace

std::unique_ptr<Store> open(const fs::path& books) { return std::make_unique<Database>(books); }

bool kept_in(const fs::path& folder) {
    return stamp_of(folder / std::string(kDatabaseName)).has_value() ||
           stamp_of(folder / std::string(detail::kOldFileName)).has_value();
}

}  // namespace orvell_records::calibre_sent
