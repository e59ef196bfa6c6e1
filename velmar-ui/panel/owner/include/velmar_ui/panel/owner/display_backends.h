// The session's panel back ends: where no display owner exists yet on a
// panel without EPDC, the session becomes it, driving the reMarkable 2 panel
// with the software timing controller or through the vendor panel bridge,
// and the Paper Pure panel always through the bridge.
//
// This is what the session's build adds to the framebuffer: the back-end
// choice behind Framebuffer::open_for, the session's own frames reaching the
// back end (Paint::finish, Framebuffer::wait_for_update, quiesce), the dry
// run and the fault bench. Every other program is built without it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "orvell_panels/paper_pure.h"
#include "orvell_panels/swtcon.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_server.h"
#include "velmar_ui/panel/display_sink.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb {

// ORVELL_DISPLAY_DRY_RUN is exactly "1": the session leaves the panel, the
// governor and /dev/fb0 alone and records its updates.
bool dry_run();

// Where the back ends put things and what they reach the board through; the
// device's own places by default.
struct OwnerPlaces {
    std::filesystem::path socket = display::kSessionSocket;
    display::Server::Options server;
    // The fault bench for the surface and the session's own drives.
    std::optional<display::BenchFault> bench = display::bench_fault();
    std::filesystem::path root = "/";
    orvell_platform_linux::swtcon::PanelSeams swtcon = orvell_platform_linux::swtcon::PanelSeams::system();
    orvell_platform_linux::paper_pure::Limits bridge;
};

// The framebuffer of the session together with the back end it drives.
struct SessionPanel {
    Framebuffer framebuffer;
    // At most one of the two; neither on a dry run.
    std::shared_ptr<orvell_platform_linux::swtcon::SwtconPanel> swtcon;
    std::shared_ptr<orvell_platform_linux::paper_pure::PaperPureBridge> bridge;
};

// The back-end choice for a profile whose panel takes no EPDC calls.
orvell_platform::Result<SessionPanel> open_session_panel(const orvell_platform::DeviceProfile& profile,
                                                         const OwnerPlaces& places = {});
// After the device woke: the bridge is started again, or the timing
// controller resumed without the initialisation waveform.
orvell_platform::Status resume_session_panel(SessionPanel& panel);

// The PanelSink of each back end, for the display owner; keep_alive (the
// shared surface the back end reads) lives as long as the sink.
std::shared_ptr<display::PanelSink> sink_for(std::shared_ptr<orvell_platform_linux::swtcon::SwtconPanel> panel,
                                             std::shared_ptr<void> keep_alive = {});
std::shared_ptr<display::PanelSink> sink_for(std::shared_ptr<orvell_platform_linux::paper_pure::PaperPureBridge> bridge,
                                             std::shared_ptr<void> keep_alive = {});

// Makes Framebuffer::open_for choose among these back ends (with the given
// places) in this process.
void install_owner_backends(OwnerPlaces places = {});

}  // namespace velmar_ui::fb
