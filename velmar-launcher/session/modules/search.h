// The search page ("search"): what the session hands the search state to
// match while the user types (every library book, every app of the apps
// page, the cloud folder page when rclone is installed, and six settings
// pages) and what a chosen result opens.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "modules/applications.h"
#include "modules/books.h"
#include "velmar_launcher/search.h"

namespace velmar_launcher::modules::search {

using velmar_launcher::search::Entry;
using velmar_launcher::search::SearchView;

inline constexpr std::string_view kGone = "This item is no longer available. Search again.";

// Every searchable thing, books first, then apps, then settings pages.
std::vector<Entry> search_entries(std::span<const library::Book> books,
                                  std::span<const applications::AppRecord> apps, bool rclone_installed);

struct SearchPage {
    velmar_launcher::search::Search search;
    bool rclone_installed = false;  // looked at once, when wired
};

// An empty search; whether the root holds rclone.
std::shared_ptr<SearchPage> wire(const std::filesystem::path& root);

// The entries made again from the library and the apps as they are now,
// the query run and the results written.
void refresh(SearchPage& page, const books::Books& library, const applications::Applications& apps,
             SearchView& view, std::string_view query);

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
              SearchView& view, std::size_t row);

}  // namespace velmar_launcher::modules::search
