#include "display.h"

#include <atomic>

namespace orvell_koreader {
namespace {

namespace fb = velmar_ui::fb;
using orvell_platform::fail;

std::atomic<ScreenInfoSource> g_screeninfo{nullptr};

}  // namespace

void set_screeninfo_source(ScreenInfoSource source) { g_screeninfo.store(source); }

orvell_platform::Result<fb::Framebuffer> open_display(const orvell_platform::DeviceProfile* profile) {
    auto known = orvell_platform::require_supported(profile);
    if (!known) return fail(known.error());
    const orvell_platform::DeviceProfile& p = **known;
    if (orvell_platform::has_epdc(p.panel_kind)) {
        // The framebuffer's own steps (format checks, the shared mapping,
        // the rotation); the display owner is not asked even when one is
        // named, since this board's panel is ours to drive.
        const ScreenInfoSource source = g_screeninfo.load();
        auto info = source ? source(kDevice) : fb::screeninfo(kDevice);
        if (!info) return fail(info.error());
        return fb::Framebuffer::open_mapped(p, kDevice, std::move(*info));
    }
    auto display = fb::Framebuffer::open_for(p, kDevice);
    if (!display) return display;
    // The owner's surface is in the panel's own order; KOReader may still
    // want the picture turned (a reMarkable held sideways).
    display->set_rotation(fb::Rotation::from_env_for(p.native_portrait));
    return display;
}

}  // namespace orvell_koreader
