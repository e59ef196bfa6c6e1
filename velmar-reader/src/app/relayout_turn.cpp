/*
 * Changes the open document to a new page shape and draws its current page, timing the two halves
 * separately. Page size comes first, then margins, then the page count, and only a complete layout
 * is rendered. The first failure ends the turn with its text.
 */
#include "app/relayout_turn.h"

#include <chrono>

#include "book/start.h"
#include "say.h"

namespace velmar_reader::app {

std::expected<TurnTimes, std::string> lay_out_at(crengine::document::Document& doc,
                                                 const velmar_ui::typography::Resolved& t, bool header, bool footer,
                                                 std::uint32_t width, std::uint32_t height, page::Surface& surface)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (auto r = doc.set_page_size(width, height); !r) {
        return std::unexpected("the engine refused a " + size + " page: " + r.error().text());
    }
    // Margins depend on the width and height, so they are worked out afresh for each shape.
    const book::Margins m = book::margins_for(t.margin_offset, t.compact, width, height, header, footer);
    if (auto r = doc.set_margins(m.left, m.top, m.right, m.bottom); !r) {
        return std::unexpected("the engine refused the margins: " + r.error().text());
    }
    auto pages = doc.page_count();
    if (!pages) return std::unexpected("the engine would not count the pages at " + size + ": " + pages.error().text());
    TurnTimes times;
    times.pages = *pages;
    times.layout_ms = ms_since(start);
    const auto drawn = std::chrono::steady_clock::now();
    // The caller's surface is replaced only once the layout has succeeded; an earlier error leaves
    // it as it was.
    surface = page::Surface(width, height);
    if (auto r = surface.render_timed(doc); !r) return std::unexpected(r.error());
    times.render_ms = ms_since(drawn);
    return times;
}

}  // namespace velmar_reader::app
