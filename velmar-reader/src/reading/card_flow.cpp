/*
 * Previews another page by borrowing the reader's own document: the engine goes to the wanted
 * page, draws it grey and goes back before the window is given a picture. step_scrub chooses the
 * page and records it in view.slider_page, which show_card then reads. view.picture_card names the
 * page now on the card and is set only after the window has its image, so a failed card is tried
 * again. show_card does not size the buffer; it must already hold a whole page, as card_page makes
 * it.
 */
#include "reading/card_flow.h"

#include <algorithm>
#include <vector>

#include "book/page_count.h"
#include "dark/dark.h"
#include "reading/turns.h"
#include "say.h"
#include "view/pages.h"

namespace velmar_reader::app {

namespace {

using orvell_platform::Error;
using orvell_platform::fail;

std::string n(std::uint32_t v) { return std::to_string(v); }

}  // namespace

// Multiplying before dividing loses only the last fraction: a 1072 x 1448 window gives 643 x 868.
CardSize CardSize::of(std::uint32_t window_width, std::uint32_t window_height) {
    return {window_width * 3 / 5, window_height * 3 / 5};
}

// The span looks into grey itself, so a later call with another page size may leave it dangling.
std::span<std::uint8_t> card_page(std::vector<std::uint8_t>& grey, std::uint32_t page_width,
                                  std::uint32_t page_height) {
    const std::size_t wanted = std::size_t{page_width} * page_height;
    if (grey.size() != wanted) grey.assign(wanted, 0xFF);
    return grey;
}

// The sum is made in int, so 255 + 8 does not wrap: 263 / 17 is 15, giving 255. 8 goes to 0 and 9
// to 17.
std::uint8_t card_level(std::uint8_t v) noexcept { return static_cast<std::uint8_t>(17 * ((v + 8) / 17)); }

orvell_platform::Status show_card(crengine::document::Document& doc, std::span<std::uint8_t> grey, CardSize card,
                                  const readerui::ReaderWindow& window, view::View& view, std::uint32_t page_width,
                                  std::uint32_t page_height) {
    if (!view.slider_page) {
        view.picture_card.reset();
        return {};
    }
    const std::uint32_t wanted = *view.slider_page;
    if (view.picture_card == wanted) return {};

    // The page the card leaves is come back to by its place: while the
    // book is counted it may have no number in the book yet.
    auto here = doc.position();
    if (!here) return fail(Error::other("the engine lost the page: " + here.error().text()));
    const auto here_page = book::page_in_book(doc);
    if (auto went = book::go_to_page_in_book(doc, wanted); !went)
        return fail(Error::other("the engine would not look at page " + n(wanted) + ": " + went.error().text()));

    const auto drawn = doc.render_page(std::span<unsigned char>(grey.data(), grey.size()), page_width);
    std::vector<velmar_ui::geom::Rect> pictures;
    if (view.dark) {
        // A page whose pictures cannot be found keeps them inverted with the
        // text, which is still readable.
        if (auto rects = doc.page_image_rects()) {
            for (const auto& r : *rects) {
                // A negative origin would turn into a huge unsigned one in the casts below.
                if (r.x < 0 || r.y < 0 || r.w <= 0 || r.h <= 0) continue;
                pictures.push_back({static_cast<std::uint32_t>(r.x), static_cast<std::uint32_t>(r.y),
                                    static_cast<std::uint32_t>(r.w), static_cast<std::uint32_t>(r.h)});
            }
        }
    }
    orvell_platform::Status back;
    // The page number is trusted for the way back only once the whole book is laid out; until then
    // the saved position is used.
    if (const auto known = doc.laid_out(); here_page && known && known->whole)
        back = book::go_to_page_in_book(doc, *here_page);
    else if (auto went = doc.go_to_position(*here); !went)
        back = fail(Error::other(went.error().text()));
    if (!back)
        return fail(Error::other("the engine would not come back to page " + n(here_page.value_or(0)) + ": " +
                                 back.error().text()));
    // Told only now, so that a failed drawing still leaves the book on the reader's page.
    if (!drawn) return fail(Error::other("the engine would not draw page " + n(wanted) + ": " + drawn.error().text()));

    for (std::uint8_t& v : grey) v = card_level(v);
    if (!pictures.empty()) dark::preserve_pictures(grey, page_width, pictures);
    window.set_card_image(view::Card::scale(card.width, card.height, grey, page_width, page_height));
    view.picture_card = wanted;
    return {};
}

bool step_scrub(crengine::document::Document& doc, std::span<std::uint8_t> grey, CardSize card,
                const readerui::ReaderWindow& window, view::View& view, std::int32_t step, std::uint32_t page_width,
                std::uint32_t page_height) {
    // While the book is counted the pages the count has come past.
    const std::uint32_t count = book::pages_known(doc);
    // Signed 64-bit, so stepping back past the start cannot wrap: page 3 with step -10 gives -7,
    // clamped to 1.
    const std::int64_t shown = view.slider_page ? *view.slider_page : book::page_in_book(doc).value_or(view.place.page);
    const auto page = static_cast<std::uint32_t>(std::clamp<std::int64_t>(shown + step, 1, count));
    // At the last page a step forward ends here, but with no card up yet the same page is still
    // drawn.
    if (view.picture_card && view.slider_page == page) return false;
    view.slider_page = page;
    if (auto shown_card = show_card(doc, grey, card, window, view, page_width, page_height); !shown_card)
        say(shown_card.error().text());
    return true;
}

}  // namespace velmar_reader::app
