#include "wiring/publish.h"

#include "wiring/window_values.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include "modules/power.h"
#include "velmar_launcher/apps_list.h"
#include "velmar_launcher/power.h"
#include "modules/view.h"

namespace velmar_launcher::ui {

namespace {

using values::text;
using values::texts;

}  // namespace

// ---- the session's modules ------------------------------------------------

void publish(const MainWindow& w, const modules::Navigation& v) {
    auto batch = w.batch();
    w.set_current_page(text(v.current_page));
    w.set_open_panel(text(v.open_panel));
}

void publish(const MainWindow& w, const modules::power::PowerView& v) {
    auto batch = w.batch();
    publish(w, static_cast<const velmar_launcher::power::TimeoutsWindow&>(v));
    w.set_low_battery_warning(text(v.low_battery_warning));
}

// ---- the launcher library's page records ----------------------------------

void publish(const MainWindow& w, const velmar_launcher::power::TimeoutsWindow& v) {
    auto batch = w.batch();
    w.set_sleep_after_text(text(v.sleep_after_text));
    w.set_power_off_after_text(text(v.power_off_after_text));
    w.set_sleep_after_choices(texts(v.sleep_after_choices));
    w.set_power_off_after_choices(texts(v.power_off_after_choices));
    w.set_sleep_after_index(v.sleep_after_index);
    w.set_power_off_after_index(v.power_off_after_index);
    w.set_power_open_choice(text(v.power_open_choice));
    w.set_power_note(text(v.power_note));
}

void publish(const MainWindow& w, const library::AppsListView& v) {
    auto batch = w.batch();
    w.set_apps_category_choices(texts(v.apps_filter_labels));
    w.set_apps_category_index(v.apps_filter_index);
    w.set_apps_sort_label(text(v.apps_sort_label));
    std::vector<AppEntryRecord> rows;
    rows.reserve(v.apps_rows.size());
    for (const auto& r : v.apps_rows) {
        rows.push_back(AppEntryRecord{text(r.blurb), text(std::string(velmar_ui::apps::name(r.category))), text(r.version),
                                      text(r.name), static_cast<int>(r.glyph)});
    }
    w.set_app_rows(std::move(rows));
    w.set_apps_page_count(v.apps_page_count);
    w.set_apps_page(v.apps_page);
    w.set_apps_empty_title(text(v.apps_empty_title));
    w.set_apps_empty_text(text(v.apps_empty_hint));
}

}  // namespace velmar_launcher::ui
