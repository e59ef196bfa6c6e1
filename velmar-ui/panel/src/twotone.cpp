/*
 * Decides which quantisation each part of a rectangle gets. The caller collects zones with add,
 * then split cuts a rectangle along the zone edges and gives the pieces inside a zone the chosen
 * mode and the rest Off. The mode can come from the environment through shipped.
 */
#include "velmar_ui/panel/twotone.h"

#include <algorithm>
#include "orvell_platform/env.h"

namespace velmar_ui::twotone {

std::string_view name(Quantise q) noexcept {
    switch (q) {
        case Quantise::Off:
            return "Off";
        case Quantise::Threshold:
            return "Threshold";
        case Quantise::Ordered:
            return "Ordered";
    }
    return "Off";
}

// Only these two exact lower-case words are matched; everything else gives Threshold.
Quantise shipped() {
    auto v = orvell_platform::env::text("VELMAR_DITHER");
    if (v == "off") return Quantise::Off;
    if (v == "ordered") return Quantise::Ordered;
    return Quantise::Threshold;
}

void Zones::add(fb::Rect r) {
    if (r.w == 0 || r.h == 0) return;
    rects_.push_back(r);
}

std::vector<Part> Zones::split(fb::Rect r) const {
    std::vector<Part> out;
    if (r.w == 0 || r.h == 0) return out;
    if (rects_.empty() || choice_ == Quantise::Off) {
        out.push_back({r, Quantise::Off});
        return out;
    }
    // 64-bit edges: a zone near the top of the 32-bit range must not wrap.
    const std::uint64_t x0 = r.x, x1 = std::uint64_t{r.x} + r.w;
    const std::uint64_t y0 = r.y, y1 = std::uint64_t{r.y} + r.h;
    // Edges strictly inside r cut it into a grid. For r 0,0 10x10 and a zone 2,3 4x5, xs is 0, 2,
    // 6, 10 and ys is 0, 3, 8, 10; after merging, five parts remain, one above, three across and
    // one below.
    std::vector<std::uint64_t> xs{x0, x1}, ys{y0, y1};
    for (const fb::Rect& z : rects_) {
        for (std::uint64_t e : {std::uint64_t{z.x}, std::uint64_t{z.x} + z.w})
            if (e > x0 && e < x1) xs.push_back(e);
        for (std::uint64_t e : {std::uint64_t{z.y}, std::uint64_t{z.y} + z.h})
            if (e > y0 && e < y1) ys.push_back(e);
    }
    for (auto* v : {&xs, &ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    auto inside = [&](std::uint64_t cx, std::uint64_t cy) {
        for (const fb::Rect& z : rects_) {
            if (z.x <= cx && cx < std::uint64_t{z.x} + z.w && z.y <= cy && cy < std::uint64_t{z.y} + z.h) return true;
        }
        return false;
    };
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
        const auto top = static_cast<std::uint32_t>(ys[j]);
        const auto height = static_cast<std::uint32_t>(ys[j + 1] - ys[j]);
        bool band_started = false;
        for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
            const auto left = static_cast<std::uint32_t>(xs[i]);
            const auto width = static_cast<std::uint32_t>(xs[i + 1] - xs[i]);
            // No zone edge crosses a grid cell, so its top left corner answers for the whole cell.
            const Quantise q = inside(left, top) ? choice_ : Quantise::Off;
            // On the first cell of the first band out is still empty, so back() must wait until
            // this band has a part.
            if (band_started) {
                Part& prev = out.back();
                if (prev.quantise == q && std::uint64_t{prev.rect.x} + prev.rect.w == left) {
                    prev.rect.w += width;
                    continue;
                }
            }
            out.push_back({{left, top, width, height}, q});
            band_started = true;
        }
    }
    return out;
}

}  // namespace velmar_ui::twotone
