// The 18 appearance and clock callbacks on the main window, in the order
// they are connected: the sleep, cover, view, theme and battery switches,
// the tile, layout and statistics choices, the Home cards, the time-zone
// list, the 24-hour switch and the set-time page.
#include <cstdlib>

#include "modules/preferences.h"
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules {

namespace preferences {

void publish(const ui::MainWindow& w, const SettingsState& state) {
    auto batch = w.batch();
    ui::publish(w, state.choices);
    ui::publish(w, state.clock_view);
}


namespace {

using wiring::Exclusive;
using wiring::text;

struct Settings {
    ui::WeakMainWindow window;
    std::shared_ptr<SettingsState> state;
    Exclusive cell{"preferences"};
};

// The frame: the window made strong, the state taken for the change, the
// settings pages published after.
template <class Work>
auto framed(const std::shared_ptr<Settings>& s, Work work) {
    return [s, work](auto... args) {
        const auto w = s->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        Navigation nav = before;
        {
            auto held = s->cell.take();
            work(*w, *s->state, nav, args...);
        }
        preferences::publish(*w, *s->state);
        wiring::publish_navigation(*w, before, nav);
    };
}

}  // namespace

std::shared_ptr<SettingsState> wire(const ui::MainWindow& window, velmar_ui::prefs::Store store,
                                    const char* build_epoch) {
    auto state = load_settings(std::move(store), build_epoch);
    SettingsState* raw = state.get();
    // Every save of the Home preferences, whichever page made it, shows the
    // choices again: the record is the one every page holds.
    state->after_save = [raw, weak = window.as_weak()](const HomePreferences&) {
        preferences::after_save(*raw);
        if (const auto w = weak.upgrade()) ui::publish(*w, raw->choices);
    };
    auto s = std::make_shared<Settings>(Settings{window.as_weak(), state});
    namespace pf = preferences;
    using W = const ui::MainWindow&;
    using S = SettingsState&;

    // The sleep screen's switches say what is wanted.
    window.on_covers_full_screen_toggled(
        framed(s, [](W, S st, Navigation&, bool on) { pf::set_covers_full_screen(st, on); }));
    window.on_sleep_without_text_toggled(
        framed(s, [](W, S st, Navigation&, bool on) { pf::set_sleep_without_text(st, on); }));
    window.on_sleep_images_toggled(framed(s, [](W, S st, Navigation&, bool images) { pf::set_sleep_images(st, images); }));
    window.on_library_view_toggled(framed(s, [](W, S st, Navigation&, int view) { pf::set_library_view(st, view); }));
    window.on_dark_mode_chosen(framed(s, [](W, S st, Navigation&, bool on) { pf::set_dark_mode(st, on); }));
    window.on_show_battery_percentage_toggled(
        framed(s, [](W, S st, Navigation&, bool on) { pf::set_show_battery_percentage(st, on); }));
    window.on_tile_style_chosen(framed(s, [](W, S st, Navigation&, const QString& label) {
        pf::choose_tile_style(st, text(label));
    }));
    window.on_home_layout_chosen(framed(s, [](W, S st, Navigation&, const QString& label) {
        pf::choose_home_layout(st, text(label));
    }));
    window.on_stats_card_chosen(framed(s, [](W, S st, Navigation&, const QString& label) {
        pf::choose_stats_card(st, text(label));
    }));
    window.on_home_card_chosen(framed(s, [](W, S st, Navigation&, int side, int kind) {
        pf::choose_home_card(st, side, kind);
    }));
    window.on_open_time_zones(framed(s, [](W, S st, Navigation& nav) { pf::open_time_zones(st, nav); }));
    window.on_time_zone_chosen(framed(s, [](W, S st, Navigation& nav, int row) {
        pf::time_zone_row_chosen(st, nav, row);
    }));
    window.on_time_zone_paged(framed(s, [](W, S st, Navigation&, int page) { pf::time_zone_paged(st, page); }));
    window.on_close_time_zones([s] {
        const auto w = s->window.upgrade();
        if (!w) return;
        const Navigation before = wiring::navigation(*w);
        Navigation nav = before;
        bool setup_back = false;
        {
            auto held = s->cell.take();
            setup_back = pf::time_zone_back(*s->state, nav, w->get_setup_step() >= 0);
        }
        preferences::publish(*w, *s->state);
        wiring::publish_navigation(*w, before, nav);
        // The first-run setup goes back a step through its own handler.
        if (setup_back) w->invoke_setup_back();
    });
    window.on_clock_24h_toggled(framed(s, [](W w, S st, Navigation&) { pf::set_clock_24h(st, w.get_clock_24h()); }));
    window.on_open_set_time(framed(s, [](W, S st, Navigation& nav) { pf::open_time_set(st, nav); }));
    window.on_set_time_step(framed(s, [](W, S st, Navigation&, const QString& field, int step) {
        pf::time_set_stepped(st, text(field), step);
    }));
    window.on_set_time_apply(framed(s, [](W, S st, Navigation&) { pf::time_set_applied(st); }));

    pf::show_choices(state->prefs, state->choices);
    pf::show_power_settings(*state, state->wall());
    preferences::publish(window, *state);
    return state;
}

std::shared_ptr<SettingsState> wire(const ui::MainWindow& window) {
    return wire(window, velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts"),
                        std::getenv("VELMAR_BUILD_EPOCH"));
}

}  // namespace preferences

}  // namespace velmar_launcher::modules
