/*
 * Connects the cloud record to its page: words from the page become calls on the record, and the
 * record's answer is copied into the view. The free functions work on a state and a view alone;
 * Feature owns both and runs the functions under its window hold. The functions that change the
 * record copy it into the view afterwards, except stop and the cancelled entry. The folder entry's
 * rows are kept apart from that copy, so a redraw during typing leaves the text alone.
 */
#include "features/cloud/cloud.h"

#include <utility>

#include "orvell_platform/text.h"

namespace velmar_launcher::features::cloud {

namespace lib = ::velmar_launcher::cloud;

void show(const State& cloud, View& view) {
    lib::CloudWindow shown;
    cloud.show(shown);
    view.cloud_available = shown.cloud_available;
    view.cloud_auto_sync = shown.cloud_auto_sync;
    view.cloud_syncing = shown.cloud_syncing;
    view.cloud_idle = !shown.cloud_syncing;
    view.cloud_account_text = shown.cloud_account;
    view.cloud_folder_text = shown.cloud_folder;
    view.cloud_status_text = shown.cloud_status;
    view.cloud_hint = shown.cloud_hint;
}

State load(const fs::path& root, lib::Clock clock) {
    return State::load(lib::CloudLayout::new_for(root), std::move(clock));
}

bool poll(State& cloud, View& view, bool hold, const fs::path& sys) {
    // A held session stops its sync now, not at the next one-second look:
    // the core holds before it sleeps or hands the panel to another program.
    if (!cloud.sync_due() && !(hold && cloud.running())) return false;
    // Reached early only for a hold with a running job; a hold with nothing running waits for the
    // next due look. The second argument is false during a hold.
    cloud.poll_sync(lib::wifi_has_carrier(sys), !hold);
    show(cloud, view);
    return true;
}

void stop(State& cloud) { cloud.stop_sync_and_reset(); }

bool rclone_installed(const fs::path& root) { return lib::CloudLayout::new_for(root).has_rclone(); }

namespace {

// The open flag lives in both the state and the view, and show does not touch the entry's rows, so
// all three are reset here.
void close_entry(State& cloud, View& view) {
    cloud.folder_entry_open = false;
    view.cloud_folder_entry_open = false;
    view.cloud_folder_entry_text.clear();
}

}  // namespace

void act(State& cloud, Navigation& nav, View& view, std::string_view word, const fs::path& sys) {
    if (word == "open") {
        // The files are read again at each opening, even when rclone is missing and the page then
        // stays closed.
        cloud.load_settings();
        if (cloud.has_rclone()) {
            nav.open_panel.clear();
            go_to(nav, ui::Page::Cloud);
        }
    } else if (word == "sync") {
        cloud.sync_books(lib::wifi_has_carrier(sys), true);
    } else if (word == "notes") {
        cloud.sync_with_notes(lib::wifi_has_carrier(sys), true);
    } else if (word == "stop") {
        cloud.stop_sync();
    } else if (word == "import") {
        cloud.import_accounts();
    } else if (word == "account") {
        // The account and the folder stay fixed while a job runs; the word is then ignored and
        // only the page is redrawn.
        if (!cloud.running()) cloud.next_account();
    } else if (word == "folder") {
        if (!cloud.running()) {
            cloud.folder_entry_open = true;
            view.cloud_folder_entry_text = cloud.folder;
            view.cloud_folder_entry_open = true;
        }
    } else if (word == "off") {
        // Cleared before the job is stopped and then saved, so the switch stays off after a
        // restart.
        cloud.enabled = false;
        cloud.stop_sync();
        cloud.save_settings();
    } else if (word == "on") {
        // check_folder returns a text when it refuses, so an empty result is the good case. A
        // valid folder alone is not enough: at least one account must be imported as well.
        if (!cloud.check_folder(cloud.remote, cloud.folder) && !cloud.accounts.empty()) {
            cloud.enabled = true;
            cloud.save_settings();
        } else {
            cloud.status = "Import an account and choose its folder first.";
        }
    }
    show(cloud, view);
}

// An accepted folder turns automatic sync off, so the user has to switch it on again for the new
// place. A refused one changes only the status. The status is set before the final show, which
// carries it to the page.
void folder_done(State& cloud, View& view, std::string_view typed) {
    const std::string folder(orvell_platform::text::trim(typed));
    if (auto refused = cloud.check_folder(cloud.remote, folder)) {
        cloud.status = *refused;
    } else {
        cloud.folder = folder;
        cloud.enabled = false;
        cloud.save_settings();
    }
    close_entry(cloud, view);
    show(cloud, view);
}

void folder_cancel(State& cloud, View& view) { close_entry(cloud, view); }

// ---- the feature on the window ---------------------------------------------

Feature::Feature(const ui::MainWindow& window, State state, fs::path sys)
    : hold_(window, "cloud"), state_(std::move(state)), sys_(std::move(sys)) {
    show(state_, view_);
}

// The state is read from the root's files first, the callbacks are connected next, and the filled
// view is shown last.
std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const fs::path& root, lib::Clock clock,
                                       fs::path sys) {
    auto feature = std::make_shared<Feature>(window, load(root, std::move(clock)), std::move(sys));
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::poll(bool hold) {
    // Qualified because the member named poll hides the free function, which returns true only
    // when the view is new.
    if (cloud::poll(state_, view_, hold, sys_)) hold_.show(view_);
}

void Feature::cloud_action(const std::string& action) {
    // The action may change both state and view, so it runs inside the hold with the navigation it
    // may need to open the page.
    hold_.run(view_, [&](Navigation& nav) { act(state_, nav, view_, action, sys_); });
}

void Feature::cloud_folder_entry_accepted(const std::string& text) {
    hold_.run(view_, [&](Navigation&) { folder_done(state_, view_, text); });
}

void Feature::cloud_folder_entry_cancelled() {
    hold_.run(view_, [&](Navigation&) { folder_cancel(state_, view_); });
}

}  // namespace velmar_launcher::features::cloud
