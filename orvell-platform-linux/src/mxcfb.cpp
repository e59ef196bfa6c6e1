/*
 * Sends e-paper refresh and wait requests to a framebuffer descriptor in the layout that the
 * device's panel takes. The profile is checked first, so an unsupported device or a panel with no
 * EPDC gets an error and no ioctl is made. Kobo panels take the caller's record as it is; other
 * EPDC panels take a record rebuilt field by field with its waveform number translated. Both paths
 * leave through one function, where a registered recorder can take the kernel's place, log the
 * bytes and answer with a chosen errno.
 */
#include "orvell_platform_linux/mxcfb.h"

#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace orvell_platform_linux::mxcfb {
namespace {

using orvell_platform::DeviceProfile;
using orvell_platform::ErrorKind;
using orvell_platform::PanelKind;

constexpr const char* kNoEpdc =
    "this board has no mxcfb ioctl: its panel is driven by the software TCON "
    "(orvell-platform-linux::swtcon), and nothing may send an ioctl to its fb0";

std::atomic<IoctlRecorder*> g_recorder{nullptr};

// The seam: the one place an EPDC request leaves this process.
int epdc_ioctl(int fd, unsigned long request, void* arg, std::size_t size) {
    // With a recorder registered, the descriptor is never touched. The size is for the recorder
    // alone, because the real ioctl takes no length.
    if (IoctlRecorder* r = g_recorder.load(std::memory_order_acquire)) return r->record(fd, request, arg, size);
    return ::ioctl(fd, request, arg);
}

Status call(int fd, unsigned long request, void* arg, std::size_t size) {
    // errno is read before anything else can overwrite it; the recorder sets it too, so both
    // routes report failure alike.
    if (epdc_ioctl(fd, request, arg, size) < 0) return orvell_platform::fail_errno(errno);
    return {};
}

// Steps shared by both calls: a profile, and a panel that has EPDC.
orvell_platform::Result<PanelKind> epdc_kind(const DeviceProfile* profile) {
    auto p = orvell_platform::require_supported(profile);
    if (!p) return std::unexpected(p.error());
    if (!orvell_platform::has_epdc((*p)->panel_kind)) {
        return orvell_platform::fail(ErrorKind::Unsupported, kNoEpdc);
    }
    return (*p)->panel_kind;
}

}  // namespace

// Only two numbers change: 10 becomes 0x101 (257) and 9 becomes 2. A 3 stays 3. Kobo records skip
// this step.
std::uint32_t rm1_waveform(std::uint32_t waveform) noexcept {
    if (waveform == 10) return 0x101;
    if (waveform == 9) return 2;
    return waveform;
}

Status send_update_on(const DeviceProfile* profile, int fb_fd, const MxcfbUpdateData& record) {
    auto kind = epdc_kind(profile);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == PanelKind::KoboEpdc) {
        // The request takes a non-const pointer, so it gets a copy and the caller's record stays
        // untouched.
        MxcfbUpdateData copy = record;
        return call(fb_fd, MXCFB_SEND_UPDATE_KOBO, &copy, sizeof copy);
    }
    // Every EPDC kind but KoboEpdc lands here, so a new kind with another layout needs its own
    // branch above.
    MxcfbUpdateDataRm1 rm1;
    rm1.update_region = record.update_region;
    rm1.waveform_mode = rm1_waveform(record.waveform_mode);
    rm1.update_mode = record.update_mode;
    rm1.update_marker = record.update_marker;
    rm1.temp = record.temp;
    rm1.flags = record.flags;
    rm1.alt_buffer_data = record.alt_buffer_data;
    return call(fb_fd, MXCFB_SEND_UPDATE_RM1, &rm1, sizeof rm1);
}

Status wait_for_update_complete_on(const DeviceProfile* profile, int fb_fd, std::uint32_t marker) {
    auto kind = epdc_kind(profile);
    if (!kind) return std::unexpected(kind.error());
    if (*kind == PanelKind::KoboEpdc) {
        std::uint32_t m = marker;
        return call(fb_fd, MXCFB_WAIT_FOR_UPDATE_COMPLETE_KOBO, &m, sizeof m);
    }
    // This layout wraps the marker in a struct, while Kobo's request takes the bare integer.
    // Anything written back into it is dropped.
    MxcfbUpdateMarkerData data{.update_marker = marker, .collision_test = 0};
    return call(fb_fd, MXCFB_WAIT_FOR_UPDATE_COMPLETE_RM1, &data, sizeof data);
}

Status send_update(int fb_fd, const MxcfbUpdateData& record) {
    return send_update_on(orvell_platform::current(), fb_fd, record);
}

Status wait_for_update_complete(int fb_fd, std::uint32_t marker) {
    return wait_for_update_complete_on(orvell_platform::current(), fb_fd, marker);
}

// A null profile gives false.
bool needs_explicit_takeover_on(const DeviceProfile* profile) {
    return profile && profile->panel_kind == PanelKind::KoboEpdc;
}

bool needs_explicit_takeover() { return needs_explicit_takeover_on(orvell_platform::current()); }

IoctlRecorder::IoctlRecorder() {
    IoctlRecorder* expected = nullptr;
    // One recorder at a time: a second would silently steal the first's calls.
    if (!g_recorder.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) std::abort();
}

// No thread may still be inside an ioctl call here, since it would go on using this object.
IoctlRecorder::~IoctlRecorder() { g_recorder.store(nullptr, std::memory_order_release); }

std::vector<IoctlCall> IoctlRecorder::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t IoctlRecorder::count(unsigned long request) const {
    std::lock_guard lock(mutex_);
    const auto at = counts_.find(request);
    return at == counts_.end() ? 0 : at->second;
}

void IoctlRecorder::set_fail_with(int errno_value) {
    std::lock_guard lock(mutex_);
    fail_with_ = errno_value;
}

// Copies the argument's bytes, since they usually sit on the caller's stack and are gone after the
// call. A call told to fail is still logged and counted.
int IoctlRecorder::record(int fd, unsigned long request, const void* arg, std::size_t size) {
    std::lock_guard lock(mutex_);
    IoctlCall c;
    c.fd = fd;
    c.request = request;
    ++counts_[request];
    c.bytes.resize(size);
    std::memcpy(c.bytes.data(), arg, size);
    calls_.push_back(std::move(c));
    if (fail_with_ != 0) {
        errno = fail_with_;
        return -1;
    }
    return 0;
}

}  // namespace orvell_platform_linux::mxcfb
