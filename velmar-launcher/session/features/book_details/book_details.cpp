/*
 * Answers the book details sheet's intents by changing the library's view record and copying it
 * into this feature's own view for the window hold. Closing the sheet and opening the book share
 * run(), which ends by calling show_library_; choosing a tab only rewrites the view.
 */
#include "features/book_details/book_details.h"

#include <utility>

#include <QString>

#include "features/pictures.h"
#include "modules/library_callbacks.h"

namespace velmar_launcher::features::book_details {

void show(const Record& r, View& v) { v = static_cast<const View&>(r); }

void write(const ui::MainWindowBase& w, const Record& record) {
    View view;
    show(record, view);
    // Lives to the end of the function, so the view and the cover are written within one batch.
    auto batch = w.batch();
    view.apply(w);
    w.set_details_cover(cover_picture(record.details_cover));
}

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<Books> books, modules::books::Views views,
                 modules::BookRequestCell open_request, std::function<void()> show_library)
    : hold_(window, "library"),
      books_(std::move(books)),
      views_(views),
      open_request_(std::move(open_request)),
      show_library_(std::move(show_library)) {
    // Starts view_ from the library's record and not from default values.
    show(views_.library, view_);
}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, std::shared_ptr<Books> books,
                                       modules::books::Views views, modules::BookRequestCell open_request,
                                       std::function<void()> show_library) {
    auto feature =
        std::make_shared<Feature>(window, std::move(books), views, std::move(open_request), std::move(show_library));
    ui::connect(window, feature);
    return feature;
}

template <class Work>
void Feature::run(Work work) {
    hold_.run(view_, [&](Navigation&) {
        // The record has to change before it is copied; the other way round view_ would miss what
        // work() did.
        work();
        show(views_.library, view_);
    });
    // Called once the hold's run has returned; the check is needed because calling an empty
    // std::function throws.
    if (show_library_) show_library_();
}

void Feature::close_library_sheet() {
    run([&] { modules::books::details_closed(*books_, views_.library); });
}

void Feature::details_tab_chosen(const std::string& tab) {
    // The view is made from the record first: the library's own intents
    // open the sheet and write it without this view.
    hold_.run_on_view(view_, [&] {
        views_.library.details_tab = tab;
        show(views_.library, view_);
    });
}

void Feature::open_selected_book() {
    run([&] { modules::books::details_read_now(*books_, views_.library, *open_request_); });
}

}  // namespace velmar_launcher::features::book_details
