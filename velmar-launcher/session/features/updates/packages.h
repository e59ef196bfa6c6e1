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

#include "features/window_hold.h"
#include "features/updates/ota.h"
#include "machinery/channel.h"
#include "machinery/jobs.h"
#include "orvell_packages/manifest.h"
#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "views/updates_view.h"

namespace velmar_launcher::features::updates {

// The software pages' rows of the main window.
using View = ui::UpdatesView;

// One package file found.
struct PackageEntry {
    orvell_packages::PackageManifest facts;  // build, id, kind, version, name, description, ...
    std::filesystem::path path;
    bool verified = false;
};

class Packages {
public:
    // Makes "books/Updates", reads the installed system's version (else the
    // window's runtime version) and the pages' first notes.
    static std::shared_ptr<Packages> load(const std::filesystem::path& root, std::string_view runtime_version,
                                          View& view,
                                          const orvell_platform::DeviceProfile* profile = orvell_platform::current());

    // Rereads the folder (not while a job runs).
    void scan(View& view);
    // Verifies (install false) or installs one entry.
    void start_install(View& view, std::size_t index, bool install);
    // Checks the listing, or downloads the offered build.
    void start_update(View& view, bool download);
    // Whether this build (or a newer one) of the entry is installed.
    bool queue_apply(const PackageEntry& entry) const;
    // Takes the jobs' messages; true once after an app was installed.
    bool poll(const Navigation& nav, View& view, bool busy);
    void show(View& view) const;

    bool job_in_flight() const { return package_job.has_value() || update_job.has_value(); }
    // An install runs: its files may be half moved, so it holds the input
    // and is never asked to cancel.
    bool holds_input() const { return package_job.has_value() && installing; }

    std::optional<machinery::Receiver<machinery::PackageJobResult>> package_job;
    std::size_t package_index = 0;
    bool installing = false;  // with package_job: an install, not a verification
    std::optional<machinery::Receiver<UpdateJobMessage>> update_job;
    std::uint64_t update_total = 0;
    std::uint64_t update_done = 0;
    bool update_verifying = false;
    std::optional<UpdateOffer> offer;
    std::filesystem::path root;
    std::vector<PackageEntry> packages;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    bool app_installed = false;
    bool busy = false;
    const orvell_platform::DeviceProfile* profile = nullptr;
};

// Writes the session's process number to "run/package-ready" unless the
// marker is there already.
orvell_platform::Status mark_package_ready(const std::filesystem::path& root);

// The pages' callbacks.
void update_opened(Packages& p, Navigation& nav, View& view);
void open_add_apps(Packages& p, Navigation& nav, View& view);
void update_check(Packages& p, View& view);
void update_download(Packages& p, View& view);
void update_install(Packages& p, View& view);
void add_apps_row_chosen(Packages& p, View& view, std::int32_t row);
// The Add apps pager turned to a page (the page shows the nearest one to an
// index beyond its pages).
void add_apps_paged(View& view, std::int32_t page);

}  // namespace velmar_launcher::features::updates
