// The appearance choices on the main window: the settings index
// ("settings"), Home and appearance ("appearance") and the sleep screen
// ("sleep-appearance"), with what Home, the apps page and the status bar
// read of them. Their state is the Home preferences of the settings state
// (modules/settings_state.h), which Get books, weather, the clock and the
// first-run setup share; what a choice does is the preferences' own
// (modules/preferences.h).
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record
// AppearanceView and the intents AppearanceIntents from them. Every save of
// the Home preferences, whichever page made it, shows the choices again.
//
//     auto settings = modules::preferences::load_settings(root);
//     auto appearance = features::appearance::Feature::wire(window, settings);
//     appearance->show();   // after the preferences were read again
#pragma once

#include <memory>
#include <string>

#include "features/feature.h"
#include "features/window_hold.h"
#include "modules/settings_state.h"
#include "window/appearance_intents.h"
#include "views/appearance_view.h"

namespace velmar_launcher::features::appearance {

using State = modules::preferences::SettingsState;

// The rows, and the theme's dark mode: the window's global rather than a
// row of it, written with them.
struct View : ui::AppearanceView {
    bool dark_mode = false;
    void apply(const ui::MainWindow& window) const;
};

// The choices as the Home preferences hold them, into the view.
void show(const orvell_records::prefs::HomePrefs& prefs, View& view);

class Feature final : public ui::AppearanceIntents, public features::Feature {
public:
    // The 10 callbacks connected, the choices shown; every later save of
    // the state's Home preferences shows them again.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, std::shared_ptr<State> state);

    // The choices again from the state's record.
    void show();

    const View& view() const noexcept { return view_; }

    void dark_mode_chosen(bool on) override;
    void tile_style_chosen(const std::string& label) override;
    void home_layout_chosen(const std::string& label) override;
    void stats_card_chosen(const std::string& label) override;
    void home_card_chosen(int slot, int choice) override;
    void library_view_toggled(int view) override;
    void covers_full_screen_toggled(bool on) override;
    void sleep_images_toggled(bool on) override;
    void sleep_without_text_toggled(bool on) override;
    void show_battery_percentage_toggled(bool on) override;

    Feature(const ui::MainWindow& window, std::shared_ptr<State> state);

private:
    // Runs work(state) and shows the choices the state has then.
    template <class Work>
    void run(Work&& work);

    WindowHold hold_;
    View view_;
    std::shared_ptr<State> state_;
};

}  // namespace velmar_launcher::features::appearance
