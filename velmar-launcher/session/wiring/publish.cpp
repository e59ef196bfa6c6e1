#include "wiring/publish.h"

#include "wiring/window_values.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include "features/library/library.h"
#include "modules/power.h"
#include "velmar_launcher/home.h"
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

// Home's books, as the library's feature writes them.
void publish(const MainWindow& w, const home::HomeView& v) { features::library::write(w, v); }

}  // namespace velmar_launcher::ui
