/*
 * Times one change of page shape on an open document. The reading position is taken first, the
 * storage and render counters are cleared, the new shape is set or swapped in, and then the
 * position is restored and the page drawn. The first step that fails ends the turn with nothing
 * undone, so the document may be left in the new shape.
 */
#include "modes/relayout_turn.h"

#include <chrono>

#include "book/start.h"
#include "say.h"

namespace velmar_reader::app {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

orvell_platform::Result<TurnReport> turn_to(crengine::document::Document& doc,
                                            const orvell_records::typography::Resolved& t, bool header, bool footer,
                                            std::uint32_t width, std::uint32_t height, bool swap,
                                            page::Surface& surface) {
    const auto start = std::chrono::steady_clock::now();
    // Taken before the shape changes: page counts differ between shapes, so a page number would
    // not lead back to the same text.
    auto at = doc.position();
    if (!at) return fail(ErrorKind::Other, "the engine lost the position: " + at.error().text());
    if (auto r = doc.storage_traffic(true); !r) {
        return fail(ErrorKind::Other, "the engine would not reset its storage counters: " + r.error().text());
    }
    if (auto r = doc.render_phases(true); !r) {
        return fail(ErrorKind::Other, "the engine would not reset its render counters: " + r.error().text());
    }
    const auto laid = std::chrono::steady_clock::now();
    // A swap uses width and height for the surface alone, so the caller must pass the shape of the
    // layout coming forward.
    if (swap) {
        if (auto r = doc.swap_aside(); !r) {
            return fail(ErrorKind::Other, "the other layout would not come to the front: " + r.error().text());
        }
    } else {
        if (auto r = doc.set_page_size(width, height); !r) {
            return fail(ErrorKind::Other, "the engine refused a " + std::to_string(width) + "x" +
                                              std::to_string(height) + " page: " + r.error().text());
        }
        const book::Margins m = book::margins_for(t.margin_offset, t.compact, width, height, header, footer);
        if (auto r = doc.set_margins(m.left, m.top, m.right, m.bottom); !r) {
            return fail(ErrorKind::Other, "the engine refused the margins: " + r.error().text());
        }
    }
    // Counted inside layout_ms, after both size and margins are in place; the move back to the
    // position falls in all_ms only.
    auto pages = doc.page_count();
    if (!pages) return fail(ErrorKind::Other, "the engine would not count the pages: " + pages.error().text());
    TurnReport report;
    report.pages = *pages;
    report.layout_ms = ms_since(laid);
    if (auto r = doc.go_to_position(*at); !r) {
        return fail(ErrorKind::Other, "the position did not survive the turn: " + r.error().text());
    }
    const auto drawn = std::chrono::steady_clock::now();
    surface = page::Surface(width, height);
    if (auto r = surface.render_timed(doc); !r) return std::unexpected(r.error());
    report.render_ms = ms_since(drawn);
    report.all_ms = ms_since(start);
    // Read after the clocks stop. Counters that cannot be read stay zero, and the turn still
    // succeeds.
    if (auto traffic = doc.storage_traffic(false)) report.traffic = *traffic;
    if (auto phases = doc.render_phases(false)) report.phases = *phases;
    return report;
}

}  // namespace velmar_reader::app
