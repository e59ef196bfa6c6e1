// The fixed notes of the time and power pages, and the page keys' turn of
// the paged settings pages.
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

// A count of 0 keeps the upper bound at 0, because std::clamp is undefined when its upper bound
// lies below its lower one. Page 3 of a count of 3 becomes 2, the last page.
int clamp_page(int page, int count) { return std::clamp(page, 0, std::max(count - 1, 0)); }

}  // namespace

void show_notices(const ui::MainWindow& window) {
    {
        // The inner block ends the batch as soon as both texts are set.
        auto batch = window.batch();
        window.set_power_status_text(QStringLiteral("Not configured"));
        window.set_time_notes(lines({"The reMarkable system sets the clock when online.",
                                     "Choose your time zone and clock format here.",
                                     "Set the date and time manually when offline."}));
    }
}

// A step past either end stays on the end page, so the keys never wrap around.
void turn_page(const ui::MainWindow& w, int d) {
    if (!w.get_open_panel().isEmpty() || w.get_text_input_active()) return;
    const std::string page = w.get_current_page().toStdString();
    const auto* m = w.model();
    if (page == "power") {
        if (!w.get_power_open_choice().isEmpty()) return;
        // There are two pages, 0 and 1, so the sign of the sum is enough: 1 + 1 gives 1, 1 - 1
        // gives 0, and 0 - 1 gives 0.
        w.set_power_page(m->get_power_page() + d > 0 ? 1 : 0);
    } else if (page == "device") {
        w.set_device_page(std::clamp(m->get_device_page() + d, 0, 2));
    } else if (page == "addapps") {
        // This page and the time zone page turn through a callback instead of a property. It is
        // invoked at the ends too, then with the page number that is already current.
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
