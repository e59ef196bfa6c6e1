#include "orvell_records/savefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"

namespace orvell_records::savefile {

namespace files = orvell_platform::files;

namespace {

Read unusable(Read::Fault fault, std::string why) {
    Read out;
    out.state = Read::Unusable;
    out.fault = fault;
    out.why = std::move(why);
    return out;
}

Read system_fault(int code) { return unusable(Read::System, orvell_platform::Error::from_errno(code).message); }

// Nothing but a regular file is a save: a pipe would hold the start until
// someone wrote to it, a device would be read (or worse, opened) for
// nothing. A folder keeps the system's own word for it.
std::optional<Read> not_a_file(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return system_fault(EISDIR);
    return unusable(Read::NotRegular, "not a regular file");
}

Read too_large(const std::filesystem::path& path, std::size_t limit) {
    return unusable(Read::TooLarge, path.string() + " is larger than " + std::to_string(limit) + " bytes");
}

}  // namespace

Read read(const std::filesystem::path& path, std::size_t limit) {
    // Asked of the name first, links followed, so that nothing but a file
    // is ever opened. Not found is a first start, also where a link leads
    // to nothing (its target gone, or links in a loop): there is nothing to
    // keep, and the first save puts a file in the link's place.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ELOOP) return {};
        return system_fault(errno);
    }
    if (auto refused = not_a_file(st)) return *refused;
    // Opened without waiting, and asked again: the name may have changed
    // hands in between.
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ELOOP) return {};
        return system_fault(errno);
    }
    if (::fstat(fd.get(), &st) != 0) return system_fault(errno);
    if (auto refused = not_a_file(st)) return *refused;
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return too_large(path, limit);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_fault(errno);
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + static_cast<std::size_t>(n) > limit) return too_large(path, limit);
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    if (!orvell_platform::text::is_valid_utf8(bytes)) return unusable(Read::NotText, "it is not UTF-8 text");
    Read out;
    out.state = Read::Text;
    out.text = std::move(bytes);
    return out;
}

namespace {

// The name of the n-th file kept (1: aside_name itself).
std::filesystem::path kept_name(const std::filesystem::path& folder, std::string_view aside_name, int n) {
    std::string name(aside_name);
    if (n > 1) name += "." + std::to_string(n);
    return folder / name;
}

// Renames without replacing anything: 0, or the error (EEXIST when the
// name is taken). A file system that cannot refuse a replacement itself is
// asked first; one writer at a time sets a save aside, so the answer holds.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

orvell_platform::Result<SetAside> set_aside(const std::filesystem::path& path, std::string_view aside_name) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::optional<std::filesystem::path> oldest;
    struct timespec oldest_time {};
    for (int n = 1; n <= kKeptAside; ++n) {
        const std::filesystem::path aside = kept_name(folder, aside_name, n);
        const int code = rename_no_replace(path, aside);
        if (code == 0) return SetAside{aside, false};
        if (code != EEXIST) return orvell_platform::fail_errno(code);
        struct stat st {};
        if (::lstat(aside.c_str(), &st) == 0 &&
            (!oldest || st.st_mtim.tv_sec < oldest_time.tv_sec ||
             (st.st_mtim.tv_sec == oldest_time.tv_sec && st.st_mtim.tv_nsec < oldest_time.tv_nsec))) {
            oldest = aside;
            oldest_time = st.st_mtim;
        }
    }
    // Every name is taken: the number kept stays bounded, and the newest
    // bad file is worth more than the oldest.
    if (!oldest) oldest = kept_name(folder, aside_name, 1);
    if (std::rename(path.c_str(), oldest->c_str()) != 0) return orvell_platform::fail_errno(errno);
    return SetAside{*oldest, true};
}

std::string set_aside_sentence(const std::filesystem::path& path, const SetAside& aside) {
    std::string out =
        path.string() + " was set aside as " + aside.path.string() + ", so that the next save does not write over it";
    if (aside.replaced_oldest)
        out += "; the oldest of the " + std::to_string(kKeptAside) + " files kept there was replaced";
    return out;
}

void set_aside_saying(const std::filesystem::path& path, std::string_view what,
                      const std::function<void(std::string_view)>& say) {
    if (auto aside = set_aside(path)) {
        std::string line = "the " + std::string(what) + " that did not load is kept as " + aside->path.string();
        if (aside->replaced_oldest)
            line += "; the oldest of the " + std::to_string(kKeptAside) + " files kept there was replaced";
        say(line);
    } else {
        say("could not set " + path.string() + " aside: " + aside.error().message);
    }
}

orvell_platform::Status write(const std::filesystem::path& path, std::string_view text, std::string_view temp_name) {
    if (path.has_parent_path()) {
        if (auto made = files::make_dirs(path.parent_path()); !made) return made;
    }
    files::WriteOptions options;
    if (!temp_name.empty()) {
        options.temp_path = (path.has_parent_path() ? path.parent_path() : std::filesystem::path(".")) / temp_name;
    }
    return files::write_whole(path, text, options);
}

}  // namespace orvell_records::savefile
