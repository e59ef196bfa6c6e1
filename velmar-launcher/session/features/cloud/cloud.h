// The cloud folder ("cloud"): a folder of a cloud storage account kept in
// step with a folder of the library through rclone. The state is the
// launcher library's cloud record for the install root; this is its page,
// its folder entry, and the loop's look at the running job.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record CloudView
// and the intents CloudIntents from them. The operations below fill the
// view from the state and need no window; Feature is the cloud folder on
// the window, which answers the intents and writes the view after each.
//
//     auto cloud = features::cloud::Feature::wire(window, root);  // the page shown
//     cloud->poll(hold);                                        // every turn of the loop
//     cloud->stop();                                            // before a sleep
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "features/feature.h"
#include "features/window_hold.h"
#include "features/cloud/cloud_folder.h"
#include "window/cloud_intents.h"
#include "views/cloud_view.h"

namespace velmar_launcher::features::cloud {

namespace fs = std::filesystem;
using State = ::velmar_launcher::cloud::Cloud;
using View = ui::CloudView;

// What the page shows of the state; the entry's two rows stay as they are.
void show(const State& cloud, View& view);

// The state for the install root, read from its files.
State load(const fs::path& root, ::velmar_launcher::cloud::Clock clock = {});

// One pass of the loop. When a look at the job is due it takes the job's
// end, and starts an automatic sync when one is due; hold (the core keeps
// background work back for a sleep, a power-off or a restart) stops a
// running sync at once. True when it looked (the view is new then).
bool poll(State& cloud, View& view, bool hold, const fs::path& sys = "/sys");
// Stops the job and forgets that Wi-Fi was up, so the first poll with a
// carrier after a wake syncs again.
void stop(State& cloud);
// Whether the root holds rclone (the search page offers the cloud folder
// only then).
bool rclone_installed(const fs::path& root);

// A word of the page: "open" shows the page when rclone is there, "on" and
// "off" are the switch's new state (refused, with a note, until an
// account and its folder are set), "account" steps to the next account,
// "folder" opens the entry, "sync", "notes", "stop", "import". Any other
// word only shows the page. sys is where Wi-Fi's carrier is read.
void act(State& cloud, Navigation& nav, View& view, std::string_view word, const fs::path& sys = "/sys");
// The entry accepted with the typed path (trimmed; a refused path keeps the
// stored folder and says why), or cancelled; either closes it.
void folder_done(State& cloud, View& view, std::string_view typed);
void folder_cancel(State& cloud, View& view);

// The feature on the window: the state, its view, and the answers to the
// page's callbacks.
class Feature final : public ui::CloudIntents, public features::Feature {
public:
    // The state for the root, the 3 callbacks connected, the page shown.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const fs::path& root,
                                         ::velmar_launcher::cloud::Clock clock = {}, fs::path sys = "/sys");

    void poll(bool hold);
    void poll(Turn& turn) override { poll(turn.power_asked); }
    void stop() override { cloud::stop(state_); }
    // The folder entry open (the page opens it itself too).
    void focus(FocusView& focus) const override {
        hold_.with_window(
            [&](const ui::MainWindow& w) { focus.cloud_folder_entry_open = w.get_cloud_folder_entry_open(); });
    }

    State& state() noexcept { return state_; }
    const View& view() const noexcept { return view_; }

    void cloud_action(const std::string& action) override;
    void cloud_folder_entry_accepted(const std::string& text) override;
    void cloud_folder_entry_cancelled() override;

    Feature(const ui::MainWindow& window, State state, fs::path sys);

private:
    WindowHold hold_;
    State state_;
    View view_;
    fs::path sys_;
};

}  // namespace velmar_launcher::features::cloud
