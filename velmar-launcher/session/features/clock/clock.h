// The clock on the main window: the status bar's clock, the date and time
// page ("time"), the zone list ("time-zone") and setting the time by hand
// ("time-set"). Its state is the settings state's clock page, the zone and
// 24-hour choice of the Home preferences, and the running step of a
// set-time job (modules/settings_state.h; its operations are the
// preferences' own, modules/preferences.h).
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record ClockView
// and the intents ClockIntents from them. Feature answers the intents and
// writes the view after each.
//
//     auto clock = features::clock::Feature::wire(window, settings);
//     clock->poll();   // every turn: a set-time step that ended shows
//     clock->show();   // once a minute, and after the preferences changed
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "features/feature.h"
#include "features/window_hold.h"
#include "modules/settings_state.h"
#include "velmar_ui/device/clock.h"
#include "window/clock_intents.h"
#include "views/clock_view.h"

namespace velmar_launcher::features::clock {

using State = modules::preferences::SettingsState;
using View = ui::ClockView;

// The date and time page, the zone list and the time being set as the
// clock page has them at `now` (the zone's offset, the chosen zone, the
// paged list of areas and zones, the hand-set date and time, whether a
// set-time job runs). The page is turned back to its last page when it was
// turned past it.
void show(velmar_ui::clock::Page& page, std::int64_t now, std::optional<std::int64_t> build_epoch, View& view);

class Feature final : public ui::ClockIntents, public features::Feature {
public:
    // The 8 callbacks connected, the pages shown as the state has them.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, std::shared_ptr<State> state);

    // The pages again from the state's record.
    void show();
    // One pass of the loop: the set-time job polled; the pages again when
    // a step ended.
    void poll();
    // The set-time job polled, and on a new minute the clock pages and the
    // power settings' times shown again.
    void poll(Turn& turn) override;
    bool working() const override;

    const View& view() const noexcept { return view_; }

    void clock_24h_toggled(bool on) override;
    void open_time_zones() override;
    void time_zone_paged(int page) override;
    void time_zone_chosen(int row) override;
    void close_time_zones() override;
    void open_set_time() override;
    void set_time_step(const std::string& field, int step) override;
    void set_time_apply() override;

    Feature(const ui::MainWindow& window, std::shared_ptr<State> state);

private:
    // Runs work(state, nav) and shows the pages the state has then.
    template <class Work>
    void run(Work&& work);

    WindowHold hold_;
    View view_;
    std::shared_ptr<State> state_;
};

}  // namespace velmar_launcher::features::clock
