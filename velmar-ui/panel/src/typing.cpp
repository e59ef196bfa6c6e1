/*
 * Sends a new frame to the framebuffer by painting just the runs of pixels that differ from the
 * frame before. Each changed row gives one span, and each span is split along the zones so that
 * every part is painted with its own quantisation. A request for the whole panel, or two frames
 * that cannot be compared, paints the full frame instead.
 */
#include "velmar_ui/panel/typing.h"

#include "orvell_platform_linux/log.h"

namespace velmar_ui::typing {

// A span runs from the first to the last differing pixel and takes in equal ones between: changes
// at 2 and 5 give x 2, width 4. An empty list means nothing changed, while nullopt means the two
// cannot be compared.
std::optional<std::vector<Span>> changed_rows(std::span<const std::uint16_t> frame,
                                              std::span<const std::uint16_t> before, std::size_t width) {
    if (width == 0 || frame.size() != before.size() || frame.size() % width != 0) return std::nullopt;
    std::vector<Span> spans;
    const std::size_t rows = frame.size() / width;
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint16_t* a = frame.data() + y * width;
        const std::uint16_t* b = before.data() + y * width;
        std::size_t x0 = 0;
        while (x0 < width && a[x0] == b[x0]) ++x0;
        if (x0 == width) continue;
        // The walk back needs no bound because pixel x0 is known to differ; without the check
        // above, an equal row would run below index 0.
        std::size_t x1 = width - 1;
        while (a[x1] == b[x1]) --x1;
        spans.push_back({static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y),
                         static_cast<std::uint32_t>(x1 - x0 + 1), 1});
    }
    return spans;
}

std::optional<std::uint32_t> paint_delta(fb::Framebuffer& framebuffer, std::span<const std::uint16_t> frame,
                                         std::span<const std::uint16_t> before, std::size_t width,
                                         fb::UpdateSpec request, const twotone::Zones& zones, bool invert) {
    std::optional<std::vector<Span>> spans;
    if (!whole_panel(request)) {
        spans = changed_rows(frame, before, width);
        if (!spans) {
            // The window changed size between two frames: nothing can be
            // compared, so the new frame goes out whole rather than not at all.
            orvell_platform_linux::log::say(
                orvell_platform_linux::log::prefix() + "typing: a frame of " + std::to_string(frame.size()) +
                " pixels in rows of " + std::to_string(width) + " cannot be compared with the " +
                std::to_string(before.size()) + " pixels before it; sending the whole frame");
            request.region = false;
        }
    }
    return framebuffer.paint(request, [&](fb::Paint& paint) {
        paint.invert = invert;
        // No spans here means a full frame, whereas an empty list draws nothing.
        if (!spans) {
            if (width > 0) paint.frame(frame.data(), frame.size(), width);
            return;
        }
        for (const Span& s : *spans) {
            for (const twotone::Part& part : zones.split(fb::Rect{s.x, s.y, s.width, s.height})) {
                if (part.rect.w == 0 || part.rect.h == 0) continue;
                paint.rect_quantised(frame.data(), frame.size(), width, part.rect.x, part.rect.y, part.rect.w,
                                     part.rect.h, part.quantise);
            }
        }
    });
}

}  // namespace velmar_ui::typing
