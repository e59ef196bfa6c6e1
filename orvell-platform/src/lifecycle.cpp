/*
 * Finds from the environment where lifecycle and run files live, reports readiness to the
 * supervisor, and keeps a marker file that names the process holding off suspend. The marker's
 * first word is its holder's process id: take() writes it, holder() reads it back, and release()
 * and clear_stale() compare it before they unlink. An Inhibitor owns the marker only while taken_
 * is set, and its destructor gives the marker up.
 */
#include "orvell_platform/lifecycle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "orvell_platform/env.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/number.h"
#include "orvell_platform/text.h"

namespace orvell_platform {
namespace {

namespace fs = std::filesystem;

// The base run directory, chosen without VELMAR_RUN_DIR.
fs::path base_run_dir() {
    struct stat st {};
    // stat follows links, so a /run that links to a directory is accepted too.
    if (::stat("/run", &st) == 0 && S_ISDIR(st.st_mode)) return "/run";
    return "/var/run";
}

// The first white-space-separated word (Unicode white space).
std::string_view first_word(std::string_view s) {
    s = text::trim_start(s);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = i;
        if (text::is_unicode_space(text::decode_utf8(s, j))) break;
        i = j;
    }
    return s.substr(0, i);
}

Status unlink_ignoring_missing(const fs::path& p) {
    if (::unlink(p.c_str()) != 0 && errno != ENOENT) return fail_errno(errno);
    return {};
}

}  // namespace

LifecyclePaths LifecyclePaths::from_env() {
    return {
        .panel = env::path("VELMAR_PANEL_FILE"),
        .open = env::path("VELMAR_OPEN_FILE"),
        .ready = env::path("VELMAR_APP_READY_FILE"),
        .inhibit = env::path("VELMAR_POWER_INHIBIT_FILE"),
    };
}

fs::path LifecyclePaths::panel_file(const fs::path& state_dir) const { return panel ? *panel : state_dir / "panel"; }
fs::path LifecyclePaths::open_file(const fs::path& state_dir) const { return open ? *open : state_dir / "open"; }
fs::path LifecyclePaths::inhibit_file(const fs::path& run_dir) const {
    return inhibit ? *inhibit : run_dir / "velmar-nosuspend";
}

Status LifecyclePaths::acknowledge_ready(bool handlers_installed) const {
    // With no ready file set there is nothing to write, so this succeeds whatever the state of the
    // handlers.
    if (!ready) return {};
    // The supervisor signals the child as soon as the file appears; a child
    // that cannot answer those signals yet must not claim to be ready.
    if (!handlers_installed) return fail(ErrorKind::Other, "Lifecycle signal handlers are not ready");
    // Written whole under a temporary name, so the supervisor never sees the
    // file before it says "ready".
    return files::write_whole(*ready, "ready\n", {.mode = 0644});
}

RuntimePaths RuntimePaths::from_env() {
    RuntimePaths r;
    const fs::path base = base_run_dir();
    if (auto v = env::text("VELMAR_RUN_DIR"))
        r.run_dir = *v;
    else
        r.run_dir = base;
    // Built on base, not on run_dir: with /run present and VELMAR_RUN_DIR=/tmp/x this is still
    // /run/velmar-sync. An empty value counts as unset.
    if (auto v = env::text("VELMAR_SYNC_RUN_DIR"); v && !v->empty())
        r.sync_run_dir = *v;
    else
        r.sync_run_dir = base / "velmar-sync";
    return r;
}

Inhibitor::Inhibitor(fs::path path, bool transparent_idle)
    : path_(std::move(path)), transparent_idle_(transparent_idle) {}

// The source gives up taken_, so its destructor leaves the marker to the new owner.
Inhibitor::Inhibitor(Inhibitor&& o) noexcept
    : path_(std::move(o.path_)), taken_(std::exchange(o.taken_, false)), transparent_idle_(o.transparent_idle_) {}

Inhibitor::~Inhibitor() { (void)release(); }

Inhibitor Inhibitor::from_env() {
    return Inhibitor(LifecyclePaths::from_env().inhibit_file(RuntimePaths::from_env().run_dir));
}

// Gives nothing for a marker that cannot be read, is not UTF-8, is blank or does not start with a
// number. From "1234 transparent-idle" it gives 1234; the words after the first are ignored.
std::optional<std::uint32_t> Inhibitor::holder(const fs::path& path) {
    auto content = files::read_whole(path, 1u << 16);
    if (!content || !text::is_valid_utf8(*content)) return std::nullopt;
    auto word = first_word(*content);
    if (word.empty()) return std::nullopt;
    return number::parse_unsigned<std::uint32_t>(word);
}

// A marker without a readable pid is not stale: its holder may have created it and not yet written
// the line. Otherwise the holder counts as gone when /proc has no entry for its pid.
bool Inhibitor::is_stale(const fs::path& path) {
    auto pid = holder(path);
    if (!pid) return false;
    struct stat st {};
    const std::string proc = "/proc/" + std::to_string(*pid);
    return ::stat(proc.c_str(), &st) != 0;
}

// True means this object holds the marker, also when it already did; false means another holder
// has it; an error means the file could not be removed, created or written.
Result<bool> Inhibitor::take() {
    if (taken_) return true;
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!is_stale(path_)) return false;
        if (auto r = unlink_ignoring_missing(path_); !r) return std::unexpected(r.error());
    }
    // Exclusive creation settles the race between two programs. The marker
    // is only ever written by its holder, so others need read access only.
    UniqueFd fd(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) {
        // Another program created the marker after the lstat above, which is a busy marker and not
        // a failure.
        if (errno == EEXIST) return false;
        return fail_errno(errno);
    }
    std::string line = std::to_string(::getpid());
    if (transparent_idle_) line += " transparent-idle";
    line += '\n';
    std::string_view left = line;
    while (!left.empty()) {
        ssize_t n = ::write(fd.get(), left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The code is kept before the clean-up, since closing and unlinking may change errno.
            // A write of zero bytes sets no errno and becomes EIO, which also ends the loop.
            int code = n < 0 ? errno : EIO;
            fd.reset();
            (void)::unlink(path_.c_str());
            return fail_errno(code);
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    taken_ = true;
    return true;
}

Status Inhibitor::release() {
    if (!taken_) return {};
    // Cleared before the file is touched, so a second call, or the destructor after a failed
    // release, does nothing.
    taken_ = false;
    auto h = holder(path_);
    // The marker goes only if it still names this process. A forked child that inherits the object
    // has another pid and leaves its parent's marker in place.
    if (h && *h == static_cast<std::uint32_t>(::getpid())) return unlink_ignoring_missing(path_);
    return {};
}

// Does not look in /proc: the caller must already know that pid is gone. True means this call
// removed the marker; false means it names someone else, names no one or had vanished.
Result<bool> Inhibitor::clear_stale(const fs::path& path, std::uint32_t pid) {
    auto h = holder(path);
    if (!h || *h != pid) return false;
    if (::unlink(path.c_str()) != 0) {
        if (errno == ENOENT) return false;
        return fail_errno(errno);
    }
    return true;
}

}  // namespace orvell_platform
