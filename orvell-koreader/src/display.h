// How the bridge opens the panel: through the session's display owner on
// the reMarkable 2 and the Paper Pure, through the framebuffer device on the
// reMarkable 1.
//
// This library carries neither the software timing controller nor the
// Paper Pure back end, so a board without EPDC can only be drawn on through
// the display owner that ORVELL_DISPLAY_SOCKET names; without one the
// opening says which feature this build lacks.
#pragma once

#include <filesystem>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "velmar_ui/panel/fb.h"

namespace orvell_koreader {

inline constexpr const char* kDevice = "/dev/fb0";

// Opens the panel of the device with this profile (nullptr for none). The
// picture is turned as VELMAR_FB_ROTATE says in both forms, by default not
// at all on the natively portrait reMarkables.
orvell_platform::Result<velmar_ui::fb::Framebuffer> open_display(const orvell_platform::DeviceProfile* profile);

// Where the device form gets the framebuffer device and its screen
// information: velmar_ui::fb::screeninfo, unless a test hands in a device
// of its own (a plain file with made-up screen information). Process-wide;
// nullptr puts the real one back.
using ScreenInfoSource = orvell_platform::Result<velmar_ui::fb::ScreenInfo> (*)(const std::filesystem::path& device);
void set_screeninfo_source(ScreenInfoSource source);

}  // namespace orvell_koreader
