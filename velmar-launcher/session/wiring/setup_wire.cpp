// The session's notice page, the fixed notes of the Wi-Fi, time and power
// pages, and the page keys' turn of the paged settings pages. (The
// first-run setup is a feature of its own, features/setup/.)
#include <algorithm>

#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::setup {

namespace {

QStringList lines(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out.push_back(QString::fromUtf8(t));
    return out;
}

int clamp_page(int page, int count) { return std::clamp(page, 0, std::max(count - 1, 0)); }

}  // namespace

void show_device_notice(const ui::MainWindow& w, const std::string& title, const std::string& key,
                        const std::vector<std::string>& detail_lines) {
    std::string detail;
    for (const auto& line : detail_lines) {
        if (!detail.empty()) detail += "\n\n";
        detail += line;
    }
    auto batch = w.batch();
    w.set_open_panel({});
    w.model()->fn_show_notice(QString::fromStdString(title), QString::fromStdString(detail),
                              QString::fromStdString(key));
}

void power_off_failed(const ui::MainWindow& w, const std::string& error) {
    show_device_notice(w, "Power off", "power",
                       {"Could not power off: " + error, "The device is still running. You can try again or use Sleep."});
}

void restart_failed(const ui::MainWindow& w, const std::string& error) {
    show_device_notice(w, "Restart", "power",
                       {"Could not restart: " + error,
                        "The device is still running. You can try again or use Power off."});
}

void show_notices(const ui::MainWindow& window) {
    {
        auto batch = window.batch();
        window.set_power_status_text(QStringLiteral("Not configured"));
        window.set_wifi_notes(lines({"Saved networks reconnect automatically while Wi-Fi is on.",
                                     "Wi-Fi stays on while this development session is awake. Automatic idle shutoff "
                                     "is not enabled.",
                                     "The reMarkable system manages the radio during sleep."}));
        window.set_time_notes(lines({"The reMarkable system sets the clock when online.",
                                     "Choose your time zone and clock format here.",
                                     "Set the date and time manually when offline."}));
        window.set_sync_summary(QStringLiteral("Not available"));
    }
    window.on_open_wifi_power_saving([weak = window.as_weak()] {
        const auto w = weak.upgrade();
        if (!w) return;
        show_device_notice(*w, "Wi-Fi power saving", "wifi",
                           {"Automatic Wi-Fi idle shutoff is not enabled in this development session.",
                            "The Wi-Fi switch works normally. Turning it off also closes the development connection."});
    });
}

void turn_page(const ui::MainWindow& w, int d) {
    if (!w.get_open_panel().isEmpty() || w.get_text_input_active()) return;
    const std::string page = w.get_current_page().toStdString();
    const auto* m = w.model();
    if (page == "power") {
        if (!w.get_power_open_choice().isEmpty()) return;
        w.set_power_page(m->get_power_page() + d > 0 ? 1 : 0);
    } else if (page == "device") {
        w.set_device_page(std::clamp(m->get_device_page() + d, 0, 2));
    } else if (page == "addapps") {
        w.invoke_add_apps_paged(clamp_page(m->get_add_apps_page() + d, w.get_add_apps_page_count()));
    } else if (page == "time-zone") {
        w.invoke_time_zone_paged(clamp_page(m->get_time_zone_page() + d, m->get_time_zone_page_count()));
    } else if (page == "wifi-join") {
        w.set_wifi_join_page(clamp_page(m->get_wifi_join_page() + d, w.get_wifi_join_page_count()));
    } else if (page == "wifi-edit") {
        w.set_wifi_edit_page(clamp_page(m->get_wifi_edit_page() + d, w.get_wifi_edit_page_count()));
    }
}

}  // namespace velmar_launcher::modules::setup
