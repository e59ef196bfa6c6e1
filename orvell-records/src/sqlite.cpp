#include "orvell_records/sqlite.h"

#include <time.h>

#include <cstring>

namespace orvell_records::sqlite {

namespace {

// The progress handler is asked every this many instructions.
constexpr int kStepsPerLook = 1000;

}  // namespace

struct Database::Watch {
    std::uint64_t most_looks = 0;
    std::uint64_t looks = 0;
    bool stopped = false;
    std::chrono::steady_clock::time_point wait_until{};
};

bool is_damage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_INTERRUPT;
}

Database::Database() : watch_(std::make_unique<Watch>()) {}

Database::~Database() { close(); }

void Database::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Database::stopped() const { return watch_->stopped; }

void Database::wait_at_most(std::chrono::milliseconds budget) {
    watch_->wait_until = std::chrono::steady_clock::now() + budget;
}

int Database::open(const std::filesystem::path& path, int flags, std::uint64_t most_steps) {
    close();
    *watch_ = Watch{};
    watch_->most_looks = most_steps / kStepsPerLook + 1;
    sqlite3* db = nullptr;
    // Opening reads nothing of the file yet: every setting below holds
    // before its first page is read.
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    db_ = db;
    if (rc != SQLITE_OK) {
        close();
        return rc;
    }
    sqlite3_extended_result_codes(db_, 0);
    const struct {
        int option, value;
    } settings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
        {SQLITE_DBCONFIG_ENABLE_FKEY, 0},
        {SQLITE_DBCONFIG_DQS_DDL, 0},
        {SQLITE_DBCONFIG_DQS_DML, 0},
    };
    for (const auto& s : settings) {
        if (sqlite3_db_config(db_, s.option, s.value, nullptr) != SQLITE_OK) {
            close();
            return SQLITE_MISUSE;
        }
    }
    // What the daemon's own statements and values need, with room; a
    // planted schema past these does not parse, and the file is damaged.
    const struct {
        int what, most;
    } limits[] = {
        {SQLITE_LIMIT_LENGTH, 1 << 20},        // a record and a cover are well within
        {SQLITE_LIMIT_SQL_LENGTH, 64 * 1024},  // a statement, or a definition of the schema
        {SQLITE_LIMIT_COLUMN, 64},
        {SQLITE_LIMIT_EXPR_DEPTH, 64},
        {SQLITE_LIMIT_COMPOUND_SELECT, 8},
        {SQLITE_LIMIT_FUNCTION_ARG, 8},
        {SQLITE_LIMIT_ATTACHED, 0},
        {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1024},
        {SQLITE_LIMIT_VARIABLE_NUMBER, 32},
        {SQLITE_LIMIT_TRIGGER_DEPTH, 1},
        {SQLITE_LIMIT_WORKER_THREADS, 0},
    };
    for (const auto& l : limits) sqlite3_limit(db_, l.what, l.most);

    Watch* watch = watch_.get();
    // Each statement's count starts at its first step (the start of a
    // trigger's program, which SQLite announces as "-- TRIGGER", is no new
    // statement: triggers are off, and one could not reset the count).
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* sql) -> int {
            const char* text = static_cast<const char*>(sql);
            if (!text || std::strncmp(text, "--", 2) != 0) static_cast<Watch*>(context)->looks = 0;
            return 0;
        },
        watch);
    sqlite3_progress_handler(
        db_, kStepsPerLook,
        [](void* context) -> int {
            auto* w = static_cast<Watch*>(context);
            if (++w->looks <= w->most_looks) return 0;
            w->stopped = true;
            return 1;
        },
        watch);
    sqlite3_busy_handler(
        db_,
        [](void* context, int) -> int {
            auto* w = static_cast<Watch*>(context);
            if (std::chrono::steady_clock::now() >= w->wait_until) return 0;
            const timespec pause{0, 10'000'000};
            ::nanosleep(&pause, nullptr);
            return 1;
        },
        watch);
    // Every page's cells checked as they are read, beyond SQLite's usual.
    rc = exec(db_, "PRAGMA cell_size_check = ON");
    if (rc != SQLITE_OK) close();
    return rc;
}

}  // namespace orvell_records::sqlite
