// The library ("library") and Home's books: the page of books, groups and
// collections, its menus, the collection name entry, the book chooser and
// the removal question, with Home's covers and carousel. The state is the
// session's one library state (modules/books.h), shared with the book
// details sheet and the search page; this is the library on the window.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record LibraryView
// ("views/library_view.h", which the modules below the window see too) and
// the intents LibraryIntents from them. The library's operations
// (modules/library_callbacks.h) fill the library's record, that view with
// the rows of books beside it; write() puts the view, the rows of books with
// their covers and the details sheet into the window.
//
//     auto library = features::library::Feature::wire(window, root, {views.library, views.home}, open_request);
//
// Home's books (library/home: its rows, pages and record) are the library's
// too: the feature fills Home's record from the library's state whenever
// that state was shown again, and writes it with the library.
//     library->rescan();                           // read again, the library and Home written
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "features/feature.h"
#include "features/window_hold.h"
#include "modules/books.h"
#include "features/library/home/home.h"
#include "velmar_ui/device/clock.h"
#include "window/library_intents.h"
#include "views/library_view.h"

namespace velmar_launcher::features::library {

namespace fs = std::filesystem;
using Books = modules::books::Books;
// The library's record, which its operations fill.
using Record = modules::books::LibraryView;
using View = ui::LibraryView;

// The records the library writes: its own and Home's. Its operations take
// the library's (modules::books::Views).
struct Views {
    Record& library;
    home::Record& home;
    operator modules::books::Views() const { return {library}; }
};

// The library written into the window in one batch: its record's view
// (the record is the window's view record with the rest beside it), the
// rows of books and of the chooser (their covers' pixels shared, not
// copied) and the details sheet.
void write(const ui::MainWindowBase& window, const Record& record);
// The library and Home written.
void write(const ui::MainWindow& window, const Views& views);

// The library on the window: the state, the records it writes, the open
// request a book to open is left in (the loop opens it), and the answers to
// the pages' callbacks.
class Feature final : public ui::LibraryIntents, public features::Feature {
public:
    // The state over the root's "books", "data" and "cache" after one
    // rescan, the library's callbacks and the details sheet's connected, the
    // library and Home written.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, fs::path root, Views views,
                                         modules::BookRequestCell open_request, modules::books::Options options = {});

    const std::shared_ptr<Books>& books() const noexcept { return books_; }

    // Whether the library shows its top level, where the page keys and a
    // swipe turn its page.
    bool at_root() const;
    // A page key or swipe (-1 back, +1 forward): the library's page on its
    // top level, the book chooser's page while the chooser is open.
    void turn_page(int step);
    void turn_chooser(int step);
    // The Home key, or a page away from the library: the details sheet,
    // the menus and the dialogs closed, written when one was open.
    void close_sheets();

    // The loop's and the openings' changes, each written with the library
    // and Home: the folders read again (a change seen, a download, a child
    // come back), with the book the user was in selected first when given;
    // the records made again (covers that came in); Home's preferences
    // changed; the records as they stand (start-up).
    void rescan(const std::optional<fs::path>& select = std::nullopt);
    void show();
    void apply_preferences(const orvell_records::prefs::HomePrefs& prefs, std::int64_t now);
    void write_now();
    // A start drawn from the kept records: its scan finished now and
    // written (a book to open is looked for in the whole library).
    void settle();
    // The folders again after a book arrived in an earlier feature's turn.
    void poll(Turn& turn) override {
        if (turn.books_arrived) rescan();
    }
    // After the turn's frame: the first time, what the first frame of Home
    // left out (the layouts it does not show, the library page's covers)
    // is made and written.
    // After the first frame, a start drawn from the kept records scans a
    // part a frame (all at once once Home is left); then the covers it did
    // not show come one part a frame (the library page's, the other layout's), so that a key is
    // answered between them; busy until the last. Covers the cover queue brings in later
    // (show) reach Home the same way, a cover a frame.
    orvell_platform::Status shown() override;
    bool busy() const override;

