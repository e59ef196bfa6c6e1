#include "orvell_platform/files.h"

#include "orvell_platform/fd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace orvell_platform::files {
namespace {

using Fd = orvell_platform::UniqueFd;

Status write_all(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

void sync_folder_of(const std::filesystem::path& path) {
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // Some file systems (FAT on the Kobo's card) refuse fsync on a
        // folder; the rename itself is what matters, so this is best effort.
        (void)::fsync(fd);
        ::close(fd);
    }
}

std::atomic<unsigned long> g_temp_counter{0};
std::atomic<int> g_temp_fault{0};

// The temporary of one write: the caller's name for it with "~", this
// process's number and a count put in before its last extension ("save.tmp"
// becomes "save.~{pid}-{n}.tmp"), so no two writes share it, in this process
// or another, a sweep of ".new" or ".tmp" leftovers still finds it, and a
// later start can tell the temporary of a writer that died (its number not
// running, its lock free) from anyone else's file. A name past the system's
// limit loses bytes from its stem, never its extension.
std::string unique_temp(const std::filesystem::path& base) {
    const std::string ext = base.extension().string();
    std::string stem = base.stem().string();
    const std::string tag = ".~" + std::to_string(::getpid()) + "-" +
                            std::to_string(g_temp_counter.fetch_add(1, std::memory_order_relaxed));
    constexpr std::size_t kNameMax = 255;
    if (stem.size() + tag.size() + ext.size() > kNameMax) {
        std::size_t cut = kNameMax > tag.size() + ext.size() ? kNameMax - tag.size() - ext.size() : 0;
        // Cut between characters: a card's file system refuses a name that
        // is not whole UTF-8.
        while (cut > 0 && cut < stem.size() && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(std::min(stem.size(), cut));
    }
    return (base.parent_path() / (stem + tag + ext)).string();
}

// Opens a fresh temporary from base; a name left by a dead process that had
// the same number is passed over for the next count. The temporary is held
// locked while it is written: the lock, which the kernel lets go when its
// writer dies, is what a sweep asks, whatever the process numbers say (a
// writer in another process namespace, a number used again).
int open_unique(const std::filesystem::path& base, mode_t mode, std::string& temp, int access = O_WRONLY) {
    for (int attempt = 0;; ++attempt) {
        temp = unique_temp(base);
        const int f = ::open(temp.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (f >= 0) (void)::flock(f, LOCK_EX | LOCK_NB);
        if (f >= 0 || errno != EEXIST || attempt >= 100) return f;
    }
}

// The process number in a temporary's name that write_whole (or the C
// tools' writer) makes: "{stem}.~{pid}-{n}{ext}", or, when older is set,
// the "{stem}.{pid}-{n}.new" / ".tmp" that writers made before the "~"
// (still left on cards). 0 for any other name. The older form is asked
// only in a program's own folders, or, given a target, for that target's
// own stem ("metadata.epub.lua.812-0.new" where metadata.epub.lua is
// written): beside books a person's "Report.2021-05.tmp" has its shape.
long temporary_pid(std::string_view name, bool older, std::string_view target = {}) {
    const auto digits = [](std::string_view t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // The tag "{pid}-{n}" starts after ".~" (or "." in an older name) and
    // ends at the extension's dot or the name's end.
    const auto pid_of = [&](std::string_view tag) -> long {
        const auto dash = tag.find('-');
        if (dash == std::string_view::npos || !digits(tag.substr(0, dash)) || !digits(tag.substr(dash + 1)) ||
            dash > 9)
            return 0;
        return std::stol(std::string(tag.substr(0, dash)));
    };
    if (const auto at = name.rfind(".~"); at != std::string_view::npos && at > 0) {
        std::string_view tag = name.substr(at + 2);
        if (const auto dot = tag.find('.'); dot != std::string_view::npos) {
            if (tag.find('.', dot + 1) != std::string_view::npos) return 0;
            tag = tag.substr(0, dot);
        }
        return pid_of(tag);
    }
    if (!older && target.empty()) return 0;
    for (std::string_view ext : {".new", ".tmp"}) {
        if (!name.ends_with(ext)) continue;
        const std::string_view rest = name.substr(0, name.size() - ext.size());
        const auto dot = rest.rfind('.');
        if (dot == std::string_view::npos || dot == 0) return 0;
        if (!older && rest.substr(0, dot) != target) return 0;
        return pid_of(rest.substr(dot + 1));
    }
    return 0;
}

// Whether the writer of a temporary named with this number is gone: no
// such process here, and nobody holds the temporary's lock (a writer in
// another namespace, where the number means someone else). The lock is
// taken on fd, which the caller holds until the name is removed.
bool writer_gone(long pid, int fd) {
    if (pid <= 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return false;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::mutex g_swept_mu;
std::set<std::string>* g_swept = nullptr;  // folders swept in this process
std::atomic<SweepReport> g_report{nullptr};

// Marks folder swept; true the first time.
bool first_sweep_of(const std::filesystem::path& folder) {
    std::lock_guard lock(g_swept_mu);
    if (!g_swept) g_swept = new std::set<std::string>;
    return g_swept->insert(folder.lexically_normal().string()).second;
}

std::size_t sweep_folder(const std::filesystem::path& folder, bool older, std::string_view target = {}) {
    std::size_t removed = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const long pid = temporary_pid(name, older, target);
        if (pid <= 0) continue;
        Fd fd(::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (writer_gone(pid, fd.get()) && ::unlink(it->path().c_str()) == 0) ++removed;
    }
    report_swept(folder, removed);
    return removed;
}

}  // namespace

namespace testing {
void fail_temporaries(int code) noexcept { g_temp_fault.store(code, std::memory_order_relaxed); }
void forget_sweeps() noexcept {
    std::lock_guard lock(g_swept_mu);
    if (g_swept) g_swept->clear();
}
}  // namespace testing

void report_sweeps(SweepReport report) noexcept { g_report.store(report); }

void report_swept(const std::filesystem::path& folder, std::size_t removed) noexcept {
    if (removed > 0)
        if (const SweepReport report = g_report.load(); report) report(folder, removed);
}

std::size_t sweep_temporaries(const std::filesystem::path& folder) {
    const std::filesystem::path where = folder.empty() ? "." : folder;
    (void)first_sweep_of(where);
    return sweep_folder(where, true);
}

std::size_t sweep_beside(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    if (!first_sweep_of(folder)) return 0;
    return sweep_folder(folder, false, file.filename().string());
}

Result<UniqueFd> open_spool(const std::filesystem::path& beside) {
    const std::filesystem::path folder = beside.parent_path().empty() ? "." : beside.parent_path();
    if (first_sweep_of(folder)) (void)sweep_folder(folder, false);
    // A file with no name at all, where the file system has them (not FAT):
    // no kill can leave it behind.
    if (Fd f(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600)); f) return f;
    // Else a temporary of the writer's own names, locked, and unlinked at
    // once: a kill in between leaves a name the next sweep takes.
    std::string temp;
    Fd f(open_unique(beside, 0600, temp, O_RDWR));
    if (!f) return fail_errno(errno);
    if (::unlink(temp.c_str()) != 0) return fail_errno(errno);
    return f;
}

Status write_to(int fd, std::string_view data) { return write_all(fd, data); }

void remove_temporaries(const std::filesystem::path& path, const WriteOptions& options) {
    const std::filesystem::path base =
        !options.temp_path.empty() ? options.temp_path
                                   : std::filesystem::path(path.string() + (options.temp_suffix.empty() ? ".tmp" : options.temp_suffix));
    (void)::unlink(base.c_str());
    if (options.exclusive) return;
    // unique_temp's names: stem ".~" pid "-" count extension (or, made
    // before the "~", stem "." pid "-" count extension).
    const std::string stem = base.stem().string() + ".";
    const std::string ext = base.extension().string();
    const auto tagged = [&](std::string_view name) {
        if (!name.starts_with(stem) || !name.ends_with(ext) || name.size() <= stem.size() + ext.size()) return false;
        std::string_view tag = name.substr(stem.size(), name.size() - stem.size() - ext.size());
        if (tag.starts_with('~')) tag.remove_prefix(1);
        const auto dash = tag.find('-');
        if (dash == std::string_view::npos || dash == 0 || dash + 1 == tag.size()) return false;
        return std::all_of(tag.begin(), tag.end(), [](char c) { return c == '-' || (c >= '0' && c <= '9'); }) &&
               tag.find('-', dash + 1) == std::string_view::npos;
    };
    std::error_code ec;
    const std::filesystem::path folder = base.parent_path().empty() ? "." : base.parent_path();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e;
        if (tagged(name) && it->symlink_status(e).type() == std::filesystem::file_type::regular && !e)
            (void)::unlink(it->path().c_str());
    }
}

Status write_whole(const std::filesystem::path& path, std::string_view data, const WriteOptions& options,
                   WriteStep* failed_step) {
    return write_whole_with(
        path, [&](int fd) { return write_all(fd, data); }, options, failed_step);
}

Status write_whole_with(const std::filesystem::path& path, const std::function<Status(int fd)>& fill,
                        const WriteOptions& options, WriteStep* failed_step) {
    if (failed_step) *failed_step = WriteStep::Temporary;
    auto staged = StagedFile::open(path, options);
    if (!staged) return std::unexpected(staged.error());
    if (auto st = fill(staged->fd()); !st) return st;
    return staged->commit(failed_step);
}

Result<StagedFile> StagedFile::open(const std::filesystem::path& path, const WriteOptions& options) {
    if (const int fault = g_temp_fault.load(std::memory_order_relaxed); fault != 0) return fail_errno(fault);
    // The first write of this process into a folder first clears what
    // writers that died there left (a program killed mid-save), wherever the
    // program's start did not already: the "~" names, and the older names
    // of this file only.
    if (const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
        first_sweep_of(folder))
        (void)sweep_folder(folder, false, path.filename().string());
    StagedFile out;
    out.path_ = path;
    out.sync_ = options.sync;
    out.no_replace_ = options.no_replace;
    std::string& temp = out.temp_;
    int f = -1;
    // Every temporary is made new (O_EXCL): a name another writer holds is
    // never truncated under it, and a link or a pipe at it is never opened.
    if (!options.temp_path.empty() && options.exclusive) {
        temp = options.temp_path.string();
        f = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode);
    } else if (!options.temp_path.empty()) {
        f = open_unique(options.temp_path, options.mode, temp);
    } else if (options.temp_suffix.empty()) {
        f = open_unique(path.string() + ".tmp", options.mode, temp);
    } else {
        f = open_unique(path.string() + options.temp_suffix, options.mode, temp);
    }
    if (f < 0) {
        // The name was never this write's: it is not removed.
        const int code = errno;
        out.temp_.clear();
        return fail_errno(code);
    }
    out.fd_ = f;
    if (::fchmod(f, options.mode) != 0) {
        const int code = errno;
        out.discard();
        return fail_errno(code);
    }
    return out;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : path_(std::move(other.path_)),
      temp_(std::move(other.temp_)),
      fd_(std::exchange(other.fd_, -1)),
      sync_(other.sync_),
      no_replace_(other.no_replace_) {
    other.temp_.clear();
}

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        temp_ = std::move(other.temp_);
        other.temp_.clear();
        fd_ = std::exchange(other.fd_, -1);
        sync_ = other.sync_;
        no_replace_ = other.no_replace_;
    }
    return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

Status StagedFile::commit(WriteStep* failed_step) {
    if (failed_step) *failed_step = WriteStep::Temporary;
    if (fd_ < 0 || temp_.empty()) return fail_errno(EBADF);
    if (sync_ && ::fsync(fd_) != 0 && errno != EINVAL) {
        const int code = errno;
        discard();
        return fail_errno(code);
    }
    const int closed = ::close(std::exchange(fd_, -1));
    if (closed != 0) {
        const int code = errno;
        discard();
        return fail_errno(code);
    }
    const int renamed = no_replace_ ? ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE)
                                    : ::rename(temp_.c_str(), path_.c_str());
    if (renamed != 0) {
        const int code = errno;
        if (failed_step) *failed_step = WriteStep::Rename;
        discard();
        return fail_errno(code);
    }
    temp_.clear();
    if (sync_) sync_folder_of(path_);
    return {};
}

Result<std::string> read_whole(const std::filesystem::path& path, std::size_t max_bytes) {
    // Opened without waiting: a pipe put where a file belongs would
    // otherwise hold the reader until someone writes to it. Only a regular
    // file is read.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return fail_errno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    if (S_ISDIR(st.st_mode)) return fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(ErrorKind::InvalidData, path.string() + " is not a regular file");
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > max_bytes) {
        return fail(ErrorKind::InvalidData, path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
    }
    std::string out;
    if (S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail_errno(errno);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > max_bytes) {
            return fail(ErrorKind::InvalidData,
                        path.string() + " is larger than " + std::to_string(max_bytes) + " bytes");
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

Status make_dirs(const std::filesystem::path& path, mode_t mode) {
    if (path.empty()) return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return {};
        return fail_errno(ENOTDIR);
    }
    if (auto parent = path.parent_path(); !parent.empty() && parent != path) {
        if (auto r = make_dirs(parent, mode); !r) return r;
    }
    if (::mkdir(path.c_str(), mode) != 0) {
        if (errno == EEXIST) return {};
        return fail_errno(errno);
    }
    // The umask may only narrow the mode; a folder is never widened beyond
    // what the caller asked, and never made writable by all here.
    return {};
}

}  // namespace orvell_platform::files
