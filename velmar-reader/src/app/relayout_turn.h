// One turn of the relayout measurement: the book laid out at another page
// shape, as a panel turn lays it out, and its page drawn into a new surface.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "crengine/document.h"
#include "page/surface.h"
#include "velmar_ui/typography.h"

namespace velmar_reader::app {

struct TurnTimes {
    std::uint32_t pages = 0;
    std::uint64_t layout_ms = 0;  // page size, margins and the page count
    std::uint64_t render_ms = 0;  // the new page drawn and brought to panel levels
};

// Lays the open book out at width x height with the typography's margins,
// then renders the current page into `surface` (made anew at that size).
std::expected<TurnTimes, std::string> lay_out_at(crengine::document::Document& doc,
                                                 const velmar_ui::typography::Resolved& typography, bool header,
                                                 bool footer, std::uint32_t width, std::uint32_t height,
                                                 page::Surface& surface);

}  // namespace velmar_reader::app
