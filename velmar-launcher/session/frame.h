// The session's frames, shared by its loop and by the loops that keep the
// panel a while (a sleep, the PIN gate, a child's hand-over): the display
// owner served, a render with what follows it, and the hand-over page.
#pragma once

#include <filesystem>
#include <string_view>

#include <cstdint>
#include <optional>

#include "machinery/wake_alarm.h"
#include "orvell_platform/error.h"
#include "velmar_ui/panel/twotone.h"

namespace velmar_launcher::slate_session {

struct Session;

// The texts the loop ends with.
inline constexpr const char* kPanelFailedHome = "the panel failed while Home was in front";

// The panel parked on the way out; a failure is logged.
void quiesce(Session& session);

// A panel fault seen, then one pump of the display owner: the session's
// ending (the panel quiesced) when either failed. Loops of their own that
// keep the panel (the PIN gate) serve the owner with it too, so a client's
// frames and shots are answered there as well.
orvell_platform::Status serve_owner(Session& session);

// The window's fast-refresh areas (MainWindow::typing_areas) scaled to the
// panel's pixels, outward, within the picture.
velmar_ui::twotone::Zones typing_zones(const Session& session);

// Renders through the path the window asks for, and says the first frame's
// line.
orvell_platform::Status render_frame(Session& session);
// The frame rendered, each feature told the session is shown (the updates'
// package-ready marker), then the screen line when the page changed: the
// loop's and the PIN gate's draw.
orvell_platform::Status render_and_mark(Session& session);

// The device put to sleep under the sleep face (the loop's sleep, the PIN
// gate's, a child's). The face is drawn past the window, so after the wake
// the window's next frame is drawn whole, as a new page, over whatever the
// panel holds: a page drawn only where it differs from the window's last
// frame would leave the face around it.
orvell_platform::Result<machinery::Woke> sleep_under_face(Session& session, std::optional<std::uint32_t> seconds,
                                                          bool power_off_after);

// The hand-over page, drawn just before a book's reader takes the panel:
// "Opening" and the book's title ("book" without one), rendered at once; it
// stays on the glass until the reader's first frame replaces it.
orvell_platform::Status show_handover(Session& session, const std::filesystem::path& book, std::string_view title);

}  // namespace velmar_launcher::slate_session
