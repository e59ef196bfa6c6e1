// Where the reader is, and the page and the view published into the window
// together: the steps every road that shows a page shares (the reading
// mode's turns and the preview).
#pragma once

#include <cstdint>
#include <vector>

#include "chapter/chapter.h"
#include "crengine/document.h"
#include "page/surface.h"
#include "velmar_ui/services/conf.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

// The contents list as chapter starts (empty when the engine has none).
std::vector<chapter::Entry> chapters_of(const crengine::document::Document& doc);

// Refreshes view.place from the engine: the current page (1 when the engine
// cannot say), the page count (1 likewise) and the chapter of that page;
// the cover flag when that chapter is titled "cover" in any case. Never
// fails.
void update_where(view::View& view, const crengine::document::Document& doc,
                  const std::vector<chapter::Entry>& chapters);

// The reading settings of reader.conf as the view holds them, its running
// totals among them (take_totals).
void take_conf(view::View& view, const velmar_ui::conf::Conf& conf);
// reader.conf's running totals as the statistics show them: every page,
// second and sitting over every book (the record a book without enough of
// its own falls back to), and the books read and finished. Taken again
// whenever a sitting adds to them.
void take_totals(view::View& view, const velmar_ui::conf::Conf& conf);

// The window's page image from the surface (with the page's marks, and a
// dark page's pictures kept upright), then the rest of the view. A page
// that will not go into an image is logged and marks the images stale; the
// window keeps its previous picture.
void publish_page_after_marks(const readerui::ReaderWindow& window, view::Pages& pages, page::Surface& surface,
                              const view::View& view, std::uint32_t top, std::uint32_t bottom);

// Prepares the dictionary card, works out the chrome rows and publishes the
// page and the view.
void publish_page(const readerui::ReaderWindow& window, view::Pages& pages, page::Surface& surface, view::View& view);

}  // namespace velmar_reader::app
