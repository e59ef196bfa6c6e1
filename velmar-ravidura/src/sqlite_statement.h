// One prepared SQLite statement: its values are bound, never written into
// the SQL. It keeps its first error: binds after a failed one do nothing,
// and the step reports it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

namespace velmar_ravidura::sqlite {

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

}  // namespace velmar_ravidura::sqlite
