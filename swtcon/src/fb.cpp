/*
 * Builds the words of a frame and drives the framebuffer device that scans them out. Opening reads
 * the device's current settings, commits a geometry with several frames stacked in the virtual
 * height, maps them all and fills every slot with the pattern for v = 0. From then on, showing a
 * slot means moving yoffset to a multiple of kLinesPerFrame, through pan or unblank, which share
 * one settings struct under a mutex. The ioctls and the mapping go through an FbKernel, so another
 * implementation can take their place.
 */
#include "swtcon/fb.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvell_platform/error.h"

namespace swtcon {
namespace {

class SystemKernel final : public FbKernel {
public:
    int ioctl(int fd, unsigned long request, void* arg) override { return ::ioctl(fd, request, arg); }
    void* map(std::size_t length, int fd) override {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    void unmap(void* address, std::size_t length) override { ::munmap(address, length); }
};

constexpr std::uint32_t kPixclock = 28800;

}  // namespace

Line frame_line(std::uint32_t line, std::uint16_t v) {
    Line out;
    if (line == 0) {
        for (std::uint32_t w = 0; w < kWordsPerLine; ++w) {
            std::uint32_t word = 0x00430000;
            if (w >= 20 && w <= 142) word += 0x00040000;
            if (w >= 40 && w <= 102) word -= 0x00020000;
            out[w] = word;
        }
        return out;
    }
    for (std::uint32_t w = 0; w < kWordsPerLine; ++w) {
        std::uint32_t word = 0x00410000;
        if (w >= 8 && w <= 18) word += 0x00200000;
        if (w >= 55 && w <= 254) word += 0x00020000;
        if (line >= 3 && w >= kFirstDataWord) word += 0x00100000 + v;
        out[w] = word;
    }
    return out;
}

void fill_frame(std::uint32_t* frame, std::uint16_t v) {
    for (std::uint32_t line = 0; line < 4; ++line) {
        const Line l = frame_line(line, v);
        std::memcpy(frame + std::size_t(line) * kWordsPerLine, l.data(), sizeof l);
    }
    // Every data line is the same, so line 3 is copied down the frame.
    const std::uint32_t* data_line = frame + 3 * kWordsPerLine;
    for (std::uint32_t line = 4; line < kLinesPerFrame; ++line)
        std::memcpy(frame + std::size_t(line) * kWordsPerLine, data_line, sizeof(Line));
}

Line row_template() { return frame_line(3, 0); }

orvell_platform::Error ioctl_error(const char* name, int code) {
    return orvell_platform::Error::from_errno(code, fmt::format("fb ioctl {}", name));
}

std::shared_ptr<FbKernel> FbKernel::system() {
    static const auto kernel = std::make_shared<SystemKernel>();
    return kernel;
}

orvell_platform::Result<std::shared_ptr<Fb>> Fb::open(const std::filesystem::path& device, std::uint32_t extra,
                                                      std::shared_ptr<FbKernel> kernel) {
    const std::string& native = device.native();
    if (native.find('\0') != std::string::npos)
        return orvell_platform::fail(orvell_platform::Error{
            orvell_platform::ErrorKind::InvalidInput, "fb open: file name contained an unexpected NUL byte", EINVAL});
    const int fd = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return orvell_platform::fail_errno(e, "fb open");
    }
    // Every failure after the open closes the descriptor here. The error is built as the argument,
    // so errno is read before close can change it.
    auto fail = [fd](orvell_platform::Error err) {
        ::close(fd);
        return std::unexpected(std::move(err));
    };

    fb_fix_screeninfo fix;
    std::memset(&fix, 0, sizeof fix);
    if (kernel->ioctl(fd, FBIOGET_FSCREENINFO, &fix) != 0) return fail(ioctl_error("FBIOGET_FSCREENINFO", errno));

    fb_var_screeninfo var;
    std::memset(&var, 0, sizeof var);
    if (kernel->ioctl(fd, FBIOGET_VSCREENINFO, &var) != 0) return fail(ioctl_error("FBIOGET_VSCREENINFO", errno));

