/*
 * Turns input on the library and Home pages into changes of the shared Books and view records, and
 * writes those records into the window in batches. Making covers is slow, so it is cut into parts,
 * and a call of shown() does at most one: a pending scan goes first, then the covers owed since
 * the start, then Home's refill after show(). The flags lists_due_ and cards_due_ mark what Home
 * still has to fill, and the fills clear them, so work done early is not repeated. Handlers that
 * use run() finish a pending scan before acting, while run_as_is() takes the state as it stands.
 */
#include "features/library/library.h"

#include <tuple>

#include <utility>
#include <vector>

#include <QString>

#include "features/book_details/book_details.h"
#include "modules/collection.h"
#include "features/pictures.h"
#include "modules/library_callbacks.h"

namespace velmar_launcher::features::library {

namespace ops = modules::books;

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Converts the records' rows to the window's, in the same order, for both the library page and the
// book chooser. A row without a cover is told apart by has_cover, so the window need not inspect
// the picture.
std::vector<ui::BookRow> book_rows(const std::vector<ops::LibraryRow>& rows) {
    std::vector<ui::BookRow> out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        ui::BookRow row;
        row.title = text(r.title);
        row.subtitle = text(r.subtitle);
        row.count = text(r.count);
        row.detail = text(r.detail);
        row.cover = cover_picture(r.cover);
        row.has_cover = static_cast<bool>(r.cover);
        row.cover_width = static_cast<float>(r.cover_width);
        row.marked = r.marked;
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace

// The batch object lives until the function returns, so the rows, the plain fields and the details
// sheet are all written under it. The rows are set apart from apply() because they need converting
// first.
void write(const ui::MainWindowBase& w, const Record& record) {
    auto batch = w.batch();
    w.set_library_rows(book_rows(record.library_rows));
    static_cast<const View&>(record).apply(w);
    w.set_chooser_rows(book_rows(record.chooser_rows));
    book_details::write(w, record);
}

void write(const ui::MainWindow& w, const Views& views) {
    auto batch = w.batch();
    write(static_cast<const ui::MainWindowBase&>(w), views.library);
    home::write(static_cast<const ui::MainWindowBase&>(w), views.home);
}

// ---- the feature on the window ---------------------------------------------

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<Books> books, Views views,
                 modules::BookRequestCell open_request)
    : hold_(window, "library"),
      books_(std::move(books)),
      views_(views),
      open_request_(std::move(open_request)),
      shown_{this} {}

// Builds the shared Books, the library feature and the book details in that order, since the
// details need the other two. The caller's covers_later is overridden, which leaves the first
// page's covers to be made part by part in shown().
std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, fs::path root, Views views,
                                       modules::BookRequestCell open_request, modules::books::Options options) {
    options.covers_later = true;
    auto books = Books::wire(views, std::move(root), std::move(options));
    // The request cell is copied here because the details feature takes it by move just below.
    auto feature = std::make_shared<Feature>(window, books, views, open_request);
    ui::connect(window, feature);
    // The callback holds the feature weakly: the details sheet can ask for a write without keeping
    // the feature alive, and does nothing once it is gone.
    book_details::Feature::wire(window, books, views, std::move(open_request),
                                [weak = std::weak_ptr<Feature>(feature)] {
                                    if (const auto f = weak.lock()) f->write_now();
                                });
    feature->hold_.show(feature->shown_);
    return feature;
}

