// The root's page functions: every way the window itself moves between pages.
#include <utility>

#include "session_window/window_model.h"

namespace velmar_launcher::ui {

void WindowModel::fn_open_page(const QString& key) {
    begin_batch();
    if (key == QStringLiteral("weather-setup")) set_weather_return_page(current_page_);
    set_open_panel({});
    set_opening_title({});
    set_current_page(key);
    end_batch();
}

void WindowModel::fn_select_page(const QString& key) {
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
    static const std::pair<const char*, Opening> openings[] = {
        {"update", &WindowCallbacks::open_update},         {"usb", &WindowCallbacks::open_usb_share},
        {"share", &WindowCallbacks::open_sharing},         {"developer", nullptr},
        {"sync", &WindowCallbacks::open_sync},             {"cloud", nullptr},
        {"addapps", &WindowCallbacks::open_add_apps},      {"return", &WindowCallbacks::open_return},
        {"time-zone", &WindowCallbacks::open_time_zones},  {"time-set", &WindowCallbacks::open_set_time},
        {"wifi-join", &WindowCallbacks::open_wifi_join},   {"wifi-edit", &WindowCallbacks::open_wifi_edit},
        {"wifi-login", &WindowCallbacks::wifi_join_other},
    };
    begin_batch();
    set_open_panel({});
    set_opening_title({});
    if (key == QStringLiteral("power")) {
        set_power_open_choice({});
        set_power_page(page);
    } else if (key == QStringLiteral("device")) {
        set_device_page(page);
    }
    for (const auto& [name, opening] : openings) {
        if (key != QLatin1String(name)) continue;
        if (opening) {
            (callbacks_.*opening)();
        } else {
            // The developer page and the cloud folder have one action
            // handler each; "open" shows the page.
            if (key == QStringLiteral("developer")) callbacks_.developer_action(QStringLiteral("open"));
            else callbacks_.cloud_action(QStringLiteral("open"));
        }
        end_batch();
        return;
    }
    if (key == QStringLiteral("weather-setup")) set_weather_return_page(QStringLiteral("appearance"));
    set_current_page(key);
    end_batch();
}

}  // namespace velmar_launcher::ui
