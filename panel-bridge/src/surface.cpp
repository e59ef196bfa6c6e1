/*
 * Opens the session's surface file, checks its type, length and seals, and maps it for reading.
 * The mapping has one owner at a time: a move empties its source, and unmap clears the pointer, so
 * calling it before the destructor runs is fine.
 */
#include "surface.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "orvell_platform/fd.h"

namespace panel_bridge {

using orvell_platform::Error;
using orvell_platform::fail;

orvell_platform::Result<MappedSurface> MappedSurface::open(const std::string& path) {
    orvell_platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return orvell_platform::fail_errno(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return orvell_platform::fail_errno(errno, path);
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != kSurfaceBytes)
        return fail(Error::invalid_input(path + " is " + std::to_string(st.st_size) + " bytes, not " +
                                         std::to_string(kSurfaceBytes)));
    const int seals = ::fcntl(fd.get(), F_GET_SEALS);
    constexpr int kNeeded = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW;
    // A file that does not support seals gives -1 here and is refused like one with a seal
    // missing.
    if (seals < 0 || (seals & kNeeded) != kNeeded)
        return fail(Error::invalid_input(path + " is not sealed against a change of length"));
    // The mapping is shared, so the session's later drawing shows through it, and it outlives the
    // descriptor, which closes on return.
    void* map = ::mmap(nullptr, kSurfaceBytes, PROT_READ, MAP_SHARED, fd.get(), 0);
    if (map == MAP_FAILED) return orvell_platform::fail_errno(errno, path);
    MappedSurface s;
    s.map_ = static_cast<const std::uint8_t*>(map);
    return s;
}

MappedSurface::MappedSurface(MappedSurface&& o) noexcept : map_(std::exchange(o.map_, nullptr)) {}

MappedSurface& MappedSurface::operator=(MappedSurface&& o) noexcept {
    if (this != &o) {
        // The mapping held so far must go first, or its address would be lost.
        unmap();
        map_ = std::exchange(o.map_, nullptr);
    }
    return *this;
}

MappedSurface::~MappedSurface() { unmap(); }

void MappedSurface::unmap() noexcept {
    if (map_) ::munmap(const_cast<std::uint8_t*>(map_), kSurfaceBytes);
    map_ = nullptr;
}

}  // namespace panel_bridge
