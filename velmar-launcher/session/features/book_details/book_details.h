// The book details sheet over the library: a book's title, author, cover,
// synopsis and facts, opened from a book's menu. Its state is the library's
// (modules/books.h: the details are part of the library record, opened by
// the library's menu and closed with its other sheets); this is the sheet
// on the window.
//
// Its rows and callbacks are this folder's tables; the window's generator
// makes the view record BookDetailsView and the intents BookDetailsIntents
// from them.
//
//     auto details = features::book_details::Feature::wire(window, books, views, open_request, show_library);
//     features::book_details::write(window, views.library);  // wherever the library is written
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "features/window_hold.h"
#include "modules/books.h"
#include "window/book_details_intents.h"
#include "views/book_details_view.h"

namespace velmar_launcher::features::book_details {

using Books = modules::books::Books;
// The library record, whose details part the sheet shows.
using Record = modules::books::LibraryView;
using View = ui::BookDetailsView;

// The record's details part, the sheet's own view record (the cover goes
// beside it).
void show(const Record& record, View& view);
// The sheet written into the window: the view, and the cover beside it
// (its pixels shared, not copied).
void write(const ui::MainWindowBase& window, const Record& record);

class Feature final : public ui::BookDetailsIntents {
public:
    // The 3 callbacks connected. show_library writes the rest of the
    // library after an intent (closing the sheet closes the library's other
    // sheets too).
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, std::shared_ptr<Books> books,
                                         modules::books::Views views, modules::BookRequestCell open_request,
                                         std::function<void()> show_library);

    void close_library_sheet() override;
    // The tab is the sheet's own: the library is not taken.
    void details_tab_chosen(const std::string& tab) override;
    // Leaves the book in the open request (the loop opens it) when it is
    // still the file it was when its menu opened; otherwise the library's
    // notice says it changed.
    void open_selected_book() override;

    Feature(const ui::MainWindow& window, std::shared_ptr<Books> books, modules::books::Views views,
            modules::BookRequestCell open_request, std::function<void()> show_library);

private:
    template <class Work>
    void run(Work work);

    WindowHold hold_;
    std::shared_ptr<Books> books_;
    modules::books::Views views_;
    modules::BookRequestCell open_request_;
    std::function<void()> show_library_;
    View view_;
};

}  // namespace velmar_launcher::features::book_details
