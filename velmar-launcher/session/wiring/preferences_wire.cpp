// The 10 appearance callbacks on the main window, in the order they are
// connected: the sleep, cover, view, theme and battery switches, the tile,
// layout and statistics choices, the Home cards. (The clock pages are a
// feature of their own, features/clock/.)
#include <cstdlib>

#include "modules/preferences.h"
#include "wiring/wire.h"
#include "wiring/wire_support.h"

namespace velmar_launcher::modules {

namespace preferences {

void publish(const ui::MainWindow& w, const SettingsState& state) {
    ui::publish(w, state.choices);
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
