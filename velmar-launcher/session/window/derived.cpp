// What the main window computes from its own properties (derived.def), and
// the computed value of `collection_entry_title` until the logic writes it.
#include <cmath>

#include "window/pages.h"
#include "window/window_model.h"

namespace velmar_launcher::ui {

namespace {

// Pages of a paged list: ceil(rows / per_page), never below 1, and 1 for
// any quotient that is not a finite number (no rows a page).
int pages(double rows, double per_page) {
    const double q = std::ceil(rows / per_page);
    if (!std::isfinite(q) || q < 1.0) return 1;
    return static_cast<int>(q);
}

}  // namespace

void WindowModel::recompute_derived() {
    // Read once a recompute: a key no row has is no page.
    const Page page = page_named(current_page_.toStdString());
    const bool search = page == Page::Search;
    const bool wifi_login = page == Page::WifiLogin;
    put(text_input_active_, text_focus_ || page == Page::Terminal, Prop::text_input_active);
    put(search_entry_open_, search, Prop::search_entry_open);
    put(wifi_entry_open_, wifi_login, Prop::wifi_entry_open);

    put(add_apps_page_count_, pages(static_cast<double>(add_apps_rows_.rows().size()), 4), Prop::add_apps_page_count);
    put(wifi_join_page_count_, pages(static_cast<double>(wifi_panel_networks_.rows().size()), 8),
        Prop::wifi_join_page_count);
    put(wifi_edit_page_count_, pages(static_cast<double>(wifi_networks_.size()), 10), Prop::wifi_edit_page_count);

    const bool wide_entry = wifi_login || search;
    // The entry rows (entry=yes) and the pages that show their entry (Search's
    // and WifiLogin's, the wide ones placed below).
    put(entry_area_shown_, entry_open() || shows_entry(page), Prop::entry_area_shown);
    put(entry_area_x_, wide_entry ? 64.0f : 232.0f, Prop::entry_area_x);
    put(entry_area_y_, wifi_login ? 380.0f : search ? 300.0f : 440.0f, Prop::entry_area_y);
    put(entry_area_width_, wide_entry ? 1136.0f : 800.0f, Prop::entry_area_width);
    put(entry_area_height_, wifi_login && wifi_login_hidden_ ? 232.0f : 96.0f, Prop::entry_area_height);

    // Home with nothing over it: no popup drawn over every page and no row
    // that covers Home (a quick panel, Home's notice, the message line, the
    // keyboard), as their rows declare.
    put(home_idle_, page == Page::Home && !home_covered(), Prop::home_idle);

    const bool quiet = open_panel_.isEmpty() && !text_input_active_;
    put(taps_private_, page == Page::Lock || text_input_active_, Prop::taps_private);
    put(page_quiet_, quiet, Prop::page_quiet);
    put(carousel_idle_, home_idle_ && (home_carousel_ || home_wide_carousel_), Prop::carousel_idle);
    put(settings_paged_, quiet && (page == Page::Power || page == Page::Device), Prop::settings_paged);
    put(chooser_paged_, quiet && page == Page::Library && !chooser_collection_.isEmpty() && chooser_page_count_ >= 2,
        Prop::chooser_paged);
    put(apps_covered_, !menu_key_.isEmpty() || !app_details_id_.isEmpty() || !open_panel_.isEmpty(),
        Prop::apps_covered);

    // The Bluetooth lists: 72 + 140 per row + 24 + 774 + 50 + 22 above the
    // lower list once the upper one has rows.
    const float list_height = bluetooth_message_.isEmpty() ? 1425.0f : 1317.0f;
    const auto devices = static_cast<float>(bluetooth_devices_.rows().size());
    const float devices_length = devices == 0 ? 846.0f : 72.0f + 140.0f * devices + 24.0f + 774.0f + 50.0f + 22.0f;
    const double per_page = std::floor((static_cast<double>(list_height) - devices_length) / 140.0);
    const int rows_per_page = std::isfinite(per_page) && per_page >= 1.0 ? static_cast<int>(per_page) : 1;
    put(bluetooth_list_height_, list_height, Prop::bluetooth_list_height);
    put(bluetooth_devices_length_, devices_length, Prop::bluetooth_devices_length);
    put(bluetooth_available_rows_per_page_, rows_per_page, Prop::bluetooth_available_rows_per_page);
    put(bluetooth_list_page_count_,
        pages(static_cast<double>(bluetooth_available_devices_.rows().size()), rows_per_page),
        Prop::bluetooth_list_page_count);

    if (bound(Prop::collection_entry_title)) {
        put(collection_entry_title_,
            entry_is_folder_ ? QStringLiteral("Rename this folder") : QStringLiteral("Rename this file"),
            Prop::collection_entry_title);
    }
}

}  // namespace velmar_launcher::ui
