// My Apps on the main window ("apps"): the apps list (applications.h) five
// a page by category, the page's popup menus (sort, overflow, tile style,
// an app's own) and the app details sheet, which is the book details'
// sheet over an app.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record AppsView and
// the intents AppsIntents from them. Feature answers the intents over the
// list and writes the view after each. An app to start is only left in the
// app request cell for the loop.
//
//     auto apps = features::apps::Feature::wire(window, root, app_cell, profile);
//     apps->rebuild(root);  // after an install: the list read again
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "features/apps/applications.h"
#include "features/feature.h"
#include "features/window_hold.h"
#include "modules/view.h"
#include "features/apps/apps_list.h"
#include "window/apps_intents.h"
#include "views/apps_view.h"

namespace velmar_launcher::features::apps {

using View = ui::AppsView;
using modules::RequestCell;

// The list's page under the window's rows.
void show(const velmar_launcher::library::AppsListView& list, View& view);

class Feature final : public ui::AppsIntents, public features::Feature {
public:
    // The list made (the terminal's entry on a known device), the 11
    // callbacks connected, the page shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                         RequestCell app_request,
                                         const orvell_platform::DeviceProfile* device = orvell_platform::current());
    // The list again after an install of an earlier feature's turn.
    void poll(Turn& turn) override {
        if (turn.apps_installed) rebuild(root_);
    }

    // The list read again (an app was installed), the category and the page
    // kept, and shown.
    void rebuild(const std::filesystem::path& root,
                 const orvell_platform::DeviceProfile* device = orvell_platform::current());
    // A page key or swipe: the page `step` pages on (never before the
    // first; the list holds it at its last).
    void turn_page(int step);
    // The menu and the details sheet closed (the Home key, an opening that
    // leaves the page).
    void close_menu_and_details();

    Applications& state() noexcept { return *state_; }
    const Applications& state() const noexcept { return *state_; }
    // The list shared with the search, which finds apps in it.
    const std::shared_ptr<Applications>& shared_state() const noexcept { return state_; }
    const View& view() const noexcept { return view_; }

    void app_chosen(int index) override;
    void apps_paged(int page) override;
    void apps_category_chosen(int choice) override;
    void open_apps_sort_menu() override;
    void open_apps_menu() override;
    void open_app_tile_menu(int row) override;
    // The menu closes whatever was chosen; "Add apps" and a tile style are
    // the software pages' and the appearance's own callbacks.
    void menu_entry_chosen(int index) override;
    void close_menu() override;
    void close_app_details() override;
    void open_app_from_details() override;
    void app_details_tab_chosen(const std::string& tab) override;

    Feature(const ui::MainWindow& window, const std::filesystem::path& root, RequestCell app_request,
            const orvell_platform::DeviceProfile* device);

private:
    // The list's page shown again after its page or category moved.
    void show_page();

    WindowHold hold_;
    std::filesystem::path root_;
    velmar_launcher::library::AppsListView list_;
    View view_;
    std::shared_ptr<Applications> state_;
    RequestCell app_request_;
    // The app whose menu or details sheet was opened last.
    std::optional<std::size_t> menu_app_;
};

}  // namespace velmar_launcher::features::apps
