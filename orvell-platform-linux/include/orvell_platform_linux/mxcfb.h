// The two update calls of the i.MX electrophoretic display controller
// (EPDC) on the framebuffer device: send an update of a rectangle with a
// waveform, and wait until the update with a marker is on the glass.
//
// The Kobo's and the reMarkable 1's kernels use different record layouts
// and call numbers; panels without EPDC (reMarkable 2, Paper Pure) refuse
// both calls before anything reaches the kernel. The framebuffer writer is
// the only caller.
//
// Every call reaches the kernel through one seam (IoctlRecorder below): in
// production it is ioctl(2); a test installs a recorder and gets the
// requests byte for byte instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"

namespace orvell_platform_linux::mxcfb {

using orvell_platform::Status;

struct MxcfbRect {
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct MxcfbAltBufferData {
    std::uint32_t phys_addr = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    MxcfbRect alt_update_region;
};

inline constexpr std::uint32_t UPDATE_MODE_PARTIAL = 0;
inline constexpr std::uint32_t UPDATE_MODE_FULL = 1;
inline constexpr std::uint32_t TEMP_USE_AMBIENT = 0x1000;

// The Kobo kernel's update record: 64 bytes, all fields 32-bit, in the
// machine's (little-endian) order.
struct MxcfbUpdateData {
    MxcfbRect update_region;
    std::uint32_t waveform_mode = 0;
    std::uint32_t update_mode = 0;
    std::uint32_t update_marker = 0;
    std::uint32_t temp = TEMP_USE_AMBIENT;
    std::uint32_t flags = 0;
    MxcfbAltBufferData alt_buffer_data;

    MxcfbUpdateData() = default;
    // The record with temp TEMP_USE_AMBIENT, flags 0 and no alternate buffer.
    MxcfbUpdateData(MxcfbRect region, std::uint32_t waveform, std::uint32_t mode, std::uint32_t marker)
        : update_region(region), waveform_mode(waveform), update_mode(mode), update_marker(marker) {}
};
static_assert(sizeof(MxcfbUpdateData) == 64);

// The reMarkable 1 kernel's record: the same first 36 bytes, then
// dither_mode and quant_bit, then the alternate buffer.
struct MxcfbUpdateDataRm1 {
    MxcfbRect update_region;
    std::uint32_t waveform_mode = 0;
    std::uint32_t update_mode = 0;
    std::uint32_t update_marker = 0;
    std::uint32_t temp = TEMP_USE_AMBIENT;
    std::uint32_t flags = 0;
    std::uint32_t dither_mode = 0;
    std::uint32_t quant_bit = 0;
    MxcfbAltBufferData alt_buffer_data;
};
static_assert(sizeof(MxcfbUpdateDataRm1) == 72);

struct MxcfbUpdateMarkerData {
    std::uint32_t update_marker = 0;
    std::uint32_t collision_test = 0;
};
static_assert(sizeof(MxcfbUpdateMarkerData) == 8);

// Call numbers (the same on every build: the records have fixed sizes).
inline constexpr unsigned long MXCFB_SEND_UPDATE_KOBO = 0x4040462EUL;
inline constexpr unsigned long MXCFB_WAIT_FOR_UPDATE_COMPLETE_KOBO = 0x4004462FUL;
inline constexpr unsigned long MXCFB_SEND_UPDATE_RM1 = 0x4048462EUL;
inline constexpr unsigned long MXCFB_WAIT_FOR_UPDATE_COMPLETE_RM1 = 0xC008462FUL;

// The reMarkable 1 kernel numbers two waveforms differently.
std::uint32_t rm1_waveform(std::uint32_t waveform) noexcept;

// Send the update on this device's profile. Without a profile: the
// unsupported-device error; on a panel without EPDC: the refusal, and no
// call is made. A failing call returns the kernel's error; nothing is
// retried here.
Status send_update(int fb_fd, const MxcfbUpdateData& record);
// Wait until the update with the marker is on the glass (blocks as long as
// the kernel takes).
Status wait_for_update_complete(int fb_fd, std::uint32_t marker);

// The same on a given profile (nullptr for none).
Status send_update_on(const orvell_platform::DeviceProfile* profile, int fb_fd, const MxcfbUpdateData& record);
Status wait_for_update_complete_on(const orvell_platform::DeviceProfile* profile, int fb_fd, std::uint32_t marker);

// Whether the framebuffer must take the panel over explicitly before its
// first update (the Kobo).
bool needs_explicit_takeover();
bool needs_explicit_takeover_on(const orvell_platform::DeviceProfile* profile);

// One request as it would have reached the kernel.
struct IoctlCall {
    int fd = -1;
    unsigned long request = 0;
    std::vector<std::uint8_t> bytes;  // the argument record, byte for byte
};

// The test side of the seam. While one is alive, EPDC calls of the whole
// process are recorded here instead of reaching the kernel, and answer
// success (or fail with fail_with, an errno value, when it is not 0).
class IoctlRecorder {
public:
    IoctlRecorder();
    ~IoctlRecorder();
    IoctlRecorder(const IoctlRecorder&) = delete;
    IoctlRecorder& operator=(const IoctlRecorder&) = delete;

    std::vector<IoctlCall> calls() const;
    // How many calls of one request came, without copying them.
    std::size_t count(unsigned long request) const;
    void set_fail_with(int errno_value);

    // Used by the seam.
    int record(int fd, unsigned long request, const void* arg, std::size_t size);

private:
    mutable std::mutex mutex_;
    std::vector<IoctlCall> calls_;
    std::map<unsigned long, std::size_t> counts_;
    int fail_with_ = 0;
};

}  // namespace orvell_platform_linux::mxcfb
