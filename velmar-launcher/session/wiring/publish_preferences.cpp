// The appearance choices of the settings pages, pushed after every save of
// the Home preferences.
#include <QString>
#include <QStringList>

#include "modules/settings_state.h"
#include "wiring/publish.h"
#include "wiring/window_values.h"
#include "window/theme.h"

namespace velmar_launcher::ui {

namespace {

using values::texts;

}  // namespace

void publish(const MainWindow& w, const modules::preferences::ChoicesView& v) {
    auto batch = w.batch();
    // Dark mode is set on the Theme fetched for this window, unlike the other choices, which are
    // the window's own properties.
    Theme::get(w).set_dark_mode(v.dark_mode);
    w.set_show_battery_percentage(v.show_battery_percentage);
    w.set_covers_full_screen(v.covers_full_screen);
    w.set_sleep_without_text(v.sleep_without_text);
    w.set_sleep_images(v.sleep_images);
    w.set_app_tile_style(QString::fromStdString(v.app_tile_style));
    w.set_app_tile_choices(texts(v.app_tile_choices));
    // Goes with the list set just above, as the layout and statistics indexes below go with
    // theirs. Keep each pair inside the batch, or a new index could be read against an old list.
    w.set_app_tile_index(v.app_tile_index);
    w.set_home_carousel(v.home_carousel);
    w.set_home_wide_carousel(v.home_wide_carousel);
    w.set_home_layout_choices(texts(v.home_layout_choices));
    w.set_home_layout_index(v.home_layout_index);
    w.set_stats_card_choices(texts(v.stats_card_choices));
    w.set_stats_card_index(v.stats_card_index);
}

}  // namespace velmar_launcher::ui
