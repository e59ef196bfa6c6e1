// The root's page functions: every way the window itself moves between pages.
#include <utility>

#include "window/pages.h"
#include "window/window_model.h"

namespace velmar_launcher::ui {

namespace {

// The page a key names, None for a key no row has.
Page page_of(const QString& key) { return page_named(key.toStdString()); }

QString key_text(Page page) {
    const std::string_view k = key(page);
    return QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size()));
}

}  // namespace

void WindowModel::fn_show_page(const QString& key) { set_current_page(key); }

void WindowModel::fn_open_panel(const QString& key) { set_open_panel(key); }

void WindowModel::fn_open_page(const QString& key) {
    begin_batch();
    if (page_of(key) == Page::WeatherSetup) set_weather_return_page(current_page_);
    set_open_panel({});
    set_opening_title({});
    set_current_page(key);
    end_batch();
}

bool WindowModel::fn_close_popup() {
    // The popups over a page, topmost first (the slots' order): the open one
    // is cancelled as its own cancel control would, so the session's state
    // follows, and its property is cleared here too, so it closes also where
    // no handler answers. A quick panel is not one of them: it stays open
    // over a page reached by a back control.
    WindowCallbacks& cb = callbacks_;
    const auto clear_flag = [this](bool (WindowModel::*get)() const, void (WindowModel::*set)(bool),
                                   void (WindowCallbacks::*cancel)(), WindowCallbacks& c) {
        if (!(this->*get)()) return false;
        if (cancel) (c.*cancel)();
        (this->*set)(false);
        return true;
    };
    const auto clear_text = [this](QString (WindowModel::*get)() const, void (WindowModel::*set)(QString),
                                   void (WindowCallbacks::*cancel)(), WindowCallbacks& c) {
        if ((this->*get)().isEmpty()) return false;
        if (cancel) (c.*cancel)();
        (this->*set)(QString());
        return true;
    };
    using M = WindowModel;
    using C = WindowCallbacks;
    begin_batch();
    const bool closed =
        clear_flag(&M::get_message_dialog_open, &M::set_message_dialog_open, nullptr, cb) ||
        clear_flag(&M::get_sync_form_open, &M::set_sync_form_open, &C::sync_form_cancelled, cb) ||
        clear_flag(&M::get_bluetooth_name_entry_open, &M::set_bluetooth_name_entry_open,
                   &C::bluetooth_name_entry_cancelled, cb) ||
        clear_flag(&M::get_cloud_folder_entry_open, &M::set_cloud_folder_entry_open, &C::cloud_folder_entry_cancelled,
                   cb) ||
        clear_flag(&M::get_catalogue_form_open, &M::set_catalogue_form_open, &C::catalogue_form_cancelled, cb) ||
        clear_flag(&M::get_place_entry_open, &M::set_place_entry_open, &C::place_entry_cancelled, cb) ||
        clear_flag(&M::get_collection_entry_open, &M::set_collection_entry_open, &C::collection_entry_cancelled, cb) ||
        clear_text(&M::get_opening_title, &M::set_opening_title, &C::keep_book, cb) ||
        clear_text(&M::get_chooser_collection, &M::set_chooser_collection, &C::close_collection_editor, cb) ||
        clear_text(&M::get_details_title, &M::set_details_title, &C::close_library_sheet, cb) ||
        clear_text(&M::get_app_details_id, &M::set_app_details_id, &C::close_app_details, cb) ||
        // The menus a page draws over itself, and the power page's open
        // choice list.
        clear_text(&M::get_menu_key, &M::set_menu_key, &C::close_menu, cb) ||
        clear_text(&M::get_library_menu_key, &M::set_library_menu_key, &C::library_menu_closed, cb) ||
        clear_text(&M::get_get_books_menu_key, &M::set_get_books_menu_key, &C::catalogue_selection_cleared, cb) ||
        clear_flag(&M::get_home_overlay_shown, &M::set_home_overlay_shown, &C::home_overlay_tapped, cb) ||
        clear_text(&M::get_power_open_choice, &M::set_power_open_choice, nullptr, cb);
    end_batch();
    return closed;
}

void WindowModel::fn_show_notice(const QString& title, const QString& detail, const QString& return_page) {
    begin_batch();
    set_device_notice_title(title);
    set_device_notice_detail(detail);
    set_device_notice_return_page(return_page);
    set_current_page(key_text(Page::DeviceNotice));
    end_batch();
}

void WindowModel::fn_select_page(const QString& key) {
    // A back control first closes what lies open over its page.
    if (fn_close_popup()) return;
    if (setup_step_ >= 0) {
        // A back control during the first-run setup steps the setup back;
        // moving on is the setup's own buttons' work.
        callbacks_.setup_back();
        return;
    }
    set_current_page(key);
}

void WindowModel::fn_page_opened(const QString& key, int page) {
    // The pages whose data is read when they open: their callback's handler
    // refreshes it and shows the page (under the key it chooses).
    using Opening = void (WindowCallbacks::*)();
    static const std::pair<Page, Opening> openings[] = {
        {Page::Update, &WindowCallbacks::open_update},
        {Page::Usb, &WindowCallbacks::open_usb_share},
        {Page::Share, &WindowCallbacks::open_sharing},
        {Page::Developer, nullptr},
        {Page::Sync, &WindowCallbacks::open_sync},
        {Page::Cloud, nullptr},
        {Page::AddApps, &WindowCallbacks::open_add_apps},
        {Page::ReturnToStock, &WindowCallbacks::open_return},
        {Page::TimeZone, &WindowCallbacks::open_time_zones},
        {Page::TimeSet, &WindowCallbacks::open_set_time},
        {Page::WifiJoin, &WindowCallbacks::open_wifi_join},
        {Page::WifiEdit, &WindowCallbacks::open_wifi_edit},
        {Page::WifiLogin, &WindowCallbacks::wifi_join_other},
    };
    const Page shown = page_of(key);
    begin_batch();
    set_open_panel({});
    set_opening_title({});
    if (shown == Page::Power) {
        set_power_open_choice({});
        set_power_page(page);
    } else if (shown == Page::Device) {
        set_device_page(page);
    }
    for (const auto& [named, opening] : openings) {
        if (shown != named) continue;
        if (opening) {
            (callbacks_.*opening)();
        } else {
            // The developer page and the cloud folder have one action
            // handler each; "open" shows the page.
            if (shown == Page::Developer)
                callbacks_.developer_action(QStringLiteral("open"));
            else
                callbacks_.cloud_action(QStringLiteral("open"));
        }
        end_batch();
        return;
    }
    if (shown == Page::WeatherSetup) set_weather_return_page(key_text(Page::Appearance));
    set_current_page(key);
    end_batch();
}

}  // namespace velmar_launcher::ui
