/*
 * Walks the first-run setup through a table of seven steps, each with its page and the texts of
 * its two buttons. Next, Skip and Back go through navigate, which reads the current step from the
 * window and calls show_step or finish. leave marks the setup as over with step -1, and finish
 * saves setup-done before leaving for Home.
 */
#include "features/setup/setup.h"

#include <algorithm>
#include <array>
#include <utility>

#include "modules/preferences.h"

namespace velmar_launcher::features::setup {

namespace {

struct Step {
    ui::Page page;
    const char* skip;
    const char* next;
};

// The index is the step number. navigate's limits and show_step's test for step 2 are plain
// numbers, so they must change along with the order or length of this table.
constexpr std::array<Step, 7> kSteps = {{
    {ui::Page::Welcome, "Skip setup", "Set up"},
    {ui::Page::Language, "Skip", "Next"},
    {ui::Page::TimeZone, "Skip", "Next"},
    {ui::Page::Wifi, "Skip", "Next"},
    {ui::Page::SetupLayout, "Skip", "Next"},
    {ui::Page::WeatherSetup, "Skip", "Next"},
    {ui::Page::Transfer, "Skip", "Done"},
}};

// The weather's place entry left behind, closed as its Cancel closes it.
void close_place_entry(const ui::MainWindow& w) {
    if (w.get_place_entry_open()) w.invoke_place_entry_cancelled();
}

}  // namespace

Feature::Feature(const ui::MainWindow& window, std::shared_ptr<modules::preferences::SettingsState> prefs)
    : hold_(window, "setup"), prefs_(std::move(prefs)) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window,
                                       std::shared_ptr<modules::preferences::SettingsState> prefs) {
    auto feature = std::make_shared<Feature>(window, std::move(prefs));
    ui::connect(window, feature);
    return feature;
}

void Feature::show_step(int step) {
    // A step outside 0 to 6 throws here, before the view or the window is changed; a negative one
    // turns into a huge index.
    const Step& s = kSteps.at(static_cast<std::size_t>(step));
    view_.setup_step = step;
    view_.setup_skip_label = s.skip;
    view_.setup_next_label = s.next;
    hold_.with_window([&](const ui::MainWindow& w) {
        {
            auto batch = w.batch();
            w.set_open_panel({});
            close_place_entry(w);
            view_.apply(w);
            w.set_page(s.page);
        }
        // Step 2 is the time zone. Its list is opened once the page is set and the batch has gone
        // out of scope.
        if (step == 2) w.invoke_open_time_zones();
    });
}

void Feature::navigate(Direction direction) {
    // The window's step: a search result that opens a page leaves the setup
    // by writing it.
    int step = -1;
    hold_.with_window([&](const ui::MainWindow& w) { step = w.get_setup_step(); });
    if (step < 0 || step > 6) return;
    switch (direction) {
        case Direction::Next:
            if (step < 6)
                show_step(step + 1);
            else
                finish();
            break;
        case Direction::Skip:
            // Skip on step 0 ends the whole setup, and on step 6 it does the same as Next.
            if (step >= 1 && step <= 5)
                show_step(step + 1);
            else
                finish();
            break;
        case Direction::Back:
            // Back on step 0 shows step 0 again.
            show_step(std::max(step - 1, 0));
            break;
    }
}

void Feature::leave() {
    view_.setup_step = -1;
    hold_.with_window([&](const ui::MainWindow& w) {
        auto batch = w.batch();
        view_.apply(w);
        close_place_entry(w);
    });
}

void Feature::finish() {
    // Set before the save, so that the saved preferences include it.
    prefs_->prefs.setup_done = true;
    // A save that fails is reported by the save; the setup ends all the
    // same. Its after_save shows the choices again.
    modules::preferences::save(*prefs_);
    leave();
    hold_.with_window([](const ui::MainWindow& w) { w.set_page(ui::Page::Home); });
}

}  // namespace velmar_launcher::features::setup