// Refills Home once for a given value of books_->shown; a repeated call with the same value
// returns at once. Both parts are marked due first, and what is not filled here stays due for
// shown() to finish.
void Feature::fill_home() {
    if (books_->shown == home_filled_) return;
    home_filled_ = books_->shown;
    const Books& b = *books_;
    const auto prefs = orvell_records::prefs::HomePrefs::load(*b.options.prefs);
    const bool shelf = prefs.home_layout == orvell_records::prefs::HomeLayout::Kobo;
    lists_due_ = cards_due_ = true;
    // During a refill only the statistics cards are filled. The strips and carousels keep their
    // old contents until refill_step() has their covers in the cache.
    if (refill_held_) {
        show_recent(prefs, static_cast<std::int64_t>(modules::unix_now()));
        return;
    }
    // While the start's covers are awaited, only the layout in use is filled. With the shelf
    // layout, for example, the strips are filled now and cards_due_ stays set; once the wait is
    // over, both are filled here.
    if (!cards_wait_ || shelf) fill_lists();
    if (!cards_wait_ || !shelf) fill_cards();
    show_recent(prefs, static_cast<std::int64_t>(modules::unix_now()));
}

void Feature::fill_lists() {
    // Reads and clears the flag in one step, so a second call before the next fill_home() does
    // nothing. fill_cards() works the same way.
    if (!std::exchange(lists_due_, false)) return;
    const Books& b = *books_;
    home::show_lists(views_.home, b.home_records, b.home_records.size(), b.book_count(), b.covers);
}

void Feature::fill_cards() {
    if (!std::exchange(cards_due_, false)) return;
    const Books& b = *books_;
    home::show_cards(views_.home, b.home_records, b.home_records.size(), b.position, b.covers);
}

// Moves the waiting work on by one part per call, so that a long scan or a row of covers does not
// hold up the window in one stretch.
orvell_platform::Status Feature::shown() {
    if (books_->scan_pending()) {
        // The scan goes in steps only while Home is the page. On another page it is finished in
        // this one call and written. The value stays true if the window cannot be asked.
        bool on_home = true;
        hold_.with_window([&](const ui::MainWindow& w) { on_home = w.page() == ui::Page::Home; });
        // A part that leaves Home as it is writes nothing.
        run_as_is([&](Navigation&) -> bool {
            if (!on_home) {
                books_->finish_scan(views_);
                return true;
            }
            return books_->scan_step(views_);
        });
        return {};
    }
    // With a refill held, the first call after show() only clears refill_fresh_, and the next one
    // makes the first refill part.
    if (!cards_wait_) {
        // Not in the turn that took the covers in: its library page was
        // part enough.
        if (refill_held_ && !std::exchange(refill_fresh_, false)) run_as_is([&](Navigation&) { return refill_step(); });
        return {};
    }
    if (!start_owed()) {
        cards_wait_ = false;
        return {};
    }
    // A part that only makes covers in the cache writes nothing.
    run([&](Navigation&) -> bool {
        // The stages follow in order: the library page's covers, the page itself, Home's strips,
        // then its cards. Returning false means a part changed only the cache, and true means the
        // records have something to write.
        if (books_->covers_later) {
            // Each of the library page's covers its own part, the page then
            // filled from the cache.
            if (page_next_ < books_->page_paths.size()) {
                books_->make_page_cover(page_next_++);
                return false;
            }
            // Clearing the flag ends this stage; start_owed() would otherwise keep reporting page
            // covers as due.
            books_->covers_later = false;
            books_->show(views_);
        } else if (lists_due_) {
            fill_lists();
        } else {
            // Each carousel cover is its own part (a fit of the whole
            // picture each); the cards are filled from the cache after.
            const Books& b = *books_;
            // The plan is made once. An unset value means it is not made yet, while an empty list
            // means all its covers are ready and the cards can be filled.
            if (!cards_ahead_) cards_ahead_ = home::card_slots(b.home_records.size(), b.position);
            if (!cards_ahead_->empty()) {
                // A cover's resample and its levels each in a frame.
                const auto [index, height] = cards_ahead_->front();
                if (index < b.home_records.size()) {
                    // The front card is visited twice: the first visit starts its cover and leaves
                    // it in the list, the second finishes and removes it. A plan of three cards
                    // thus takes six parts, and a seventh fills them. An index past the records is
                    // dropped without making anything.
                    if (!std::exchange(card_started_, true)) {
                        home::start_card_cover(b.home_records[index], b.covers, height);
                        return false;
                    }
                    home::make_card_cover(b.home_records[index], b.covers, height);
                }
                card_started_ = false;
                cards_ahead_->erase(cards_ahead_->begin());
                return false;
            }
            fill_cards();
        }
        return true;
    });
    // Checked again after the part, so the call that does the last one also ends the wait.
    if (!start_owed()) cards_wait_ = false;
    return {};
}

