#include "orvell_packages/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "orvell_packages/manifest.h"
#include "orvell_platform/fd.h"
#include "orvell_platform/files.h"

namespace orvell_packages {
namespace fs = std::filesystem;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;

std::string new_temp_name() { return "orvell-new-" + std::to_string(::getpid()); }
std::string restore_temp_name() { return "orvell-restore-" + std::to_string(::getpid()); }

Result<fs::path> safe_destination(const fs::path& root, std::string_view relative) {
    if (!is_safe_relative_path(relative)) return fail(ErrorKind::InvalidInput, "Unsafe installation path");
    fs::path at = root;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        at /= std::string(relative.substr(start, slash == std::string_view::npos ? slash : slash - start));
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0) {
            // Nothing below a missing part exists yet.
            if (errno == ENOENT) break;
            return fail_errno(errno);
        }
        if (S_ISLNK(st.st_mode)) return fail(ErrorKind::PermissionDenied, "Installation path contains a link");
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return root / fs::path(std::string(relative));
}

Status sync_directory(const fs::path& directory) {
    orvell_platform::UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return fail_errno(errno);
    if (::fsync(fd.get()) != 0) return fail_errno(errno);
    return {};
}

Status write_atomic(const fs::path& path, std::string_view bytes, mode_t mode) {
    const fs::path dir = path.parent_path();
    if (dir.empty()) return fail(ErrorKind::InvalidInput, "Missing parent");
    if (auto made = orvell_platform::files::make_dirs(dir, 0777); !made) return made;
    orvell_platform::files::WriteOptions options;
    options.mode = mode;
    options.temp_path = dir / new_temp_name();
    // A leftover of an earlier run with this process number is removed
    // rather than opened: the temporary is then made new (O_EXCL), so
    // nothing that stands at its name (a pipe, a link) is ever written.
    if (::unlink(options.temp_path.c_str()) != 0 && errno != ENOENT) return fail_errno(errno);
    options.exclusive = true;
    if (auto written = orvell_platform::files::write_whole(path, bytes, options); !written) return written;
    // The tree's writer flushes the directory as best it can; here a failed
    // flush is a failure, since the journal's durability rests on it.
    return sync_directory(dir);
}

Status sync_up_to(const fs::path& directory, const fs::path& root) {
    const fs::path top = root.lexically_normal();
    fs::path dir = directory;
    for (;;) {
        if (auto synced = sync_directory(dir); !synced) return synced;
        const fs::path here = dir.lexically_normal();
        auto strip = [](fs::path p) { return p.has_filename() || p == p.root_path() ? p : p.parent_path(); };
        if (strip(here) == strip(top)) return {};
        const fs::path parent = strip(here).parent_path();
        const auto rel = parent.lexically_relative(strip(top));
        const bool inside = !rel.empty() && *rel.begin() != "..";
        if (parent == strip(here) || !inside) return fail(ErrorKind::PermissionDenied, "Installation escaped its root");
        dir = parent;
    }
}

}  // namespace orvell_packages
