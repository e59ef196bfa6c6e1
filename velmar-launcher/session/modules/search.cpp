/*
 * Gathers books, apps and settings pages into one list of entries, runs the query over it and
 * turns a chosen row into a request for the session. An entry's target string links the two
 * halves: search_entries stores a book path, app id or page key there, and choose looks it up
 * again. The library or apps may have changed since the list was built, so choose checks books and
 * apps anew.
 */
#include "modules/search.h"

#include <sys/stat.h>

#include "velmar_launcher/cloud.h"

namespace velmar_launcher::modules::search {

namespace fs = std::filesystem;
using velmar_launcher::search::Kind;

std::vector<Entry> search_entries(std::span<const library::Book> books,
                                  std::span<const applications::AppRecord> apps, bool rclone_installed) {
    std::vector<Entry> out;
    // The 7 covers the cloud folder entry and the six pages below, so the vector need not grow.
    out.reserve(books.size() + apps.size() + 7);
    for (const auto& b : books) {
        // The path is the target that choose later passes to find. A book without a series still
        // gets the joining space after its author.
        out.push_back({b.title, b.author, b.author + " " + b.series.value_or(""), b.path.string(), Kind::Books});
    }
    for (const auto& a : apps) out.push_back({a.name, a.blurb, a.blurb, a.id, Kind::Apps});
    if (rclone_installed) {
        out.push_back({"Cloud folder", "Settings", "rclone dropbox drive onedrive nextcloud webdav s3 sync books",
                       "cloud", Kind::Settings});
    }
    static constexpr std::array<std::array<const char*, 3>, 6> kPages = {{
        {"Appearance", "appearance", "theme dark light home layout"},
        {"Date and time", "time", "clock timezone hour date"},
        {"Weather", "weather-setup", "forecast location town temperature celsius fahrenheit"},
        {"Wi-Fi", "wifi", "wireless network internet"},
        {"About", "about", "licence software"},
        {"Device information", "device", "version hardware storage folders address"},
    }};
    for (const auto& [title, target, keywords] : kPages) out.push_back({title, "Settings", keywords, target, Kind::Settings});
    return out;
}

std::shared_ptr<SearchPage> wire(const fs::path& root) {
    auto page = std::make_shared<SearchPage>();
    page->rclone_installed = cloud::CloudLayout::new_for(root).has_rclone();
    return page;
}

void refresh(SearchPage& page, const books::Books& library, const applications::Applications& apps,
             SearchView& view, std::string_view query) {
    // Entries are replaced before the query is set, and results are shown last, so the view
    // reflects the current library and apps.
    page.search.entries = search_entries(library.books, apps.apps, page.rclone_installed);
    page.search.set_query(query);
    page.search.show(view);
}

Chosen choose(const SearchPage& page, const books::Books& library, const applications::Applications& apps,
              SearchView& view, std::size_t row) {
    const Entry* e = page.search.result_at(row);
    // A row with no result behind it asks for nothing and leaves the status line alone.
    if (!e) return {};
    switch (e->kind) {
    case Kind::Books: {
        struct stat st {};
        const auto at = library.find(e->target);
        // The book must still be in the library and its path must still be a regular file. A
        // listed book whose file was deleted falls through to the kGone message.
        if (at && ::stat(e->target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return OpenBook{library.home_records[*at].path};
        break;
    }
    case Kind::Apps:
        if (const auto at = apps.find(e->target)) return StartApp{*at};
        break;
    case Kind::Settings: {
        OpenPage opened;
        // The page key and anchor arrive through the callback, which fills the local opened before
        // it is returned.
        velmar_launcher::search::open_result(
            [&](std::string_view key, std::int32_t anchor) { opened = {std::string(key), anchor}; }, e->target);
        return opened;
    }
    case Kind::InBooks: return {};
    }
    // Only a book or app that failed its check gets here; the other kinds have returned.
    view.search_status = std::string(kGone);
    return {};
}

}  // namespace velmar_launcher::modules::search
