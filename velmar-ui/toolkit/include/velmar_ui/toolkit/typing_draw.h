// The fast typing path's drawing step over the toolkit host.
#pragma once

#include <cstdint>
#include <optional>

#include "velmar_ui/panel/fb.h"
#include "velmar_ui/panel/twotone.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_ui::typing {

// Renders the host's window into its attached frame and sends only what
// changed (typing::paint_delta). Returns at once, touching nothing, when the
// window has nothing new to draw or no frame is attached. The update's
// marker, or none.
std::optional<std::uint32_t> draw(toolkit::Host& host, fb::Framebuffer& framebuffer, fb::UpdateSpec request,
                                  const twotone::Zones& zones, bool invert);

}  // namespace velmar_ui::typing
