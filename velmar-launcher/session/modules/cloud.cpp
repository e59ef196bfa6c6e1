/*
 * Turns the page's words and the loop's passes into calls on the shared cloud record, then has the
 * record show itself in the view. wire makes the record, poll runs from the loop, and cloud_action
 * handles the page's buttons. Entering a folder takes two calls: the word "folder" opens the
 * entry, and cloud_folder_done or cloud_folder_cancel ends it.
 */
#include "modules/cloud.h"

#include "orvell_platform/text.h"

namespace velmar_launcher::modules::cloud {

namespace lib = ::velmar_launcher::cloud;

std::shared_ptr<CloudState> wire(const fs::path& root, CloudView& view, lib::Clock clock) {
    auto cloud = std::make_shared<CloudState>(CloudState::load(lib::CloudLayout::new_for(root), std::move(clock)));
    cloud->show(view);
    return cloud;
}

void poll(CloudState& cloud, CloudView& view, bool hold, const fs::path& sys) {
    // A held session stops its sync now, not at the next one-second look:
    // the core holds before it sleeps or hands the panel to another program.
    if (!cloud.sync_due() && !(hold && cloud.running())) return;
    cloud.poll_sync(lib::wifi_has_carrier(sys), !hold);
    cloud.show(view);
}

void stop(CloudState& cloud) { cloud.stop_sync_and_reset(); }

void close_folder_entry(CloudView& view) {
    view.cloud_folder_entry_open = false;
    view.cloud_folder_entry_text.clear();
}

bool rclone_installed(const fs::path& root) { return lib::CloudLayout::new_for(root).has_rclone(); }

void cloud_action(CloudState& cloud, Navigation& nav, CloudView& view, std::string_view word, const fs::path& sys) {
    if (word == "open") {
        cloud.load_settings();
        if (cloud.has_rclone()) {
            nav.open_panel.clear();
            nav.current_page = "cloud";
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
        if (!cloud.running()) cloud.next_account();
    } else if (word == "folder") {
        if (!cloud.running()) {
            // The record and the view each keep an open flag: both are set here, and both must be
            // cleared when the entry ends.
            cloud.folder_entry_open = true;
            view.cloud_folder_entry_text = cloud.folder;
            view.cloud_folder_entry_open = true;
        }
    } else if (word == "toggle") {
        // The page has flipped the switch already: it says what is wanted.
        if (!view.cloud_auto_sync) {
            cloud.enabled = false;
            cloud.stop_sync();
            cloud.save_settings();
        } else if (!cloud.check_folder(cloud.remote, cloud.folder) && !cloud.accounts.empty()) {
            cloud.enabled = true;
            cloud.save_settings();
        } else {
            cloud.status = "Import an account and choose its folder first.";
        }
    }
    cloud.show(view);
}

void cloud_folder_done(CloudState& cloud, CloudView& view) {
    const std::string folder(orvell_platform::text::trim(view.cloud_folder_entry_text));
    if (auto refused = cloud.check_folder(cloud.remote, folder)) {
        cloud.status = *refused;
    } else {
        cloud.folder = folder;
        // A changed folder turns automatic sync off, so the user has to switch it on again for the
        // new place.
        cloud.enabled = false;
        cloud.save_settings();
    }
    // A refused folder closes the entry too; the reason stays in the status.
    cloud.folder_entry_open = false;
    close_folder_entry(view);
    cloud.show(view);
}

void cloud_folder_cancel(CloudState& cloud, CloudView& view) {
    cloud.folder_entry_open = false;
    close_folder_entry(view);
}

}  // namespace velmar_launcher::modules::cloud
