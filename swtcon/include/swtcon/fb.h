// The scan-out side of the timing controller: the drive-frame layout of the
// reMarkable 2 panel on the LCD controller, and the slots of the tall
// virtual framebuffer the controller pans through.
//
// The LCD controller's pixel lines are wired to the panel's source and gate
// drivers: every 32-bit word it scans carries eight 2-bit drive codes in its
// low half and the drivers' control signals in bits 16-22. One scanned frame
// applies one waveform phase to the whole panel. The runtime and the front
// end reach the hardware only through Scanout; Fb is its implementation on
// the Linux framebuffer device, whose calls go through FbKernel so that a
// test can stand in for the kernel.
#pragma once

#include <linux/fb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "orvell_platform/error.h"

namespace swtcon {

inline constexpr std::uint32_t kWordsPerLine = 260;
inline constexpr std::uint32_t kLinesPerFrame = 1408;
inline constexpr std::size_t kFrameWords = std::size_t(kWordsPerLine) * kLinesPerFrame;
inline constexpr std::size_t kFrameBytes = kFrameWords * 4;  // 1,464,320
inline constexpr std::uint32_t kNeutralSlot = 16;
inline constexpr std::uint32_t kRingSlots = 16;
inline constexpr std::uint32_t kPanelRows = 1404;
inline constexpr std::uint32_t kPanelCols = 1872;
// Data word of panel columns 0 to 7; column c is in word 26 + c / 8.
inline constexpr std::uint32_t kFirstDataWord = 26;

using Line = std::array<std::uint32_t, kWordsPerLine>;

// Line n (0, 1, 2, or a data line for 3 and above) of a frame filled with the
// 16-bit data value v.
Line frame_line(std::uint32_t line, std::uint16_t v);
// A whole frame filled with v; v = 0 is the blank (neutral) frame.
void fill_frame(std::uint32_t* frame, std::uint16_t v);
// A data line of zeros with its control bits (line 3 of the blank frame):
// every generated line starts from it.
Line row_template();

// The framebuffer's errors are orvell_platform errors: the failed system
// call's kind and number with "fb open: ", "fb ioctl {name}: " or "fb mmap: "
// before its text, or Unsupported "fb geometry: ..." when the kernel did not
// take the scan-out geometry.

// "fb ioctl {name}: {the system's text}" with the error number's kind.
orvell_platform::Error ioctl_error(const char* name, int code);

// The six operations through which the timing controller reaches the panel.
// Every operation may be called from any thread.
class Scanout {
public:
    virtual ~Scanout() = default;
    virtual std::size_t frame_bytes() const = 0;
    virtual std::uint32_t slot_count() const = 0;
    // First word of slot n; n past the last slot is a programming error.
    virtual std::uint32_t* slot(std::uint32_t n) = 0;
    // Show slot n from the next frame on; blocks until the frame boundary.
    virtual orvell_platform::Status pan(std::uint32_t n) = 0;
    // Power the panel path down (rails off).
    virtual orvell_platform::Status blank() = 0;
    // Set the display offset to slot n and power the panel path up.
    virtual orvell_platform::Status unblank(std::uint32_t n) = 0;
};

// The framebuffer device calls Fb makes. The system one is ioctl(2), mmap(2)
// and munmap(2); calls answer 0 or -1 with errno set, as the system's do.
class FbKernel {
public:
    virtual ~FbKernel() = default;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* map(std::size_t length, int fd) = 0;  // MAP_FAILED on failure
    virtual void unmap(void* address, std::size_t length) = 0;

    static std::shared_ptr<FbKernel> system();
};

class Fb final : public Scanout {
public:
    // Puts the LCD controller into the drive geometry with extra + 1 slots,
    // shows the neutral slot, maps the slots and blanks every one of them.
    static orvell_platform::Result<std::shared_ptr<Fb>> open(const std::filesystem::path& device,
                                                             std::uint32_t extra_slots,
                                                             std::shared_ptr<FbKernel> kernel = FbKernel::system());
    ~Fb() override;
    Fb(const Fb&) = delete;
    Fb& operator=(const Fb&) = delete;

    std::size_t frame_bytes() const override { return kFrameBytes; }
    std::uint32_t slot_count() const override { return extra_ + 1; }
    std::uint32_t* slot(std::uint32_t n) override;
    orvell_platform::Status pan(std::uint32_t n) override;
    orvell_platform::Status blank() override;
    orvell_platform::Status unblank(std::uint32_t n) override;

    int fd() const noexcept { return fd_; }

private:
    Fb(std::shared_ptr<FbKernel> kernel, int fd, void* map, std::size_t length, const fb_var_screeninfo& var,
       std::uint32_t extra)
        : kernel_(std::move(kernel)), fd_(fd), map_(map), length_(length), var_(var), extra_(extra) {}

    std::shared_ptr<FbKernel> kernel_;
    int fd_;
    void* map_;
    std::size_t length_;
    std::mutex var_mutex_;
    fb_var_screeninfo var_;
    std::uint32_t extra_;
};

}  // namespace swtcon