bool Feature::start_owed() const { return cards_wait_ && (books_->covers_later || lists_due_ || cards_due_); }

// True while shown() still has parts to do, from the scan, the start or a refill.
bool Feature::busy() const { return books_->scan_pending() || start_owed() || refill_held_; }

// Does one step of Home's refill and returns whether it filled a strip or the cards, which is when
// there is something to write. The first call also makes the plan. Two strip covers and three
// cards, for example, give ten steps: two covers, the strip fill, six card halves and the card
// fill.
bool Feature::refill_step() {
    const Books& b = *books_;
    if (!refill_ahead_) {
        // Home's own layout first, so what is on the glass changes soonest.
        const auto prefs = orvell_records::prefs::HomePrefs::load(*b.options.prefs);
        const bool shelf = prefs.home_layout == orvell_records::prefs::HomeLayout::Kobo;
        std::vector<Refill> lists, cards;
        for (std::size_t i = 0; i < home::list_covers(b.home_records.size()); ++i)
            lists.push_back({Refill::Kind::ListCover, i, 0});
        // A fill follows the covers it needs, so it finds them in the cache instead of fitting
        // them all in one part.
        lists.push_back({Refill::Kind::FillLists, 0, 0});
        for (const auto& [index, height] : home::card_slots(b.home_records.size(), b.position)) {
            cards.push_back({Refill::Kind::CardStart, index, height});
            cards.push_back({Refill::Kind::CardCover, index, height});
        }
        cards.push_back({Refill::Kind::FillCards, 0, 0});
        refill_ahead_.emplace(shelf ? std::move(lists) : std::move(cards));
        // The list not moved from above is the one appended here, so the two conditions have to
        // stay in step.
        auto& rest = shelf ? cards : lists;
        refill_ahead_->insert(refill_ahead_->end(), rest.begin(), rest.end());
    }
    bool wrote = false;
    if (!refill_ahead_->empty()) {
        const Refill step = refill_ahead_->front();
        refill_ahead_->erase(refill_ahead_->begin());
        // The records may have changed since the plan: a step past them is
        // left out, and a fill takes them as they stand.
        const bool there = step.index < b.home_records.size();
        switch (step.kind) {
            case Refill::Kind::ListCover:
                if (there) home::make_list_cover(b.home_records[step.index], b.covers);
                break;
            case Refill::Kind::CardStart:
                if (there) home::start_card_cover(b.home_records[step.index], b.covers, step.height);
                break;
            case Refill::Kind::CardCover:
                if (there) home::make_card_cover(b.home_records[step.index], b.covers, step.height);
                break;
            case Refill::Kind::FillLists:
                fill_lists();
                wrote = true;
                break;
            case Refill::Kind::FillCards:
                fill_cards();
                wrote = true;
                break;
        }
    }
    // Dropping the hold with the plan lets fill_home() fill the strips and cards directly again
    // and busy() settle.
    if (refill_ahead_->empty()) {
        refill_ahead_.reset();
        refill_held_ = false;
    }
    return wrote;
}

// Without a time zone in the preferences the offset stays 0. Otherwise it is asked for the given
// moment, since a zone's offset can change over the year.
void Feature::show_recent(const orvell_records::prefs::HomePrefs& prefs, std::int64_t now) {
    std::int64_t offset = 0;
    if (!prefs.time_zone.empty()) {
        clock_.zone = prefs.time_zone;
        offset = clock_.offset(now);
    }
    const Books& b = *books_;
    home::show_recent(views_.home, prefs, b.home_records, b.position, b.data_folder(), b.covers, now, offset);
}

