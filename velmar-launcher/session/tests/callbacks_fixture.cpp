/*
 * Builds a throwaway install root on disk with a few books, one collection and one saved
 * catalogue, then creates the real window over an in-memory frame and wires the launcher's
 * features to it. The constructor's order matters: files come first, then the frame and window,
 * then settings with the test's clocks, then the features, because later ones take earlier ones as
 * arguments. Tests drive the window and read results through the kept state pointers, while a
 * polling helper stands in for the loop when a catalogue helper is running. A text snapshot of
 * window, feature and file state lets two moments be compared. Teardown runs the other way, from
 * helper to window to frame.
 */
#include "callbacks_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <variant>

#include "modules/preferences.h"
#include "features/library/library.h"
#include "window/window_model.h"
#include "features/catalogues/opds/catalogues.h"
#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/host.h"

namespace callbacks_test {

namespace tk = velmar_ui::toolkit;
using namespace std::chrono_literals;

namespace {

std::string q(const QString& s) { return s.toStdString(); }

// A fixture that cannot be made ends the test program: every row needs it.
#define FIXTURE_REQUIRE(cond, what)                                                     \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::fprintf(stderr, "callbacks fixture: %s: %s\n", #cond, (what).c_str()); \
            std::abort();                                                               \
        }                                                                               \
    } while (0)

}  // namespace

