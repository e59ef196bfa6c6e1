// Publishing the view model into the reader window.
//
// The window is never the source of truth: every publish recomputes each
// property it owns from the View and the layout figures of its size, and
// writes all of them inside one batch, so the screens see one consistent
// state and equal values wake nothing. The picture properties (page,
// previews, picture card, cover), the device facts and the encyclopedia
// card have writers of their own.
#pragma once

#include <cstdint>

#include "view/view.h"
#include "window/reader_window.h"
#include "wikipedia/article.h"

namespace velmar_reader::view {

// Writes the whole view into the window in one batch: the chrome, panels,
// sheets and lists (publish.cpp), then the cards, questions, settings,
// details and statistics (publish_cards.cpp). It cannot fail.
void publish(const readerui::ReaderWindow& window, const View& view);

// The cards, questions, settings, details and statistics; the second half
// of publish, to be called inside its batch.
void publish_cards(const readerui::ReaderWindow& window, const View& view);

// The window's own text measure: the width of a text in the look-up card's
// body font, in the style of example lines when `example` is set. Each call
// is answered at once, so it must not run inside a publish's batch (a
// pending style would not be laid out yet).
DictMeasure window_measure(const readerui::ReaderWindow& window);

// Wraps the open dictionary card for the window's width with the window's
// measure; called before every publish of the page.
void prepare_dictionary(const readerui::ReaderWindow& window, View& view);

}  // namespace velmar_reader::view

namespace velmar_reader::app {

// Publishes the encyclopedia card: closed without a page; otherwise it wraps
// the text again when the window size changed and writes the title, the
// page, the page count and the rows of the shown card page.
void publish_wikipedia(const readerui::ReaderWindow& window, wikipedia::Page* page, std::uint32_t width,
                       std::uint32_t height);

}  // namespace velmar_reader::app
