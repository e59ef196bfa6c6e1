// The slider's picture card: the page under the slider's thumb rendered
// into a borrowed grey buffer, scaled onto the card and handed to the
// window, without turning the book.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "crengine/document.h"
#include "orvell_platform/error.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

// The card's size on a window of that size (three fifths of each side, as
// the window places it).
struct CardSize {
    std::uint32_t width = 0, height = 0;
    static CardSize of(std::uint32_t window_width, std::uint32_t window_height);
};

// The grey page the slider's card is drawn from, kept in grey: a whole page
// of page_width x page_height (the engine renders the page whole and the
// card scales it down), made when the first card is shown, not at start.
std::span<std::uint8_t> card_page(std::vector<std::uint8_t>& grey, std::uint32_t page_width, std::uint32_t page_height);

// Each grey byte to the nearest of the panel's 16 levels: 17 x ((v + 8) / 17).
std::uint8_t card_level(std::uint8_t v) noexcept;

// Draws the slider's page onto the card (nothing when it is already shown;
// the card is cleared without a slider page). The engine is back on the
// reader's page afterwards whatever happened, unless going back failed,
// which is the error returned. grey holds page_width x page_height bytes.
orvell_platform::Status show_card(crengine::document::Document& doc, std::span<std::uint8_t> grey, CardSize card,
                                  const readerui::ReaderWindow& window, view::View& view, std::uint32_t page_width,
                                  std::uint32_t page_height);

// Moves the slider's preview by step pages (kept within the book) and shows
// its card; a card failure is logged. Whether anything changed.
bool step_scrub(crengine::document::Document& doc, std::span<std::uint8_t> grey, CardSize card,
                const readerui::ReaderWindow& window, view::View& view, std::int32_t step, std::uint32_t page_width,
                std::uint32_t page_height);

}  // namespace velmar_reader::app
