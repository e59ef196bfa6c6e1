// The search page ("search"): what the session hands the search state to
// match while the user types (every library book, every app of the apps
// page, the cloud folder page when rclone is installed, and six settings
// pages) and what a chosen result opens.
//
// Its rows and callbacks are this folder's tables; the window's generator
// makes the view record SearchView and the intents SearchIntents from
// them. Feature is the page on the window.
//
//     auto search = features::search::Feature::wire(window, root, books, apps, open_cell, app_cell);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "features/apps/applications.h"
#include "modules/books.h"
#include "features/feature.h"
#include "features/window_hold.h"
#include "velmar_launcher/search.h"
#include "window/search_intents.h"
#include "views/search_view.h"

namespace velmar_launcher::features::search {

namespace books = modules::books;
namespace applications = features::apps;
namespace library = ::velmar_launcher::library;
using modules::BookRequestCell;
using modules::RequestCell;

using velmar_launcher::search::Entry;
// The results as the library's search writes them.
using Results = velmar_launcher::search::SearchView;

inline constexpr std::string_view kGone = "This item is no longer available. Search again.";

// Every searchable thing, books first, then apps, then settings pages.
std::vector<Entry> search_entries(std::span<const velmar_launcher::library::Book> books,
                                  std::span<const applications::AppRecord> apps, bool rclone_installed);

struct SearchPage {
    velmar_launcher::search::Search search;
    bool rclone_installed = false;  // looked at once, when wired
};

// An empty search; whether the root holds rclone.
std::shared_ptr<SearchPage> load(const std::filesystem::path& root);

// The entries made again from the library and the apps as they are now,
// the query run and the results written.
void refresh(SearchPage& page, const books::Books& library, const applications::Applications& apps, Results& view,
             std::string_view query);

// What a chosen result asks of the session.
struct OpenBook {
    std::filesystem::path path;  // the library's book
};
struct StartApp {
    std::size_t app_index = 0;  // into the apps list
};
struct OpenPage {
    std::string page;
    std::int32_t anchor = 0;
};
using Chosen = std::variant<std::monostate, OpenBook, StartApp, OpenPage>;

// The result on that row: a book whose file is still there, an app still
// listed, or a settings page. A book or app that has gone shows kGone in
// the status line; a heading or a hit inside a book asks nothing.
Chosen choose(const SearchPage& page, const books::Books& library, const applications::Applications& apps,
              Results& view, std::size_t row);

// The results under the window's rows (the query and the page it was
// opened from are the feature's own).
void show(const Results& results, ui::SearchView& view);

// The page on the window: the search over the library and the apps, its
// view, and the answers to the page's callbacks. A book or an app to open
// is only left in its request cell for the loop.
class Feature final : public ui::SearchIntents, public features::Feature {
public:
    // The search entry open: the window derives it from its rows.
    void focus(FocusView& focus) const override {
        hold_.with_window([&](const ui::MainWindow& w) { focus.search_entry_open = w.get_search_entry_open(); });
    }
    // An empty search, the 4 callbacks connected.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                         std::shared_ptr<books::Books> library,
                                         std::shared_ptr<applications::Applications> apps, BookRequestCell open_request,
                                         RequestCell app_open_request);

    SearchPage& state() noexcept { return *state_; }
    const ui::SearchView& view() const noexcept { return view_; }

    void open_search() override;
    void search_query_edited(const std::string& query) override;
    void search_submitted(const std::string& query) override;
    void search_result_chosen(int row) override;

    Feature(const ui::MainWindow& window, std::shared_ptr<SearchPage> state, std::shared_ptr<books::Books> library,
            std::shared_ptr<applications::Applications> apps, BookRequestCell open_request,
            RequestCell app_open_request);

private:
    WindowHold hold_;
    std::shared_ptr<SearchPage> state_;
    std::shared_ptr<books::Books> library_;
    std::shared_ptr<applications::Applications> apps_;
    BookRequestCell open_request_;
    RequestCell app_open_request_;
    Results results_;
    ui::SearchView view_;
};

}  // namespace velmar_launcher::features::search