// Finishes a pending scan before the work, as a separate run, so a tapped row or a page step acts
// on complete rows.
template <class Work>
void Feature::run(Work&& work) {
    settle();
    hold_.run(shown_, std::forward<Work>(work));
}

// Leaves a pending scan alone. The scan's own steps have to come this way: through run() the first
// of them would finish the whole scan at once.
template <class Work>
void Feature::run_as_is(Work&& work) {
    hold_.run(shown_, std::forward<Work>(work));
}

void Feature::settle() {
    if (books_->scan_pending()) hold_.run(shown_, [&](Navigation&) { books_->finish_scan(views_); });
}

void Feature::book_chosen(int row) {
    run([&](Navigation&) { ops::library_row_tapped(*books_, views_, row, *open_request_); });
}

void Feature::library_row_chosen(int row) {
    run([&](Navigation&) { ops::library_row_menu_opened(*books_, views_.library, row); });
}

void Feature::open_collection_menu(int row) { library_row_chosen(row); }

void Feature::library_group_chosen(int mode) {
    run([&](Navigation&) { ops::library_group_chosen(*books_, views_, mode); });
}

// Only reads the state, so it needs neither a finished scan nor a write.
bool Feature::at_root() const { return books_->is_at_root(views_.library); }

void Feature::turn_page(int step) {
    run([&](Navigation&) { books_->reload(views_, step); });
}

void Feature::turn_chooser(int step) {
    run([&](Navigation&) { modules::collection::refresh_book_chooser(*books_, views_.library, step); });
}

// Returns whether closing changed anything, so a call with no sheet open causes no write.
void Feature::close_sheets() {
    run_as_is([&](Navigation&) {
        const auto& l = views_.library;
        const auto open = [&] {
            // std::tuple copies the fields, which the comparison depends on: std::tie would hold
            // references and find the record equal to itself after the change.
            return std::tuple(l.library_menu_key, l.details_title, l.opening_title, l.collection_entry_open,
                              l.chooser_collection);
        };
        const auto before = open();
        books_->close_sheets(views_.library);
        return open() != before;
    });
}

// A given path is selected before the poll, so the poll already works with the new selection.
void Feature::rescan(const std::optional<fs::path>& select) {
    run_as_is([&](Navigation&) {
        if (select) books_->select_path(*select);
        books_->poll(views_);
    });
}

// Shows the books again after their covers changed. The refill flags are set before the run so
// that a fill_home() reached from it holds back, and an unfinished plan is dropped because its
// covers may be out of date.
void Feature::show() {
    // The library page's rows take their new covers now (one part); Home's,
    // fitted from new pictures, would be a dozen fits at once.
    refill_held_ = true;
    refill_fresh_ = true;
    refill_ahead_.reset();
    run_as_is([&](Navigation&) { books_->show(views_); });
}

// fill_home() may return early or leave the chosen layout due, so that layout's fill is called
// after it. If it was filled already, its flag is clear and the call costs nothing.
void Feature::apply_preferences(const orvell_records::prefs::HomePrefs& prefs, std::int64_t now) {
    run_as_is([&](Navigation&) {
        books_->set_library_view(views_, prefs.library_view);
        fill_home();
        // A layout chosen before the first frame shows its books at once.
        if (prefs.home_layout != orvell_records::prefs::HomeLayout::Kobo)
            fill_cards();
        else
            fill_lists();
        // fill_home() works from the stored preferences and its own clock reading; this last call
        // makes the statistics cards follow the values passed in.
        show_recent(prefs, now);
    });
}

void Feature::write_now() { hold_.show(shown_); }

