// SQLite as the records library and the calibre daemon use it: a prepared
// statement whose values are bound, never written into the SQL, and a
// database opened as a file from outside is (one on the card, which any
// program or person may have put there): with SQLite's defensive settings,
// no trigger or view of the file's run, and every statement bounded, so no
// file can make a caller wait on it past that bound.
//
//     sqlite::Database db;
//     if (db.open(path, SQLITE_OPEN_READONLY, sqlite::kLookUpSteps) == SQLITE_OK) {
//         sqlite::Statement q(db.get(), "SELECT record FROM books WHERE lpath = ?1");
//         q.text(1, lpath);
//         if (q.step() == SQLITE_ROW) ... q.bytes(0) ...
//     }
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace orvell_records::sqlite {

// One prepared statement. It keeps its first error: binds after a failed
// one do nothing, and the step reports it.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) {
        code_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(st_); }

    bool ok() const { return code_ == SQLITE_OK; }
    int code() const { return code_; }
    Statement& text(int i, std::string_view v) {
        if (code_ == SQLITE_OK)
            code_ = sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& blob(int i, std::string_view v) {
        if (code_ == SQLITE_OK)
            code_ = sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& null(int i) {
        if (code_ == SQLITE_OK) code_ = sqlite3_bind_null(st_, i);
        return *this;
    }
    Statement& integer(int i, std::int64_t v) {
        if (code_ == SQLITE_OK) code_ = sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    // Ready to be bound and run again, its values cleared.
    Statement& reset() {
        if (st_) {
            sqlite3_reset(st_);
            sqlite3_clear_bindings(st_);
            code_ = SQLITE_OK;
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or the error.
    int step() {
        if (code_ != SQLITE_OK && code_ != SQLITE_ROW) return code_;
        const int rc = sqlite3_step(st_);
        code_ = rc == SQLITE_ROW ? SQLITE_ROW : rc == SQLITE_DONE ? SQLITE_OK : rc;
        return rc;
    }
    // The statement run to its end: SQLITE_OK or the error.
    int run() {
        int rc;
        while ((rc = step()) == SQLITE_ROW) {
        }
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    std::int64_t integer(int i) const { return sqlite3_column_int64(st_, i); }
    bool is_null(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    std::string_view bytes(int i) const {
        const void* p = sqlite3_column_blob(st_, i);
        return p ? std::string_view(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, i)))
                 : std::string_view();
    }

private:
    sqlite3_stmt* st_ = nullptr;
    int code_ = SQLITE_OK;
};

inline int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// What one statement may take, in SQLite's virtual-machine instructions
// (the progress handler's count), from its first step to its end: a
// look-up by an index takes some tens, the look at a schema some fifty, a
// pass over a table of a hundred thousand books in order 2.5 million (some
// 150 million go by in a second here). Past it the statement ends with
// SQLITE_INTERRUPT.
inline constexpr std::uint64_t kLookUpSteps = 2'000'000;
inline constexpr std::uint64_t kWholeTableSteps = 100'000'000;

// Whether a code is SQLite finding the file is no sound database, or a
// statement stopped at its bound on one.
bool is_damage(int code);

// A database opened as a file from outside is. Open sets, before the file
// is read: SQLite's defensive mode (no writing of the schema, no
// shadow tables, no file-altering pragmas), a schema that is not trusted
// (no function with side effects from the schema), triggers and views of
// the file off, no extensions, no double-quoted strings, the lengths and
// depths of values and statements capped, and `most_steps` for every
// statement. The caller then looks at the schema before any other query.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // SQLite's code: SQLITE_OK, or the error (the database is then closed).
    // `flags` are sqlite3_open_v2's; SQLITE_OPEN_NOFOLLOW is always added.
    int open(const std::filesystem::path& path, int flags, std::uint64_t most_steps);
    // The same for the database already open on fd (which stays the
    // caller's; it may close it once this returns): SQLite reads that file,
    // whatever lies at path by now, and path only names its journal. Every
    // other file it opens for it is opened without waiting, and only when
    // it is a regular file. Never creates.
    int open_held(int fd, const std::filesystem::path& path, int flags, std::uint64_t most_steps);
    void close();
    sqlite3* get() const { return db_; }
    explicit operator bool() const { return db_ != nullptr; }

    // Waiting for another connection's lock (a writer's commit) takes at
    // most `budget` in all from now on, however many statements wait;
    // none is waited for without a budget.
    void wait_at_most(std::chrono::milliseconds budget);
    // Whether a statement was stopped at its bound since the open.
    bool stopped() const;

private:
    int open_as(const std::filesystem::path& path, int flags, std::uint64_t most_steps, int held);
    struct Watch;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Watch> watch_;  // where SQLite's handlers count; outlives the connection
};

}  // namespace orvell_records::sqlite
