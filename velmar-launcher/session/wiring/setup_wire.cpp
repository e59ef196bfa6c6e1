// The first-run setup's seven steps, the session's notice page, the fixed
// notes of the Wi-Fi, time and power pages, and the page keys' turn of the
// paged settings pages. The setup keeps nothing but setup_step in the
// window: -1 outside it, 0 to 6 while it runs.
#include <algorithm>
#include <array>

#include "modules/preferences.h"
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules::setup {

namespace {

struct Step {
    const char* page;
    const char* skip;
    const char* next;
};

constexpr std::array<Step, 7> kSteps = {{
    {"welcome", "Skip setup", "Set up"},
    {"language", "Skip", "Next"},
    {"time-zone", "Skip", "Next"},
    {"wifi", "Skip", "Next"},
    {"setup-layout", "Skip", "Next"},
    {"weather-setup", "Skip", "Next"},
    {"transfer", "Skip", "Done"},
}};

QStringList lines(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts) out.push_back(QString::fromUtf8(t));
    return out;
}

void finish(const ui::MainWindow& w, preferences::SettingsState& prefs) {
    prefs.prefs.setup_done = true;
    // A save that fails is reported by the save; the setup ends all the same.
    preferences::save(prefs);
    preferences::publish(w, prefs);
    leave(w);
    w.set_current_page(QStringLiteral("home"));
}

int clamp_page(int page, int count) { return std::clamp(page, 0, std::max(count - 1, 0)); }

// The weather's place entry left behind, closed as its Cancel closes it.
void close_place_entry(const ui::MainWindow& w) {
    if (w.get_place_entry_open()) w.invoke_place_entry_cancelled();
}

}  // namespace

void show_step(const ui::MainWindow& w, int step) {
    const Step& s = kSteps.at(static_cast<std::size_t>(step));
    {
        auto batch = w.batch();
        w.set_open_panel({});
        close_place_entry(w);
        w.set_setup_step(step);
        w.set_setup_skip_label(QString::fromUtf8(s.skip));
        w.set_setup_next_label(QString::fromUtf8(s.next));
        w.set_current_page(QString::fromUtf8(s.page));
    }
    if (step == 2) w.invoke_open_time_zones();
}

void navigate(const ui::MainWindow& w, preferences::SettingsState& prefs, Direction direction) {
    const int step = w.get_setup_step();
    if (step < 0 || step > 6) return;
    switch (direction) {
        case Direction::Next:
            if (step < 6) show_step(w, step + 1);
            else finish(w, prefs);
            break;
        case Direction::Skip:
            if (step >= 1 && step <= 5) show_step(w, step + 1);
            else finish(w, prefs);
            break;
        case Direction::Back: show_step(w, std::max(step - 1, 0)); break;
    }
}

void leave(const ui::MainWindow& w) {
    auto batch = w.batch();
    w.set_setup_step(-1);
    close_place_entry(w);
}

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

void wire(const ui::MainWindow& window, std::shared_ptr<preferences::SettingsState> prefs) {
    const auto weak = window.as_weak();
    window.on_setup_restart([weak] {
        if (const auto w = weak.upgrade()) show_step(*w, 0);
    });
    window.on_setup_skip([weak, prefs] {
        if (const auto w = weak.upgrade()) navigate(*w, *prefs, Direction::Skip);
    });
    window.on_setup_next([weak, prefs] {
        if (const auto w = weak.upgrade()) navigate(*w, *prefs, Direction::Next);
    });
    window.on_setup_back([weak] {
        const auto w = weak.upgrade();
        if (!w) return;
        const int step = w->get_setup_step();
        if (step >= 0 && step <= 6) show_step(*w, std::max(step - 1, 0));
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
        w.invoke_time_zone_paged(clamp_page(w.get_time_zone_page() + d, w.get_time_zone_page_count()));
    } else if (page == "wifi-join") {
        w.set_wifi_join_page(clamp_page(m->get_wifi_join_page() + d, w.get_wifi_join_page_count()));
    } else if (page == "wifi-edit") {
        w.set_wifi_edit_page(clamp_page(m->get_wifi_edit_page() + d, w.get_wifi_edit_page_count()));
    }
}

}  // namespace velmar_launcher::modules::setup
