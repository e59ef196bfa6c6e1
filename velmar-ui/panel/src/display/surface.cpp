// The shared panel surface: created (and sealed) by the owner, adopted by
// every client that attaches.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "orvell_platform/env.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/panel/display.h"

namespace velmar_ui::display {
namespace {

using orvell_platform::ErrorKind;
using orvell_platform::fail;
using orvell_platform::fail_errno;

constexpr const char* kFaultVar = "ORVELL_DISPLAY_FAULT";

}  // namespace

// The source gives up its mapping and length, so its destructor has nothing to unmap and the
// memory is released once. Its width and height keep their old values and no longer describe
// anything.
Surface::Surface(Surface&& o) noexcept
    : fd_(std::move(o.fd_)),
      map_(std::exchange(o.map_, nullptr)),
      len_(std::exchange(o.len_, 0)),
      width_(o.width_),
      height_(o.height_),
      sealed_(o.sealed_) {}

Surface& Surface::operator=(Surface&& o) noexcept {
    if (this != &o) {
        // The old mapping goes first, while map_ and len_ still describe it; after the lines below
        // its address would be lost.
        if (map_) ::munmap(map_, len_);
        fd_ = std::move(o.fd_);
        map_ = std::exchange(o.map_, nullptr);
        len_ = std::exchange(o.len_, 0);
        width_ = o.width_;
        height_ = o.height_;
        sealed_ = o.sealed_;
    }
    return *this;
}

namespace {

// A surface is mapped with its pages in place: a program's first frame is a
// whole frame, and its writes, left to fault the pages in one by one, took
// four times as long as the copy itself.
constexpr int kMapWhole = MAP_SHARED | MAP_POPULATE;

}  // namespace

Surface::~Surface() {
    // A null map_ means moved from or a surface of no size. The mapping does not depend on the
    // descriptor, which fd_ closes by itself.
    if (map_) ::munmap(map_, len_);
}

orvell_platform::Result<Surface> Surface::create(std::uint32_t width, std::uint32_t height) {
    return create(width, height, bench_fault());
}

// Makes the anonymous shared memory, sizes it, seals it and maps it, in that order. A failure to
// seal is logged and recorded in sealed_, and the surface is still returned, so a caller that
// needs a fixed length has to check for it.
orvell_platform::Result<Surface> Surface::create(std::uint32_t width, std::uint32_t height,
                                                 std::optional<BenchFault> bench) {
    namespace log = orvell_platform_linux::log;
    if (bench == BenchFault::Memfd) {
        log::say(std::string("velmar-ui: display: ") + kFaultVar +
                 "=memfd: refusing the panel surface on purpose, before the timing controller is opened and before "
                 "the governor is held");
        return fail(ErrorKind::PermissionDenied, "the bench asked for memfd_create to fail");
    }
    orvell_platform::UniqueFd fd(::memfd_create(kSurfaceName, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return fail_errno(errno);
    const std::size_t len = std::size_t{width} * height * 2;
    // Has to come before the seals, because F_SEAL_GROW would refuse this very call. An 800x600
    // panel takes 800 * 600 * 2 = 960000 bytes.
    if (::ftruncate(fd.get(), static_cast<off_t>(len)) != 0) return fail_errno(errno);
    bool sealed = false;
    if (bench == BenchFault::Seals) {
        log::say(std::string("velmar-ui: display: ") + kFaultVar +
                 "=seals: not sealing the panel surface on purpose, so the boot order's refusal can be read on this "
                 "board's own kernel");
    } else if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW) != 0) {
        log::say("velmar-ui: display: the panel surface would not seal (" + orvell_platform::os_error_text(errno) +
                 "); the length can still be moved under the generator on this kernel");
    } else {
        sealed = true;
    }
    // mmap refuses a length of zero, so an empty surface keeps a null map. MAP_FAILED is not null,
    // which lets the one test below serve both cases.
    void* map = len ? ::mmap(nullptr, len, PROT_READ | PROT_WRITE, kMapWhole, fd.get(), 0) : nullptr;
    if (map == MAP_FAILED) return fail_errno(errno);
    Surface s;
    s.fd_ = std::move(fd);
    s.map_ = static_cast<std::uint8_t*>(map);
    s.len_ = len;
    s.width_ = width;
    s.height_ = height;
    s.sealed_ = sealed;
    return s;
}

// The client's counterpart to create: takes ownership of a received descriptor and maps it. The
// descriptor is closed on failure, since fd is held by value.
orvell_platform::Result<Surface> Surface::adopt(orvell_platform::UniqueFd fd, std::uint32_t width,
                                                std::uint32_t height) {
    const std::uint64_t expected = std::uint64_t{width} * height * 2;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail_errno(errno);
    // The size must match exactly before mapping. Touching pages beyond the end of a shorter file
    // raises SIGBUS, which would end the client in the middle of drawing and not here with a
    // message.
    if (static_cast<std::uint64_t>(st.st_size) != expected) {
        return fail(ErrorKind::InvalidData, "the panel surface is " + std::to_string(st.st_size) +
                                                " bytes and this client was told " + std::to_string(width) + "x" +
                                                std::to_string(height) + ", which is " + std::to_string(expected) +
                                                "; refusing to map it");
    }
    void* map =
        expected ? ::mmap(nullptr, static_cast<std::size_t>(expected), PROT_READ | PROT_WRITE, kMapWhole, fd.get(), 0)
                 : nullptr;
    if (map == MAP_FAILED) return fail_errno(errno);
    Surface s;
    const int seals = ::fcntl(fd.get(), F_GET_SEALS);
    // A descriptor that does not support seals gives -1, whose bits are all set, so the sign is
    // tested first or it would pass as sealed. The shrink seal is the one that keeps mapped pages
    // from vanishing.
    s.sealed_ = seals >= 0 && (seals & F_SEAL_SHRINK) != 0;
    s.fd_ = std::move(fd);
    s.map_ = static_cast<std::uint8_t*>(map);
    s.len_ = static_cast<std::size_t>(expected);
    s.width_ = width;
    s.height_ = height;
    return s;
}

}  // namespace velmar_ui::display
