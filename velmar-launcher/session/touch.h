// The session and the touch controller: the input opened again at named
// moments, one descriptor held on the reMarkable 2's touch node for the
// whole session (its controller powers down when nobody holds it, and a tap
// that lands while it wakes is lost), and the boot capture of the first
// moments' raw touches by touch-trace, for later diagnosis.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "orvell_platform_linux/input.h"

namespace velmar_launcher::slate_session {

// The moments the input is opened at.
inline constexpr std::string_view kBeforeUi = "before the UI is built";
inline constexpr std::string_view kAfterShowAndGate = "after ui.show() and the PIN gate";

inline constexpr const char* kCaptureFile = "/run/orvell-startup/touch-boot.txt";

// A fresh input over every node under /dev/input, the power key included,
// and the line that says when the touch node was opened. With the input it
// is to replace, still open, the nodes that input holds and the kernel still
// serves are not asked again what they are.
orvell_platform::Result<orvell_platform_linux::input::Input> reopen_touch(
    std::string_view moment, const orvell_platform_linux::input::Input* replacing = nullptr);

// The touch node held open; the descriptor is never read.
struct HeldNode {
    std::string path;
    orvell_platform::UniqueFd fd;
};
std::optional<HeldNode> hold_touch_node();

// The boot capture: touch-trace runs on by itself; the session asks now and
// then whether it ended and never waits for it.
struct BootCapture {
    pid_t pid = -1;
    std::string node;
    bool reap_failure_said = false;
};

// Starts root's "bin/touch-trace" on the touch node, writing `output`; none
// (with the line that says why) when the tool, the node or the start fails.
std::optional<BootCapture> start_touch_capture(const std::filesystem::path& root,
                                               const std::filesystem::path& output = kCaptureFile);

// Whether the capture has ended, without waiting: true once it was reaped
// (it is then forgotten), false while it runs or when the question failed
// (said once; the capture is kept and asked again).
bool capture_ended(BootCapture& capture);

// Ends a running capture before the PIN gate takes input, so the digits
// typed there are never recorded, and waits for it to go.
void end_capture_for_gate(BootCapture& capture, const std::filesystem::path& output = kCaptureFile);

}  // namespace velmar_launcher::slate_session
