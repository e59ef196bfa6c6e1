// The Advanced text sheet and the page box's vertical layout, as the loop
// acts on their queued actions. The sheet works on a draft of the book's
// typography: while it (or its font list) is open the book is laid out with
// the draft, so the "After" pane shows the draft's page; Apply makes the
// draft the book's and the device's.
#pragma once

#include <cstdint>
#include <string>

#include "orvell_records/typography.h"

namespace velmar_reader::view {
class View;
}

namespace velmar_reader::app {

struct Reading;

void advanced_opened(Reading& r);
void advanced_closed(Reading& r);
void advanced_reverted(Reading& r);
void advanced_applied(Reading& r);
// `x` is the finger's window x on the control's track.
void advanced_dragged(Reading& r, const std::string& key, std::uint32_t x);
void advanced_nudged(Reading& r, const std::string& key, std::int32_t step);
void advanced_face_list_toggled(Reading& r);
void advanced_face_chosen(Reading& r, std::uint32_t index);
// 1 the compact page box, anything else the standard one.
void vertical_chosen(Reading& r, std::int32_t choice);

// Whether the Advanced sheet or its font list is open.
bool advanced_open(const view::View& v) noexcept;
// The book's typography a layout uses: the sheet's draft while it is open,
// else the applied one (each laid over the device's defaults).
const orvell_records::typography::Typography& typography_laid_out(const view::View& v) noexcept;
// Cuts the "After" pane out of the page just laid out, when the sheet is
// open; the retypeset calls it.
void cut_after_pane(Reading& r);

}  // namespace velmar_reader::app
