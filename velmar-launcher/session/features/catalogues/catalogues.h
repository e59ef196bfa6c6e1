// The Get books page ("get-books"): a short list of OPDS catalogues, browsed
// page by page, searched, and books downloaded from them into the Books
// folder. Everything the page fetches goes through the catalogue helper
// "bin/slate-opds", one run at a time on a worker thread; the loop's poll
// takes its progress and its answer. A downloaded book is staged in a
// private folder inside Books and linked into the catalogue's folder only
// after it was checked, so nothing half-written or refused is ever seen by
// the library.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record
// CataloguesView and the intents CataloguesIntents from them. Catalogues and
// the operations below work on the state and the Page record and need no
// window; Feature is Get books on the window, which answers the intents and
// writes the view after each and after the loop's poll.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "features/feature.h"
#include "features/window_hold.h"
#include "machinery/channel.h"
#include "machinery/runner.h"
#include "modules/home_prefs.h"
#include "orvell_platform/error.h"
#include "features/catalogues/opds/get_books.h"
#include "features/catalogues/opds/stage.h"
#include "window/catalogues_intents.h"
#include "views/catalogues_view.h"

namespace velmar_launcher::features::catalogues {

namespace fs = std::filesystem;

using modules::HomePreferences;

// What the Get books page and its form show, in the state's terms (the
// browser's record with the page to return to and the form); show() below
// turns it into the window's view record.
struct Page : opds::GetBooksWindow {
    std::string get_books_return_page = key_of(ui::Page::Library);
    bool catalogue_form_open = false;
    std::string catalogue_form_title;
    std::string catalogue_form_text;  // what the form opens with
    std::string catalogue_form_message;
};

// The three kinds of helper run.
struct Check {
    opds::FormKind form;  // Add, or Edit with the catalogue's position
    std::string address;
};
struct Fetch {
    opds::FetchRequest request;
};
struct Download {
    std::string title;
    fs::path stage;        // the private folder in Books
    fs::path destination;  // where the book goes
    fs::path staged;       // the stage's "book.epub"
    // Holds the stage's owner lock for as long as the download runs, so that
    // no other session's clean-up takes the folder from under it.
    std::shared_ptr<const opds::Stage> owner;
};
using HelperJob = std::variant<Check, Fetch, Download>;

// (bytes written, expected total) of the helper's newest progress line.
using ProgressLine = std::pair<std::uint64_t, std::optional<std::uint64_t>>;

// Written by the worker, taken by the loop.
struct ProgressSlot {
    std::mutex mutex;
    std::optional<ProgressLine> latest;
};

// A fetched page as the worker read and parsed it, after the helper ended
// well and before its answer was sent: a large or deeply nested page never
// holds up the loop. The loop reads it once the answer has arrived.
struct FetchedPage {
    std::expected<opds::Feed, std::string> feed = std::unexpected(std::string());
    std::expected<std::string, std::string> search_template = std::unexpected(std::string());
};
struct PageSlot {
    std::mutex mutex;
    std::optional<FetchedPage> page;
};

struct RunningHelper {
    HelperJob job;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::shared_ptr<ProgressSlot> progress;
    machinery::Receiver<machinery::HelperOutput> result;
    std::shared_ptr<PageSlot> fetched = std::make_shared<PageSlot>();
};

inline constexpr std::chrono::seconds kDownloadLimit{3600};
inline constexpr std::chrono::seconds kFetchLimit{35};

inline constexpr std::string_view kHelperStopped = "The catalogue helper stopped.";
inline constexpr std::string_view kLeaveToCancel = " Leave this page to cancel.";

class Catalogues {
public:
    // Clears the stages an interrupted session left in "books", reads the
    // catalogue list from "data" and the format filter from the Home
    // preferences.
    static std::shared_ptr<Catalogues> load(const fs::path& root, std::shared_ptr<HomePreferences> prefs);

    // One pass of the loop: cancels the running helper once the page was
    // left, takes its progress and its answer. True, once, after a book was
    // put into the Books folder.
    bool poll(const Navigation& nav, Page& view);
    // The page-turn input: one page back (-1) or on (+1).
    void turn_page(Page& view, std::int32_t delta);
    // Shows a loaded page of entries, or fetches the feed's next or
    // previous page (numbered as page_position numbers them).
    void open_row(Page& view, std::uint32_t index);
    void open_form(Page& view, opds::FormKind form, std::string text);
    void close_form(Page& view);
    void start_fetch(opds::FetchRequest request);
    void start_download(std::string_view title, std::string_view author, std::string_view address,
                        std::optional<std::uint64_t> expected_size);
    // Writes catalogues.tab and takes the list; false (with the notice set)
    // when it could not be written.
    bool save(std::vector<opds::Catalogue> list);
    void show(Page& view) const;

    // Starts the helper for a job (refused while one runs, or when the
    // address may not be fetched).
    void spawn_helper(HelperJob job, std::string_view address, const fs::path& output,
                      std::optional<std::uint64_t> expected_size);
    void cancel_helper();
    bool helper_running() const { return helper.has_value(); }