void Feature::library_paged(int page) {
    run([&](Navigation&) { ops::library_paged(*books_, views_, page); });
}

void Feature::open_library_menu() {
    run([&](Navigation&) { ops::library_overflow_toggled(*books_, views_.library); });
}

// The button's place is recorded before the toggle, so the record already has it when the menu
// opens. The filter button gives only its width, and other keys leave both places alone.
void Feature::library_menu_toggled(const std::string& key, float button_x, float button_width) {
    run([&](Navigation&) {
        auto& record = views_.library;
        if (key == "filter") {
            record.library_filter_button_width = button_width;
        } else if (key == "sort") {
            record.library_sort_button_x = button_x;
            record.library_sort_button_width = button_width;
        }
        ops::library_menu_toggled(*books_, record, key);
    });
}

void Feature::library_menu_closed() {
    run([&](Navigation&) { ops::library_menu_closed(*books_, views_.library); });
}

// The choice is carried out of the run in after, and the page for getting books is opened once the
// run has ended. It stays Nothing if the work does not set it.
void Feature::library_menu_entry_chosen(int index) {
    auto after = ops::AfterMenu::Nothing;
    run([&](Navigation&) {
        after = ops::library_menu_chosen(*books_, views_, index, *open_request_, [&](std::int32_t view) {
            hold_.with_window([&](const ui::MainWindow& w) { w.invoke_library_view_toggled(view); });
        });
    });
    if (after == ops::AfterMenu::OpenGetBooks) {
        hold_.with_window([](const ui::MainWindow& w) { w.invoke_open_get_books(); });
    }
}

// Home is opened only when library_back() answers true; otherwise the step back stays within the
// library.
void Feature::leave_library() {
    run([&](Navigation& nav) {
        if (ops::library_back(*books_, views_)) go_to(nav, ui::Page::Home);
    });
}

void Feature::keep_book() {
    run([&](Navigation&) { ops::remove_cancelled(*books_, views_.library); });
}

void Feature::delete_book() {
    run([&](Navigation&) { ops::remove_confirmed(*books_, views_); });
}

void Feature::edit_collection_books() {
    run([&](Navigation&) { ops::collection_edit_opened(*books_, views_.library); });
}

void Feature::chooser_paged(int page) {
    run([&](Navigation&) { ops::chooser_paged(*books_, views_.library, page); });
}

void Feature::chooser_book_toggled(int row) {
    run([&](Navigation&) { ops::chooser_row_toggled(*books_, views_.library, row); });
}

void Feature::chooser_done() {
    run([&](Navigation&) { ops::chooser_accepted(*books_, views_); });
}

void Feature::close_collection_editor() {
    run([&](Navigation&) { ops::chooser_cancelled(*books_, views_.library); });
}

void Feature::collection_entry_accepted(const std::string& text) {
    run([&](Navigation&) { ops::collection_entry_accepted(*books_, views_, text); });
}

void Feature::collection_entry_cancelled() {
    run([&](Navigation&) { ops::collection_entry_cancelled(*books_, views_.library); });
}

// Passes the book to the open request and returns false, because no view record changes. It does
// not wait for a pending scan, so a tap on Home is answered at once.
void Feature::home_book_tapped(int index) {
    run_as_is([&](Navigation&) {
        ops::home_book_tapped(*books_, index, *open_request_);
        return false;
    });
}

void Feature::carousel_swiped(int step) {
    run([&](Navigation&) { ops::carousel_swiped(*books_, views_, step); });
}

// Changes only the navigation, so it bypasses run() and has to settle the scan itself. The state
// before is kept beside the changed copy because show_navigation() takes both.
void Feature::open_library() {
    settle();
    hold_.with_window([](const ui::MainWindow& w) {
        const Navigation before = navigation(w);
        Navigation nav = before;
        go_to(nav, ui::Page::Library);
        show_navigation(w, before, nav);
    });
}

}  // namespace velmar_launcher::features::library
