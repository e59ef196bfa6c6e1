// The cloud folder page ("cloud"): the session's side of the cloud folder
// kept in step through rclone. The state is the launcher library's cloud
// record for the install root; this connects the page to it, polls the
// running job from the loop, and stops it when the session asks.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "modules/view.h"
#include "velmar_launcher/cloud.h"

namespace velmar_launcher::modules::cloud {

namespace fs = std::filesystem;
using CloudState = ::velmar_launcher::cloud::Cloud;

// The cloud page's members of the main window.
struct CloudView : ::velmar_launcher::cloud::CloudWindow {
    bool cloud_folder_entry_open = false;
    std::string cloud_folder_entry_text;  // typed by the user
};

// The state for the install root, read from its files and shown once.
std::shared_ptr<CloudState> wire(const fs::path& root, CloudView& view,
                                 ::velmar_launcher::cloud::Clock clock = {});

// One pass of the loop. When a look at the job is due it takes the job's
// end, and starts an automatic sync when one is due; hold (the core keeps
// background work back for a sleep, a power-off or a restart) stops a
// running sync at once.
void poll(CloudState& cloud, CloudView& view, bool hold, const fs::path& sys = "/sys");
// Stops the job and forgets that Wi-Fi was up, so the first poll with a
// carrier after a wake syncs again.
void stop(CloudState& cloud);
void close_folder_entry(CloudView& view);
// Whether the root holds rclone (the search page offers the cloud folder
// only then).
bool rclone_installed(const fs::path& root);

// The page's callbacks. sys is where Wi-Fi's carrier is read. The window
// also knows cloud_folder_entered and cloud_folder_entry_accepted
// (cloud_folder_done), cloud_folder_entry_cancelled (cloud_folder_cancel).
void cloud_action(CloudState& cloud, Navigation& nav, CloudView& view, std::string_view word,
                  const fs::path& sys = "/sys");
void cloud_folder_done(CloudState& cloud, CloudView& view);
void cloud_folder_cancel(CloudState& cloud, CloudView& view);

}  // namespace velmar_launcher::modules::cloud
