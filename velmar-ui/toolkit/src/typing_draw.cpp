/*
 * Renders the host's pending frame and gives paint_delta the pixels from before and after it to
 * compare.
 */
#include "velmar_ui/toolkit/typing_draw.h"

#include <span>
#include <vector>

#include "velmar_ui/panel/typing.h"

namespace velmar_ui::typing {

std::optional<std::uint32_t> draw(toolkit::Host& host, fb::Framebuffer& framebuffer, fb::UpdateSpec request,
                                  const twotone::Zones& zones, bool invert) {
    const frame::FrameView& view = host.frame();
    if (!view.pixels || view.stride <= 0 || view.height <= 0) return std::nullopt;
    // A host with nothing to render gives the same nullopt as a failed render.
    if (!host.needs_render()) return std::nullopt;
    const std::span<const std::uint16_t> frame(
        view.pixels, static_cast<std::size_t>(view.stride) * static_cast<std::size_t>(view.height));
    // A copy, since render() draws over the pixels that frame views and both states are needed.
    const std::vector<std::uint16_t> before(frame.begin(), frame.end());
    if (auto rendered = host.render(); !rendered) return std::nullopt;
    return paint_delta(framebuffer, frame, before, static_cast<std::size_t>(view.stride), request, zones, invert);
}

}  // namespace velmar_ui::typing
