// One turn of the relayout measurement: the book laid out at another page
// shape as a panel turn lays it out (or the second layout brought to the
// front), the reading place kept, and the page drawn into a new surface.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "crengine/document.h"
#include "orvell_platform/error.h"
#include "page/surface.h"
#include "orvell_records/typography.h"

namespace velmar_reader::app {

struct TurnReport {
    std::uint32_t pages = 0;
    std::uint64_t layout_ms = 0;  // the new shape: page size and margins (or the swap) and the page count
    std::uint64_t all_ms = 0;     // the whole turn
    std::uint64_t render_ms = 0;  // the page drawn and brought to panel levels
    NodeStorageTraffic traffic{};
    RenderPhases phases{};
};

// With `swap` the second layout comes to the front instead of a relayout.
// The error is the sentence of the step that failed.
orvell_platform::Result<TurnReport> turn_to(crengine::document::Document& doc,
                                            const orvell_records::typography::Resolved& typography, bool header,
                                            bool footer, std::uint32_t width, std::uint32_t height, bool swap,
                                            page::Surface& surface);

}  // namespace velmar_reader::app
