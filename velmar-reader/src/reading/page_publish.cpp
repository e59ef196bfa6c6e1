/*
 * Turns the engine's layout and the reading settings into what the window shows. One group of
 * functions fills the view: the reader's place, worked out from the layout and the chapter list,
 * and the settings and totals copied from the conf. The other makes an image of the drawn surface,
 * hands it to the window and then publishes the view. Publishing does not call the filling
 * functions, so a caller has to refresh the view first. The pages object carries state between
 * publishes: the facts about the last image taken and whether it is out of date.
 */
#include "reading/page_publish.h"

#include <algorithm>
#include <cctype>

#include "say.h"
#include "velmar_ui/services/fuse.h"
#include "view/publish.h"

namespace velmar_reader::app {

std::vector<chapter::Entry> chapters_of(const crengine::document::Document& doc) {
    std::vector<chapter::Entry> out;
    if (auto toc = doc.toc()) {
        out.reserve(toc->size());
        for (const auto& entry : *toc) out.push_back({entry.title, entry.page});
    }
    return out;
}

void update_where(view::View& view, const crengine::document::Document& doc,
                  const std::vector<chapter::Entry>& chapters) {
    // While the rest of the book is counted the bands say what is known:
    // the page's number in the book once the count has come past it (its
    // number in the part laid out before), and the pages counted so far.
    const auto known = doc.laid_out();
    std::uint32_t page = 1, pages = 1;
    if (known && known->whole) {
        page = std::max<std::uint32_t>(known->page, 1);
        pages = std::max<std::uint32_t>(known->pages, 1);
    } else if (known) {
        // A book_page of 0 means the count has not reached this page yet. With book_page 0, page
        // 12, 30 pages laid out and 120 counted, the bands get 12 of 120; once book_page is 47
        // they get 47 of 120.
        page = std::max<std::uint32_t>(known->book_page ? known->book_page : known->page, 1);
        // Taking page into the maximum keeps the page number from passing the page count.
        pages = std::max({known->counted, known->pages, page});
    }
    const chapter::Located here = chapter::locate(chapters, page, pages);
    view.place.page = page;
    view.place.pages = pages;
    // A title in view.coming replaces the chapter's name only; the page numbers within the chapter
    // and the cover test below still follow the located chapter.
    view.place.chapter = view.coming ? *view.coming : here.title;
    view.place.chapter_page = here.page;
    view.place.chapter_pages = here.pages;
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // bytes of a non-ASCII title can be where char is signed.
    const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    std::string folded(here.title.size(), '\0');
    std::transform(here.title.begin(), here.title.end(), folded.begin(), lower);
    view.place.on_cover = folded == "cover";
}

void take_conf(view::View& view, const velmar_ui::conf::Conf& conf) {
    view.bars = conf.bars;
    view.progress_bar = conf.progress;
    view.publisher_pages = conf.adobe_pages;
    view.dark = conf.dark;
    view.pinch = conf.pinch;
    view.edge_brightness = conf.edge_brightness;
    view.swipe_only = conf.swipe_only;
    view.buttons_inverted = conf.buttons_inverted;
    // Each setting goes through its own Kind to a plain byte, since the view is compared with bare
    // numbers elsewhere, such as rotate == 0 in turn_panel.
    view.layout = static_cast<std::uint8_t>(static_cast<velmar_ui::zones::Layout::Kind>(conf.layout));
    view.rotate = static_cast<std::uint8_t>(static_cast<velmar_ui::conf::Rotate::Kind>(conf.rotate));
    view.header = static_cast<std::uint8_t>(static_cast<velmar_ui::bands::Value::Kind>(conf.header));
    view.footer = static_cast<std::uint8_t>(static_cast<velmar_ui::bands::Value::Kind>(conf.footer));
    view.refresh = conf.refresh;
    view.typography_defaults = conf.typography;
    view.recent_searches = conf.recent_search;
    take_totals(view, conf);
}

void take_totals(view::View& view, const velmar_ui::conf::Conf& conf) {
    // These are assignments, not additions, so taking the totals again cannot count a sitting
    // twice.
    view.total_speed.pages = conf.read_pages;
    view.total_speed.seconds = conf.read_seconds;
    view.total_speed.sessions = conf.read_sessions;
    view.roll.total = conf.books_read;
    view.roll.finished = conf.books_finished;
}

void publish_page_after_marks(const readerui::ReaderWindow& window, view::Pages& pages, page::Surface& surface,
                              const view::View& view, std::uint32_t top, std::uint32_t bottom) {
    // A plain turn rounds only what it sends to the panel.
    if (!surface.levels_done) surface.levels_now();
    // The bands stand on paper, never on the book's own page.
    const bool margins_paper = surface.keep_page_box(top, bottom);
    const auto ops = view::page_ops(view);
    std::vector<view::Rect> pictures;
    bool paper = false;
    // Only a dark page passes picture rectangles, and it leaves paper false, as does a page with
    // marks or a bookmark.
    if (view.dark) {
        for (const auto& r : surface.record.valid()) pictures.push_back({r.x, r.y, r.w, r.h});
    } else if (ops.empty() && !view.bookmarked) {
        paper = margins_paper;
    }
    // A redraw of the page shown goes back to the buffer the window holds.
    (void)surface.back_to_lent_if_same();
    auto image = pages.image_with_pictures(surface.lend(), ops, view.bookmarked, pictures);
    if (!image) {
        // The margins flag and the rows keep their old values here, because they describe the
        // image the window still holds.
        pages.stale = true;
        say("the page would not go into an image: " + image.error().text());
    } else {
        window.set_page_image(*image);
        pages.margins_paper = paper;
        pages.top = top;
        pages.bottom = bottom;
        pages.stale = false;
    }
    view::publish(window, view);
}

void publish_page(const readerui::ReaderWindow& window, view::Pages& pages, page::Surface& surface, view::View& view) {
    view::prepare_dictionary(window, view);
    // Compact comes from the resolved typography, the same source shape_the_engine uses for the
    // margins. The tests of header and footer against 3 match there too; changing one side alone
    // would let the rows and the engine's margins disagree.
    const bool compact = view.typography.resolve(view.typography_defaults, {}).compact;
    const auto rows = velmar_ui::fuse::rows(view.geom(), view.header != 3, view.footer != 3, compact);
    publish_page_after_marks(window, pages, surface, view, rows.top, rows.bottom);
}

}  // namespace velmar_reader::app
