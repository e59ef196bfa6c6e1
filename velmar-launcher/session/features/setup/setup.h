// The first-run setup: seven steps over pages of their own and the
// settings pages (welcome, language, time zone, Wi-Fi, Home layout,
// weather, adding books), its buttons at the foot of the screen, and its
// end, which saves setup-done and shows Home.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record SetupView
// and the intents SetupIntents from them. Feature is the setup on the
// window: the session starts it, and leaves it when it goes Home or back
// from an app.
//
//     auto setup = features::setup::Feature::wire(window, settings);
//     if (!settings->prefs.setup_done) setup->show_step(0);
//     setup->leave();
#pragma once

#include <memory>

#include "features/feature.h"
#include "features/window_hold.h"
#include "modules/settings_state.h"
#include "window/setup_intents.h"
#include "views/setup_view.h"

namespace velmar_launcher::features::setup {

using View = ui::SetupView;

enum class Direction { Next, Skip, Back };

class Feature final : public ui::SetupIntents, public features::Feature {
public:
    // The 4 callbacks connected; nothing shown until a step is.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window,
                                         std::shared_ptr<modules::preferences::SettingsState> prefs);

    // Shows step 0 to 6: panels and the place entry closed, setup_step and
    // its two labels set, the step's page shown (the time-zone step opens
    // its list).
    void show_step(int step);
    // Next, Skip or Back from the step shown; past the last (or Skip on the
    // first) the setup ends: setup-done saved, Home shown. Nothing outside
    // the setup.
    void navigate(Direction direction);
    // Out of the setup: setup_step -1, the place entry closed; the labels
    // stay.
    void leave();

    const View& view() const noexcept { return view_; }

    void setup_next() override { navigate(Direction::Next); }
    void setup_skip() override { navigate(Direction::Skip); }
    void setup_restart() override { show_step(0); }
    void setup_back() override { navigate(Direction::Back); }

    Feature(const ui::MainWindow& window, std::shared_ptr<modules::preferences::SettingsState> prefs);

private:
    void finish();

    WindowHold hold_;
    View view_;
    std::shared_ptr<modules::preferences::SettingsState> prefs_;
};

}  // namespace velmar_launcher::features::setup