    const std::uint32_t slots = extra + 1;
    var.xres = kWordsPerLine;
    var.yres = kLinesPerFrame;
    var.xres_virtual = kWordsPerLine;
    var.yres_virtual = slots * kLinesPerFrame;
    var.xoffset = 0;
    var.yoffset = kNeutralSlot * kLinesPerFrame;
    var.bits_per_pixel = 32;
    var.pixclock = kPixclock;
    var.left_margin = 1;
    var.right_margin = 1;
    var.upper_margin = 1;
    var.lower_margin = 143;
    var.hsync_len = 1;
    var.vsync_len = 1;
    if (kernel->ioctl(fd, FBIOPUT_VSCREENINFO, &var) != 0) return fail(ioctl_error("FBIOPUT_VSCREENINFO", errno));

    // The driver may adjust the request and writes what it took back into var, so a successful
    // ioctl alone does not prove the geometry that the slot arithmetic relies on.
    if (var.xres != kWordsPerLine || var.yres != kLinesPerFrame || var.yres_virtual != slots * kLinesPerFrame ||
        var.bits_per_pixel != 32)
        return fail(orvell_platform::Error{
            orvell_platform::ErrorKind::Unsupported,
            fmt::format("fb geometry: committed {}x{} virtual {}x{} at {} bpp, wanted {}x{} virtual "
                        "{}x{} at 32 bpp",
                        var.xres, var.yres, var.xres_virtual, var.yres_virtual, var.bits_per_pixel, kWordsPerLine,
                        kLinesPerFrame, kWordsPerLine, slots * kLinesPerFrame)});

    const std::size_t length = std::size_t(slots) * kFrameBytes;
    void* map = kernel->map(length, fd);
    if (map == MAP_FAILED) {
        const int e = errno;
        return fail(orvell_platform::Error::from_errno(e, "fb mmap"));
    }
    // From here the Fb owns the descriptor and the mapping, and its destructor releases both.
    std::shared_ptr<Fb> fb(new Fb(std::move(kernel), fd, map, length, var, extra));
    for (std::uint32_t n = 0; n < slots; ++n) fill_frame(fb->slot(n), 0);
    return fb;
}

Fb::~Fb() {
    kernel_->unmap(map_, length_);
    ::close(fd_);
}

std::uint32_t* Fb::slot(std::uint32_t n) {
    // A larger number would give a pointer outside the mapping.
    if (n >= slot_count()) {
        std::fprintf(stderr, "slot %u out of range\n", n);
        std::abort();
    }
    return static_cast<std::uint32_t*>(map_) + std::size_t(n) * kFrameWords;
}

orvell_platform::Status Fb::pan(std::uint32_t n) {
    // The ioctl is given the shared settings struct, so yoffset must not change between the store
    // and the call.
    std::lock_guard lock(var_mutex_);
    var_.yoffset = n * kLinesPerFrame;
    if (kernel_->ioctl(fd_, FBIOPAN_DISPLAY, &var_) != 0) return std::unexpected(ioctl_error("FBIOPAN_DISPLAY", errno));
    return {};
}

orvell_platform::Status Fb::blank() {
    // FBIOBLANK takes its argument by value, so the constant is cast to a pointer and not pointed
    // to.
    if (kernel_->ioctl(fd_, FBIOBLANK, reinterpret_cast<void*>(std::uintptr_t{FB_BLANK_POWERDOWN})) != 0)
        return std::unexpected(ioctl_error("FBIOBLANK(4)", errno));
    return {};
}

// Sets the offset first, so that the panel comes up scanning slot n, then tries the power-up as
// many as five times without a pause. Only the errno of the last attempt is reported.
orvell_platform::Status Fb::unblank(std::uint32_t n) {
    std::lock_guard lock(var_mutex_);
    var_.yoffset = n * kLinesPerFrame;
    if (kernel_->ioctl(fd_, FBIOPUT_VSCREENINFO, &var_) != 0)
        return std::unexpected(ioctl_error("FBIOPUT_VSCREENINFO (unblank pan)", errno));
    int last = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (kernel_->ioctl(fd_, FBIOBLANK, reinterpret_cast<void*>(std::uintptr_t{FB_BLANK_UNBLANK})) == 0) return {};
        last = errno;
    }
    return std::unexpected(ioctl_error("FBIOBLANK(0)", last));
}

}  // namespace swtcon