// The lambdas handed out below capture this, so the session must stay at one address for as long
// as the features can call them.
Session::Session() : root_(dir / "root") {
    for (const char* folder : {"books", "data", "cache", "prefs", "bin", "run"}) fs::create_directories(root_ / folder);
    for (const char* title : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf"})
        orvell_testing::put(book(title), std::string("The text of ") + title + ".\n");
    // One collection, Holiday, with Alpha as its only member; the other six books belong to none.
    orvell_testing::put(root_ / "data/collections.tab", "[Holiday]\ncreated=5\n" + book("Alpha").string() + "\n");
    const auto saved =
        velmar_launcher::opds::save_catalogues(root_ / "data", {{"Closed shop", "http://127.0.0.1:9/opds"}});
    // The result is true on failure here, hence the negation, unlike attached and made below,
    // which are true on success.
    FIXTURE_REQUIRE(!saved, std::string("catalogues.tab"));

    // The host gets a bare pointer into this buffer, so it must not be resized or freed until the
    // destructor has detached the frame.
    frame_.assign(1404u * 1872u, 0xFFFF);
    tk::Host& host = tk::harness::host();
    auto attached = host.attach_frame({frame_.data(), 1404, 1872, 1404});
    FIXTURE_REQUIRE(attached, attached ? std::string() : attached.error().text());
    auto made = velmar_launcher::ui::MainWindow::create();
    FIXTURE_REQUIRE(made, made ? std::string() : made.error().text());
    window_.emplace(std::move(*made));
    const auto& w = *window_;

    const orvell_records::prefs::Store store{
        .mounts = root_ / "no-mounts", .dir = root_ / "prefs", .card = std::nullopt};
    // The power settings are shown with the clock that load_settings supplied; the test's clock
    // replaces it only afterwards.
    settings = mod::preferences::load_settings(store, "1767225600");  // the build: 2026-01-01 00:00 UTC
    mod::preferences::show_power_settings(*settings, settings->wall());
    appearance_feature = velmar_launcher::features::appearance::Feature::wire(w, settings);
    // Both clocks read the session's members at each call, so a test moves time by assigning wall
    // or steady, without waiting.
    settings->wall = [this] { return wall; };
    settings->clock_jobs.now = [this] { return steady; };
    clock_feature = velmar_launcher::features::clock::Feature::wire(w, settings);

    mod::books::Options options;
    options.prefs = store;
    options.now = [this] { return steady; };
    // Only the books state is kept from this feature. It has to exist before search is wired,
    // which takes both books and apps.
    books =
        velmar_launcher::features::library::Feature::wire(w, root_, {library, home}, open_request, options)->books();
    apps = velmar_launcher::features::apps::Applications::wire(apps_view, root_, nullptr);
    get_books_feature = velmar_launcher::features::catalogues::Feature::wire(w, root_, settings);
    // A pointer into the feature's own state, as are search, cloud, sync and weather below: each
    // is valid only while its feature lives.
    get_books = &get_books_feature->state();
    search_feature =
        velmar_launcher::features::search::Feature::wire(w, root_, books, apps, open_request, app_open_request);
    search = &search_feature->state();
    cloud_feature = velmar_launcher::features::cloud::Feature::wire(
        w, root_, [this] { return steady; }, root_ / "sys");
    cloud = &cloud_feature->state();
    sync_feature = velmar_launcher::features::sync::Feature::wire(w, root_, [this] { return wall; });
    sync = &sync_feature->state();
    weather_feature = velmar_launcher::features::weather::Feature::wire(
        w, root_, settings, [this] { return wall; }, [this] { return steady; });
    weather = &weather_feature->state();
}

// A running helper is cancelled and then polled until it is gone. That must come before the window
// is reset, since settling reads the current page from it.
Session::~Session() {
    if (get_books && get_books->helper) {
        get_books->cancel_helper();
        settle_get_books();
    }
    // The window goes before the frame it draws on, and the host then processes what is still
    // pending. The host itself comes from the harness and outlives the session.
    window_.reset();
    tk::Host& host = tk::harness::host();
    host.detach_frame();
    host.process();
}

// Compares whole lines, so "a=1" is not found in a file that holds only "a=10".
bool Session::home_conf_says(const std::string& line) const {
    std::istringstream lines(home_conf());
    std::string l;
    while (std::getline(lines, l))
        if (l == line) return true;
    return false;
}

// Polls every 5 ms for at most 30 seconds. The page is read once, before the first poll, and the
// poll's result is dropped, so a book that landed is not rescanned into the library here.
void Session::settle_get_books() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    mod::Navigation nav{q(window().get_current_page()), ""};
    while (get_books->helper && std::chrono::steady_clock::now() < until) {
        (void)get_books_feature->poll(nav);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(get_books->helper) << "the catalogue helper never answered";
}

// Mixes what the window shows with what the features hold, so a change in just one of them still
// alters the text. An unset optional prints as "-".
std::string Session::fingerprint() const {
    const auto* m = window_->model();
    std::ostringstream o;
    o << "requests " << open_request->value_or("-").string() << " " << *app_open_request << "\n";
    o << "page " << q(m->get_current_page()) << " panel " << q(m->get_open_panel()) << " setup " << m->get_setup_step()
      << "\n";
    o << "library " << q(m->get_library_notice()) << "|" << q(m->get_library_menu_key()) << "|"
      << q(m->get_details_title()) << "|" << q(m->get_details_tab()) << "|" << q(m->get_opening_title()) << "|"
      << m->get_collection_entry_open() << "|" << q(m->get_collection_entry_message()) << "|"
      << q(m->get_chooser_collection()) << "|" << q(m->get_chooser_message()) << "|" << m->get_library_group_mode()
      << "|" << m->get_library_page() << "|" << q(m->get_library_group_title()) << "\n";
    const auto& b = *books;
    // The removal guard is recorded only as present or absent, and the editor's members only as a
    // count, so swapping one member for another does not show here.
    o << "books " << b.page << " " << static_cast<int>(b.grouping) << " " << b.open_group.value_or("-") << " "
      << b.menu_key << " " << (b.selected ? b.selected->path.string() : "-") << " " << b.position << " "
      << static_cast<int>(b.sort) << " " << static_cast<int>(b.filter) << " " << b.removal_guard.has_value() << " "
      << b.editor.edited.value_or("-") << " " << b.editor.member_copy.size() << " " << b.editor.chooser_page << "\n";
    o << "choices " << m->get_app_tile_index() << " " << m->get_home_layout_index() << " " << m->get_stats_card_index()
      << " " << m->get_home_carousel() << m->get_home_wide_carousel() << m->get_covers_full_screen()
      << m->get_sleep_images() << m->get_sleep_without_text() << m->get_show_battery_percentage() << "\n";
    const auto& c = settings->clock;
    o << "clock " << q(m->get_date_time_text()) << "|" << q(m->get_clock_message()) << "|" << m->get_time_zone_page()
      << "|" << q(m->get_time_zone_label()) << "|" << c.area << "|" << c.page << "|" << c.zone << "|" << c.set_time.days
      << ":" << c.set_time.hour << ":" << c.set_time.minute << "|" << settings->clock_jobs.running() << "\n";
    // 99 stands for no open row menu.
    const auto& g = get_books->browser;
    o << "get-books " << q(m->get_get_books_status()) << "|" << m->get_catalogue_form_open() << "|"
      << q(m->get_catalogue_form_message()) << "|" << g.feed_open << "|" << g.row_menu.value_or(99) << "|"
      << g.form.has_value() << "|" << g.epub3_only << "|" << get_books->helper.has_value() << "|" << g.notice << "\n";
    o << "search " << q(m->get_search_status()) << "|" << q(m->get_search_return_page()) << "|"
      << m->search_rows_list().size() << "|" << search->search.query() << "\n";
    o << "cloud " << q(m->get_cloud_status_text()) << "|" << m->get_cloud_folder_entry_open() << "|" << cloud->remote
      << "|" << cloud->folder << "|" << cloud->enabled << "|" << cloud->status << "\n";
    o << "sync " << q(m->get_sync_status()) << "|" << m->get_sync_form_open() << "|" << q(m->get_sync_form_prompt())
      << "|" << q(m->get_sync_form_echo()) << "|" << sync->pending_key << "|" << sync->form_field.has_value() << "|"
      << sync->job.has_value() << "\n";
    o << "weather " << q(m->get_weather_search_message()) << "|" << m->get_place_entry_open() << "|"
      << weather->places.size() << "|" << weather->job.has_value() << "\n";
    for (const char* f : {"prefs/home.conf", "data/collections.tab", "data/catalogues.tab",
                          "preferences/sync/sync.conf", "data/cloud/settings.conf"})
        o << f << ":\n" << orvell_testing::slurp(root_ / f) << "\n";
    // With the error code, a books folder that cannot be opened lists nothing instead of throwing.
    // Subfolders appear by name only, without their contents.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_ / "books", ec)) o << e.path().filename().string() << " ";
    return o.str();
}

}  // namespace callbacks_test
