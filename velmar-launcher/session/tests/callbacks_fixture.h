// The session's modules wired onto a real main window over a scratch
// install root: the library (seven plain-text books and one collection),
// the settings state over a preferences folder of its own, Get books with
// one catalogue, search over the library and the apps, the cloud folder,
// sync and weather, with both request cells. Clocks are the test's own.
// Nothing is drawn: tests raise the window's callbacks and read its
// members and the modules' states.
//
// One fixture at a time in a process (the toolkit host has one window).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/books.h"
#include "features/appearance/appearance.h"
#include "features/catalogues/catalogues.h"
#include "features/clock/clock.h"
#include "features/cloud/cloud.h"
#include "features/apps/applications.h"
#include "features/search/search.h"
#include "modules/settings_state.h"
#include "features/sync/sync.h"
#include "features/weather/weather.h"
#include "orvell_testing/files.h"
#include "window/main_window.h"
#include "features/apps/apps_list.h"
#include "features/library/home/home.h"
#include "velmar_launcher/search.h"

namespace callbacks_test {

namespace fs = std::filesystem;
namespace mod = velmar_launcher::modules;

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const velmar_launcher::ui::MainWindow& window() const { return *window_; }
    const fs::path& root() const { return root_; }

    // Files under the root, and the books by title ("Alpha" ... "Golf").
    fs::path book(const std::string& title) const { return root_ / "books" / (title + ".txt"); }
    std::string file(const fs::path& relative) const { return orvell_testing::slurp(root_ / relative); }
    std::string home_conf() const { return orvell_testing::slurp(root_ / "prefs/home.conf"); }
    // A home.conf line, e.g. "library-view=cover", is there.
    bool home_conf_says(const std::string& line) const;

    // Everything a tap could change, as one text: the request cells, the
    // page keys and the members the handlers write, the modules' own
    // fields and the files they save. Equal before and after means the tap
    // changed nothing.
    std::string fingerprint() const;

    // Polls Get books like the loop until no helper runs.
    void settle_get_books();

    orvell_testing::TempDir dir;
    std::chrono::steady_clock::time_point steady{std::chrono::hours(1)};
    std::int64_t wall = 1767268800;  // 2026-01-01 12:00 UTC

    mod::BookRequestCell open_request = std::make_shared<std::optional<std::filesystem::path>>();
    mod::RequestCell app_open_request = std::make_shared<std::int64_t>(-1);

    mod::books::LibraryView library;
    velmar_launcher::features::library::home::Record home;
    velmar_launcher::library::AppsListView apps_view;

    std::shared_ptr<mod::preferences::SettingsState> settings;
    std::shared_ptr<velmar_launcher::features::appearance::Feature> appearance_feature;
    std::shared_ptr<velmar_launcher::features::clock::Feature> clock_feature;
    std::shared_ptr<mod::books::Books> books;
    std::shared_ptr<velmar_launcher::features::apps::Applications> apps;
    std::shared_ptr<velmar_launcher::features::catalogues::Feature> get_books_feature;
    velmar_launcher::features::catalogues::Catalogues* get_books = nullptr;  // the feature's state
    std::shared_ptr<velmar_launcher::features::search::Feature> search_feature;
    velmar_launcher::features::search::SearchPage* search = nullptr;  // the feature's state
    std::shared_ptr<velmar_launcher::features::cloud::Feature> cloud_feature;
    velmar_launcher::cloud::Cloud* cloud = nullptr;  // the feature's state
    std::shared_ptr<velmar_launcher::features::sync::Feature> sync_feature;
    velmar_launcher::features::sync::Sync* sync = nullptr;  // the feature's state
    std::shared_ptr<velmar_launcher::features::weather::Feature> weather_feature;
    velmar_launcher::features::weather::Weather* weather = nullptr;  // the feature's state

private:
    fs::path root_;
    std::vector<std::uint16_t> frame_;
    std::optional<velmar_launcher::ui::MainWindow> window_;
};

}  // namespace callbacks_test
