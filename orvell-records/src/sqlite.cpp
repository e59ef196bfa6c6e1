#include "orvell_records/sqlite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace orvell_records::sqlite {

namespace {

// The progress handler is asked every this many instructions.
constexpr int kStepsPerLook = 1000;

// A database held open already (looked at through that descriptor) is
// opened by SQLite's own Unix files through a VFS of ours that hands the
// descriptor to the open of its main file, so that nothing is opened anew
// at its name; every other file SQLite opens for it (its journal) is opened
// without waiting and only when it is a regular file. SQLite's Unix files
// open by name alone; their one way in is the table of system calls they
// make, process-wide, so the open of that table is ours, and does what it
// always did for every open but those our VFS makes.
constexpr const char* kHeldVfs = "orvell-held";

using OpenCall = int (*)(const char*, int, int);
OpenCall system_open = nullptr;
sqlite3_vfs* unix_vfs = nullptr;

thread_local bool in_held_open = false;
thread_local int handed_fd = -1;  // for the main file's open, once

int open_for_held(const char* name, int flags, int mode) {
    if (!in_held_open) return system_open(name, flags, mode);
    if (handed_fd >= 0) {
        const int fd = ::fcntl(handed_fd, F_DUPFD_CLOEXEC, 3);
        handed_fd = -1;
        return fd;
    }
    const int fd = system_open(name, flags | O_NONBLOCK, mode);
    if (fd < 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    if ((flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int held_vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    in_held_open = true;
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0) handed_fd = -1;
    const int rc = unix_vfs->xOpen(unix_vfs, name, file, flags, out_flags);
    in_held_open = false;
    handed_fd = -1;
    return rc;
}

// Registered once, before the first held open; false where the Unix VFS
// is not there to be wrapped.
bool held_vfs_ready() {
    static sqlite3_vfs vfs{};
    static bool ready = false;
    static std::once_flag once;
    std::call_once(once, [] {
        unix_vfs = sqlite3_vfs_find("unix");
        if (!unix_vfs || unix_vfs->iVersion < 3) return;
        system_open = reinterpret_cast<OpenCall>(unix_vfs->xGetSystemCall(unix_vfs, "open"));
        if (!system_open || unix_vfs->xSetSystemCall(
                                unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open_for_held)) != SQLITE_OK)
            return;
        vfs = *unix_vfs;
        vfs.pNext = nullptr;
        vfs.zName = kHeldVfs;
        vfs.xOpen = &held_vfs_open;
        ready = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
    });
    return ready;
}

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
    return open_as(path, flags, most_steps, -1);
}

int Database::open_held(int fd, const std::filesystem::path& path, int flags, std::uint64_t most_steps) {
    if (fd < 0 || (flags & SQLITE_OPEN_CREATE) != 0) return SQLITE_MISUSE;
    if (!held_vfs_ready()) return SQLITE_CANTOPEN;
    return open_as(path, flags, most_steps, fd);
}

int Database::open_as(const std::filesystem::path& path, int flags, std::uint64_t most_steps, int held) {
    close();
    *watch_ = Watch{};
    watch_->most_looks = most_steps / kStepsPerLook + 1;
    sqlite3* db = nullptr;
    // Opening reads nothing of the file yet: every setting below holds
    // before its first page is read. (SQLite opens its main file within
    // the call, so a descriptor handed to it is taken there or not at all.)
    if (held >= 0) handed_fd = held;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOFOLLOW, held >= 0 ? kHeldVfs : nullptr);
    handed_fd = -1;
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
