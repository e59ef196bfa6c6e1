// The update page ("update", the system's own builds) and the Add apps page
// ("addapps", app packages): the signed package files found in the root's
// "books/Updates", checked by the outside verifier and installed through a
// transient service unit, and the over-the-air check and download.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machinery/channel.h"
#include "machinery/jobs.h"
#include "modules/ota.h"
#include "modules/view.h"
#include "orvell_packages/manifest.h"
#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"

namespace velmar_launcher::modules::packages {

// One package file found.
struct PackageEntry {
    orvell_packages::PackageManifest facts;  // build, id, kind, version, name, description, ...
    std::filesystem::path path;
    bool verified = false;
};

// The update page's members of the main window.
struct UpdateView {
    std::string update_message;
    std::string update_title;
    std::string update_detail;
    std::string update_version_note;
    std::string update_current_version;
    std::string update_progress_label;
    std::string update_progress_text;
    std::vector<std::string> update_notes;
    std::vector<std::string> update_actions;
    float update_progress = 0.0f;
    bool update_busy = false;
    bool update_can_install = false;
    bool update_already_installed = false;
};

struct AddAppsRow {
    std::string action;
    std::string description;
    std::string name;
    std::string version_line;
    friend bool operator==(const AddAppsRow&, const AddAppsRow&) = default;
};

// The Add apps page's members of the main window.
struct AddAppsView {
    std::vector<AddAppsRow> add_apps_rows;
    std::string add_apps_summary;
    std::string add_apps_message;
    std::vector<std::string> add_apps_notes;
    bool add_apps_busy = false;
    std::int32_t add_apps_page = 0;
};

class Packages {
public:
    // Makes "books/Updates", reads the installed system's version (else the
    // window's runtime version) and the pages' first notes.
    static std::shared_ptr<Packages> wire(const std::filesystem::path& root, std::string_view runtime_version,
                                          UpdateView& update, AddAppsView& add_apps,
                                          const orvell_platform::DeviceProfile* profile = orvell_platform::current());

    // Rereads the folder (not while a job runs).
    void scan(UpdateView& update, AddAppsView& add_apps);
    // Verifies (install false) or installs one entry.
    void start_install(UpdateView& update, AddAppsView& add_apps, std::size_t index, bool install);
    // Checks the listing, or downloads the offered build.
    void start_update(UpdateView& update, AddAppsView& add_apps, bool download);
    // Whether this build (or a newer one) of the entry is installed.
    bool queue_apply(const PackageEntry& entry) const;
    // Takes the jobs' messages; true once after an app was installed.
    bool poll(const Navigation& nav, UpdateView& update, AddAppsView& add_apps, bool busy);
    void show(UpdateView& update, AddAppsView& add_apps) const;

    bool job_in_flight() const { return package_job.has_value() || update_job.has_value(); }
    // An install runs: its files may be half moved, so it holds the input
    // and is never asked to cancel.
    bool holds_input() const { return package_job.has_value() && installing; }

    std::optional<machinery::Receiver<machinery::PackageJobResult>> package_job;
    std::size_t package_index = 0;
    bool installing = false;  // with package_job: an install, not a verification
    std::optional<machinery::Receiver<ota::UpdateJobMessage>> update_job;
    std::uint64_t update_total = 0;
    std::uint64_t update_done = 0;
    bool update_verifying = false;
    std::optional<ota::UpdateOffer> offer;
    std::filesystem::path root;
    std::vector<PackageEntry> packages;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::int32_t add_apps_page = 0;
    bool app_installed = false;
    bool busy = false;
    const orvell_platform::DeviceProfile* profile = nullptr;
};

// Writes the session's process number to "run/package-ready" unless the
// marker is there already.
orvell_platform::Status mark_package_ready(const std::filesystem::path& root);

// The pages' callbacks.
void update_opened(Packages& p, Navigation& nav, UpdateView& update, AddAppsView& add_apps);
void open_add_apps(Packages& p, Navigation& nav, UpdateView& update, AddAppsView& add_apps);
void update_check(Packages& p, UpdateView& update, AddAppsView& add_apps);
void update_download(Packages& p, UpdateView& update, AddAppsView& add_apps);
void update_install(Packages& p, UpdateView& update, AddAppsView& add_apps);
void add_apps_row_chosen(Packages& p, UpdateView& update, AddAppsView& add_apps, std::int32_t row);

}  // namespace velmar_launcher::modules::packages