    opds::GetBooks browser;
    std::optional<RunningHelper> helper;
    fs::path root;
    bool library_changed = false;
    // What the form's field holds: the text it opened with, then what its
    // edits carried (a check that ends after the address changed saves
    // nothing).
    std::string form_text;
    std::shared_ptr<HomePreferences> prefs;
    // Time limits of one run (a test shortens them).
    std::chrono::milliseconds fetch_limit = kFetchLimit;
    std::chrono::milliseconds download_limit = kDownloadLimit;
    // Runs between the placement's check of the destination and its walk
    // down to it (a test changes the folders there).
    std::function<void()> before_placing_walk;

private:
    void finish(const machinery::HelperOutput& out, Page& view);
    void finish_check(const Check& job, const machinery::HelperOutput& out, Page& view,
                      const std::function<FetchedPage()>& page);
    void finish_fetch(const Fetch& job, const machinery::HelperOutput& out, const std::function<FetchedPage()>& page);
    void finish_download(const Download& job, const machinery::HelperOutput& out, bool cancelled);
};

// The download stages, one component with the launcher library's: a new
// stage ".opds-{nanoseconds}-{pid}" in the Books folder with its owner
// locked, and the clean-up at start-up of the stages that interrupted
// downloads left (the number removed).
using opds::Stage;
using opds::try_lock_owner;
orvell_platform::Result<Stage> make_stage(const fs::path& books);
orvell_platform::Result<std::size_t> clean_stages(const fs::path& books);
// The progress of the helper's last progress line in all its standard
// output so far (lines cut at LF, one CR before it dropped, a last line
// without LF counted), or none.
std::optional<ProgressLine> read_progress(std::string_view standard_output);

// The worker of one helper run: the progress run, then (when it ended
// well) after_success on the worker, then exactly one message.
void helper_thread(std::vector<std::string> argv, std::chrono::milliseconds limit,
                   std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<ProgressSlot> progress,
                   machinery::Sender<machinery::HelperOutput> result, std::function<void()> after_success = {});
// Reads the page the helper wrote and parses it as the job wants it (a
// feed, or a search description for a Describe request).
FetchedPage read_fetched_page(const fs::path& output, bool describe, std::string_view address);

// Puts the staged book into the Books folder under destination as a second
// name of the same file, never over a file and never outside Books: the
// folders below Books are opened one by one without following links and
// the book is linked into the opened folder. The failure's reason; an
// existing destination fails with kind AlreadyExists. between runs after
// the destination was checked and before the walk.
orvell_platform::Status place_book(const fs::path& books, const fs::path& destination, const fs::path& staged,
                                   const std::function<void()>& between = {});

// The page's intents (each works on the state for its whole run): the
// page opened (from Transfer it returns there, from anywhere else to the
// library) and left, a page of the pager, a row, a row's menu opened,
// closed and chosen from, the Search button, and the form's edits, accept
// (both with the field's text) and cancel.
void open_get_books(Catalogues& c, Navigation& nav, Page& view);
void get_books_back(Catalogues& c, Navigation& nav, Page& view);
void get_books_page_chosen(Catalogues& c, Page& view, std::int32_t index);
void get_books_row_chosen(Catalogues& c, Page& view, std::int32_t row);
void get_books_row_menu(Catalogues& c, Page& view, std::int32_t row);
void get_books_menu_dismissed(Catalogues& c, Page& view);
void get_books_menu_chosen(Catalogues& c, Page& view, std::int32_t choice);
void get_books_search(Catalogues& c, Page& view);
void catalogue_form_edited(Catalogues& c, std::string_view typed);
void catalogue_form_cancel(Catalogues& c, Page& view);
void catalogue_form_submit(Catalogues& c, Page& view, std::string_view typed);

using View = ui::CataloguesView;

// What the window shows of the page.
void show(const Page& page, View& view);

// Get books on the window: the state, what the page shows, and the answers
// to the page's callbacks.
//
//     auto get_books = features::catalogues::Feature::wire(window, root, prefs);
//     if (get_books->poll(nav)) ...;   // every turn of the loop: a book arrived
//     get_books->turn_page(+1);        // the page-turn keys on "get-books"
class Feature final : public ui::CataloguesIntents, public features::Feature {
public:
    // The state for the root (the stages an interrupted session left
    // cleared, the catalogue list read, the format filter from the Home
    // preferences), its callbacks connected, the page shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const fs::path& root,
                                         std::shared_ptr<HomePreferences> prefs);

    // One pass of the loop over the page keys as the loop has them: the
    // helper's progress and answer shown; true, once, after a book was put
    // into the Books folder.
    bool poll(const Navigation& nav);
    // A book that arrived is the library's to show.
    void poll(Turn& turn) override {
        if (poll(turn.nav)) turn.books_arrived = true;
    }
    bool working() const override { return helper_running(); }
    // The catalogue's form open, and its title (a search, an edit or an
    // addition).
    void focus(FocusView& focus) const override {
        hold_.with_window([&](const ui::MainWindow& w) {
            focus.catalogue_form_open = w.model()->get_catalogue_form_open();
            focus.catalogue_form_title = w.model()->get_catalogue_form_title().toStdString();
        });
    }
    // The page-turn input: one page back (-1) or on (+1).
    void turn_page(std::int32_t delta);
    // Stops a running helper (before a sleep or a hand-over).
    void cancel_helper() { state_->cancel_helper(); }
    bool helper_running() const { return state_->helper_running(); }

    Catalogues& state() noexcept { return *state_; }
    const Page& page() const noexcept { return page_; }
    const View& view() const noexcept { return view_; }

    void open_get_books() override;
    void get_books_back() override;
    void get_books_paged(int page) override;
    void get_books_row_chosen(int row) override;
    void catalogue_row_selected(int row) override;
    void catalogue_selection_cleared() override;
    void catalogue_menu_chosen(int index) override;
    void open_catalogue_search() override;
    void catalogue_form_edited(const std::string& text) override;
    void catalogue_form_accepted(const std::string& text) override;
    void catalogue_form_cancelled() override;

    Feature(const ui::MainWindow& window, std::shared_ptr<Catalogues> state);

private:
    // Runs work over the state and the page, then writes the view.
    template <class Work>
    void run(Work&& work);
    void refresh();

    WindowHold hold_;
    std::shared_ptr<Catalogues> state_;
    Page page_;
    View view_;
};

}  // namespace velmar_launcher::features::catalogues
