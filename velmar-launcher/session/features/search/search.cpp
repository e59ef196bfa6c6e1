/*
 * Gathers books, apps and settings pages into one list of entries, has the search state match a
 * query against it, and turns a chosen row into a value that says what to open. Opening the page
 * or submitting a query rebuilds the entries, while typing only reruns the query on the ones
 * already held. Results pass through two records: the search writes results_, and show copies that
 * into view_. A chosen book or app is left in a request cell, whereas a settings page is opened
 * through the window's model once hold_.run has returned.
 */
#include "features/search/search.h"

#include <sys/stat.h>

#include "features/cloud/cloud_folder.h"

namespace velmar_launcher::features::search {

namespace fs = std::filesystem;
using velmar_launcher::search::Kind;

std::vector<Entry> search_entries(std::span<const velmar_launcher::library::Book> books,
                                  std::span<const applications::AppRecord> apps, bool rclone_installed) {
    std::vector<Entry> out;
    // Room for the most there can be: the six pages of kPages and the cloud folder make 7.
    out.reserve(books.size() + apps.size() + 7);
    for (const auto& b : books) {
        // A book without a series keeps the joining space, so its keywords read "Frank Herbert ".
        // The path is the target that choose looks up again.
        out.push_back({b.title, b.author, b.author + " " + b.series.value_or(""), b.path, Kind::Books});
    }
    // The id is the target, not the position, so a change in the apps list cannot make an old
    // result start another app.
    for (const auto& a : apps) out.push_back({a.name, a.blurb, a.blurb, a.id, Kind::Apps});
    if (rclone_installed) {
        out.push_back({"Cloud folder", "Settings", "rclone dropbox drive onedrive nextcloud webdav s3 sync books",
                       key_of(ui::Page::Cloud), Kind::Settings});
    }
    // A settings result opens its page: its key is the result's target.
    struct SettingsPage {
        const char* title;
        ui::Page page;
        const char* keywords;
    };
    // The rows are listed in this order. An extra row does not compile until the size is raised
    // too, and a missing one would leave null pointers to be read below.
    static constexpr std::array<SettingsPage, 6> kPages = {{
        {"Appearance", ui::Page::Appearance, "theme dark light home layout"},
        {"Date and time", ui::Page::Time, "clock timezone hour date"},
        {"Weather", ui::Page::WeatherSetup, "forecast location town temperature celsius fahrenheit"},
        {"Wi-Fi", ui::Page::Wifi, "wireless network internet"},
        {"About", ui::Page::About, "licence software"},
        {"Device information", ui::Page::Device, "version hardware storage folders address"},
    }};
    for (const auto& [title, page, keywords] : kPages)
        out.push_back({title, "Settings", keywords, key_of(page), Kind::Settings});
    return out;
}

std::shared_ptr<SearchPage> load(const fs::path& root) {
    auto page = std::make_shared<SearchPage>();
    page->rclone_installed = ::velmar_launcher::cloud::CloudLayout::new_for(root).has_rclone();
    return page;
}

void refresh(SearchPage& page, const books::Books& library, const applications::Applications& apps, Results& view,
             std::string_view query) {
    // The entries go in first, so that the query and the results written after it are about the
    // new list.
    page.search.entries = search_entries(library.books, apps.apps, page.rclone_installed);
    page.search.set_query(query);
    page.search.show(view);
}

Chosen choose(const SearchPage& page, const books::Books& library, const applications::Applications& apps,
              Results& view, std::size_t row) {
    // A heading has no result behind it: it returns here and leaves the status line as it was.
    const Entry* e = page.search.result_at(row);
    if (!e) return {};
    switch (e->kind) {
        case Kind::Books: {
            struct stat st {};
            const auto at = library.find(e->target);
            // Being listed is not enough, since the file can be deleted while the library still
            // names it. A failed stat or a directory at that path counts as gone.
            if (at && ::stat(e->target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                return OpenBook{library.home_records[*at].path};
            break;
        }
        case Kind::Apps:
            if (const auto at = apps.find(e->target)) return StartApp{*at};
            break;
        case Kind::Settings: {
            OpenPage opened;
            velmar_launcher::search::open_result(
                [&](std::string_view key, std::int32_t anchor) {
                    // The key comes as a view, so it is copied for opened to own.
                    opened = {std::string(key), anchor};
                },
                e->target);
            return opened;
        }
        case Kind::InBooks:
            return {};
    }
    // Reached only by a book or an app that has gone. search_result_chosen compares the status
    // with this same text.
    view.search_status = std::string(kGone);
    return {};
}

void show(const Results& results, ui::SearchView& view) {
    view.search_rows = results.search_rows;
    view.search_status = results.search_status;
    view.search_status_y = static_cast<float>(results.search_status_y);
}

// ---- the page on the window -------------------------------------------------

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<SearchPage> state, std::shared_ptr<books::Books> library,
                 std::shared_ptr<applications::Applications> apps, BookRequestCell open_request,
                 RequestCell app_open_request)
    : hold_(window, "search"),
      state_(std::move(state)),
      library_(std::move(library)),
      apps_(std::move(apps)),
      open_request_(std::move(open_request)),
      app_open_request_(std::move(app_open_request)) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const fs::path& root,
                                       std::shared_ptr<books::Books> library,
                                       std::shared_ptr<applications::Applications> apps, BookRequestCell open_request,
                                       RequestCell app_open_request) {
    auto feature = std::make_shared<Feature>(window, load(root), std::move(library), std::move(apps),
                                             std::move(open_request), std::move(app_open_request));
    ui::connect(window, feature);
    return feature;
}

void Feature::open_search() {
    bool opened = false;
    hold_.run(view_, [&](Navigation& nav) {
        if (page_is(nav, ui::Page::Search)) return false;  // the typed query stays
        // The entries are made again, so that books and apps added since are found.
        refresh(*state_, *library_, *apps_, results_, "");
        show(results_, view_);
        view_.search_query.clear();
        // Read before nav is overwritten, or the search page would become its own return page.
        view_.search_return_page = nav.current_page;
        nav = {key_of(ui::Page::Search), ""};
        opened = true;
        return true;
    });
    if (!opened) return;
    // The first-run setup and the weather place entry are left behind (the
    // entry as its Cancel closes it).
    hold_.with_window([](const ui::MainWindow& w) {
        // With the step at -1 the setup's navigate ignores its buttons.
        w.set_setup_step(-1);
        if (w.get_place_entry_open()) w.invoke_place_entry_cancelled();
    });
}

void Feature::search_submitted(const std::string& query) {
    hold_.run(view_, [&](Navigation&) {
        refresh(*state_, *library_, *apps_, results_, query);
        show(results_, view_);
        view_.search_query = query;
    });
}

// The entries are not rebuilt here, so a book deleted since can still be listed; choose catches it
// when its row is taken.
void Feature::search_query_edited(const std::string& query) {
    hold_.run(view_, [&](Navigation&) {
        state_->search.set_query(query);
        state_->search.show(results_);
        show(results_, view_);
        view_.search_query = query;
    });
}

void Feature::search_result_chosen(int row) {
    // A negative row would become a huge index in the cast below.
    if (row < 0) return;
    std::optional<OpenPage> page;
    hold_.run(view_, [&](Navigation&) {
        // Cleared so that finding kGone afterwards can only come from this choice and not from an
        // earlier one.
        results_.search_status.clear();
        const Chosen chosen = choose(*state_, *library_, *apps_, results_, static_cast<std::size_t>(row));
        // The status has to be asked, because choose returns std::monostate for a heading as well
        // as for something gone.
        if (results_.search_status == kGone) {
            // Said until the next query: the results are shown again under it.
            state_->search.error = std::string(kGone);
        }
        state_->search.show(results_);
        show(results_, view_);
        // With std::monostate none of the branches is taken and no request is left.
        if (const auto* book = std::get_if<OpenBook>(&chosen)) {
            *open_request_ = book->path;
        } else if (const auto* app = std::get_if<StartApp>(&chosen)) {
            *app_open_request_ = static_cast<std::int64_t>(app->app_index);
        } else if (const auto* settings = std::get_if<OpenPage>(&chosen)) {
            page = *settings;
            return false;  // the settings page is shown instead
        }
        return true;
    });
    // The window's own entry into a page, anchor and all.
    if (page) {
        // Done after run has returned, from a copy, as chosen ends with the callback above.
        hold_.with_window([&](const ui::MainWindow& w) {
            w.model()->fn_page_opened(QString::fromStdString(page->page), page->anchor);
        });
    }
}

}  // namespace velmar_launcher::features::search
