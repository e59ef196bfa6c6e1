#include "resident/resident.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

#include <string>
#include <vector>

namespace velmar_reader::resident {

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
    // statx gives 64-bit seconds wherever the kernel has them.
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &sx) == 0) {
        if (!S_ISREG(sx.stx_mode)) return std::nullopt;
        return FileStamp{sx.stx_mtime.tv_sec,
                         sx.stx_mtime.tv_nsec,
                         sx.stx_ctime.tv_sec,
                         sx.stx_ctime.tv_nsec,
                         static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                         sx.stx_ino,
                         sx.stx_size};
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{st.st_mtim.tv_sec,
                     st.st_mtim.tv_nsec,
                     st.st_ctim.tv_sec,
                     st.st_ctim.tv_nsec,
                     static_cast<std::uint64_t>(st.st_dev),
                     static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size)};
}

namespace {

// The path's components as they name a place: doubled separators, a
// trailing separator and "." components (other than a leading one) are no
// components; ".." stays, since no link is resolved here.
std::vector<std::string> components(const std::filesystem::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        const std::string s = part.string();
        if (s.empty()) continue;
        if (s == "." && !out.empty()) continue;
        out.push_back(s);
    }
    return out;
}

}  // namespace

bool reusable(const std::filesystem::path& open, const std::optional<FileStamp>& stamp,
              const std::filesystem::path& requested) {
    if (components(open) != components(requested)) return false;
    if (!stamp) return false;
    const auto now = stamp_of(requested);
    return now && *now == *stamp;
}

}  // namespace velmar_reader::resident