    void book_chosen(int row) override;
    void library_row_chosen(int row) override;
    // A collection row's own menu control opens the same menu.
    void open_collection_menu(int row) override;
    void library_group_chosen(int mode) override;
    void library_paged(int page) override;
    void open_library_menu() override;
    // The header menu of the key, placed under its button (its x and width
    // as the window measured them).
    void library_menu_toggled(const std::string& key, float button_x, float button_width) override;
    void library_menu_closed() override;
    // The view entry raises the preferences' handler while the library is
    // held (that handler takes only the preferences); Get books is opened
    // once the library is given back, as its handler may take the library.
    void library_menu_entry_chosen(int index) override;
    void leave_library() override;
    void keep_book() override;
    void delete_book() override;
    void edit_collection_books() override;
    void chooser_paged(int page) override;
    void chooser_book_toggled(int row) override;
    void chooser_done() override;
    void close_collection_editor() override;
    void collection_entry_accepted(const std::string& text) override;
    void collection_entry_cancelled() override;
    // Reads the library only and writes nothing: the loop opens the book.
    void home_book_tapped(int index) override;
    void carousel_swiped(int step) override;
    // Only the page key: the library's state is not taken.
    void open_library() override;

    Feature(const ui::MainWindow& window, std::shared_ptr<Books> books, Views views,
            modules::BookRequestCell open_request);

private:
    // What a run writes: the library and Home, Home's record filled again
    // first when the library's state was shown since.
    struct Shown {
        Feature* feature;
        void apply(const ui::MainWindow& window) const {
            feature->fill_home();
            write(window, feature->views_);
        }
    };
    void fill_home();
    // Home's shelf lists and its carousels, when they are owed.
    void fill_lists();
    void fill_cards();
    // Home's statistics cards for the current book.
    void show_recent(const orvell_records::prefs::HomePrefs& prefs, std::int64_t now);
    // An answer that reads the library: the start's scan finished first.
    template <class Work>
    void run(Work&& work);
    // The loop's own writes, which take the library as it stands.
    template <class Work>
    void run_as_is(Work&& work);

    WindowHold hold_;
    std::shared_ptr<Books> books_;
    Views views_;
    modules::BookRequestCell open_request_;
    Shown shown_;
    // The library state's show count Home's record was last filled at.
    std::uint64_t home_filled_ = 0;
    // Until the first frame is on the glass Home's books are made only for
    // the layout Home shows: the shelf's lists or the carousels' cards
    // (their covers are the most of the start's pictures); due is whether
    // the others are owed.
    bool cards_wait_ = true;
    bool lists_due_ = false;
    bool cards_due_ = false;
    // The carousels' covers still to make before they are filled, one a
    // frame (record index, card height); planned at the first.
    std::optional<std::vector<std::pair<std::size_t, double>>> cards_ahead_;
    // The library page's row whose cover is made next, before the page.
    std::size_t page_next_ = 0;
    // Whether the first of them has its resample made (its levels next).
    bool card_started_ = false;
    // Covers the cover queue brought in: Home is filled again from them a
    // part a frame (each of its covers fitted on its own, each layout
    // filled from the cache once its covers are made) while it is held;
    // the steps planned at the first.
    struct Refill {
        enum class Kind { ListCover, CardStart, CardCover, FillLists, FillCards } kind;
        std::size_t index = 0;
        double height = 0;
    };
    bool refill_held_ = false;
    bool refill_fresh_ = false;
    std::optional<std::vector<Refill>> refill_ahead_;
    // What the first frame left out still to make.
    bool start_owed() const;
    // One step of that refill; whether it wrote Home.
    bool refill_step();
    // The time zone's offset for the statistics cards.
    velmar_ui::clock::Page clock_;
};

}  // namespace velmar_launcher::features::library
