/*
 * Holds the state behind the Update and Add apps pages: the packages found in "books/Updates", the
 * current offer and the running job. The page actions at the end of the file rescan the folder and
 * start a job, which works elsewhere and leaves its result in a channel. Nothing comes of that
 * result until poll collects it, so poll has to be called regularly. After a change of state, show
 * rebuilds the view's fields from scratch. Verified marks exist only in memory, and each new scan
 * drops them.
 */
#include "features/updates/packages.h"

#include "features/navigation.h"
#include "modules/sharing.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "orvell_packages/package.h"
#include "orvell_platform/files.h"

namespace velmar_launcher::features::updates {

namespace fs = std::filesystem;

namespace {

// Bounds the work of one scan. Files that are no packages count too, so in a crowded folder a
// package beyond this many entries is not listed.
constexpr std::size_t kEntriesLooked = 128;
constexpr std::string_view kWait = "Wait for the current operation to finish, then try again.";

// The first n characters (UTF-8 code points) of a text.
std::string first_chars(std::string_view text, std::size_t n) {
    std::size_t chars = 0, i = 0;
    for (; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == n) break;
            ++chars;
        }
    }
    return std::string(text.substr(0, i));
}

std::optional<orvell_packages::PackageManifest> installed_manifest(const fs::path& root, const std::string& kind,
                                                                   const std::string& id) {
    // The record of the runtime is "runtime-orvell.json". A file that is missing or does not parse
    // gives nothing, and callers then treat the package as not installed.
    auto text = orvell_platform::files::read_whole(root / "packages/installed" / (kind + "-" + id + ".json"),
                                                   orvell_packages::kManifestLimit);
    if (!text) return std::nullopt;
    auto m = orvell_packages::parse_manifest(*text);
    if (!m) return std::nullopt;
    return std::move(*m);
}

std::string version_line(const orvell_packages::PackageManifest& m) {
    return m.version + " \u00B7 Build " + std::to_string(m.build);
}

void set_messages(View& view, const std::string& text) {
    view.update_message = text;
    view.add_apps_message = text;
}

}  // namespace

// Fills in the version and the first note without looking at the folder, so the package list stays
// empty until a scan. The given runtime version is shown only when no installed manifest can be
// read.
std::shared_ptr<Packages> Packages::load(const fs::path& root, std::string_view runtime_version, View& view,
                                         const orvell_platform::DeviceProfile* profile) {
    (void)orvell_platform::files::make_dirs(root / "books/Updates", 0777);
    auto p = std::make_shared<Packages>();
    p->root = root;
    p->profile = profile;
    if (auto m = installed_manifest(root, "runtime", "orvell"))
        view.update_current_version = version_line(*m);
    else
        view.update_current_version = std::string(runtime_version);
    view.update_version_note.clear();
    view.add_apps_notes = {"Copy signed reMarkable app packages to Books/Updates using USB or Wi-Fi Share."};
    return p;
}

void Packages::scan(View& view) {
    // A running package job refers to its entry by index, so the list must not be rebuilt or
    // reordered under it.
    if (job_in_flight()) return;
    packages.clear();
    const fs::path folder = root / "books/Updates";
    if (DIR* dir = ::opendir(folder.c_str())) {
        std::size_t looked = 0;
        while (looked < kEntriesLooked) {
            dirent* e = ::readdir(dir);
            if (!e) break;
            const std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            ++looked;
            const fs::path file = folder / std::string(name);
            struct stat st {};
            // lstat looks at the entry itself, so a link is skipped even when it points to a
            // package.
            if (file.extension() != ".orvell" || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            auto facts = orvell_packages::peek_manifest(file);
            if (facts) packages.push_back({std::move(*facts), file, false});
        }
        ::closedir(dir);
    }
    // Highest build first, then by name. Code that takes the first runtime entry relies on this
    // order to get the newest one.
    std::stable_sort(packages.begin(), packages.end(), [](const PackageEntry& a, const PackageEntry& b) {
        if (a.facts.build != b.facts.build) return a.facts.build > b.facts.build;
        return a.facts.name < b.facts.name;
    });
    view.add_apps_page = 0;
    auto result = orvell_platform::files::read_whole(root / "packages/result", 1 << 20);
    // This replaces any message already on the Update page, so a caller that wants its own text
    // must set it after the scan.
    view.update_message = result ? first_chars(*result, 240) : std::string();
    show(view);
}

// Queues nothing, whatever the name suggests: it tells whether the same or a newer build is
// installed. With build 12 installed, entries 11 and 12 give true and 13 gives false. The record
// is read from disk on each call, so a finished install shows without a new scan.
bool Packages::queue_apply(const PackageEntry& entry) const {
    auto m = installed_manifest(root, entry.facts.kind, entry.facts.id);
    return m && m->kind == entry.facts.kind && m->id == entry.facts.id && m->build >= entry.facts.build;
}

// With install false this verifies the package, with true it installs it. A build already
// installed stops both, and an index past the end does nothing.
void Packages::start_install(View& view, std::size_t index, bool install) {
    if (job_in_flight() || index >= packages.size()) return;
    const PackageEntry& entry = packages[index];
    if (queue_apply(entry)) {
        view.update_message = "This build is already installed.";
        view.add_apps_message = "This app is already installed.";
        return;
    }
    if (install) {
        // An install needs an earlier verification in the same list. The busy flag, kept from the
        // last poll, holds back installs but not verifications.
        if (!entry.verified) return;
        if (busy) {
            set_messages(view, std::string(kWait));
            return;
        }
    }
    // One flag serves one job after another, so a cancel left from the last job must be cleared or
    // it would stop the new one.
    cancel->store(false);
    // The callback takes its own copy of the root and so does not depend on this object.
    package_job =
        machinery::start_package_job({root, entry.path, orvell_packages::package_identity(entry.facts), install, cancel,
                                      profile, [root = root] { return modules::sharing::stop_all(root); }});
    package_index = index;
    installing = install;
    set_messages(view, "");
    show(view);
}

void Packages::start_update(View& view, bool download) {
    if (job_in_flight() || (download && !offer)) return;
    cancel->store(false);
    update_job = start_update_job({root, download ? offer : std::nullopt, cancel, profile});
    // A total of 0 marks a listing check, which show uses to choose its wording and poll to skip
    // the percentage.
    update_total = download ? offer->size : 0;
    update_done = 0;
    update_verifying = false;
    view.update_message.clear();
    show(view);
}

bool Packages::poll(const Navigation& nav, View& view, bool busy_now) {
    busy = busy_now;
    // Leaving both pages cancels a check, a download or a verification. An install is left to
    // finish.
    if (!page_is(nav, ui::Page::Update) && !page_is(nav, ui::Page::AddApps) &&
        (update_job || (package_job && !installing)))
        cancel->store(true);

    if (update_job) {
        bool redraw = false;
        std::optional<UpdateJobMessage> final;
        while (auto m = update_job->try_receive()) {
            if (std::holds_alternative<Verifying>(*m)) {
                update_verifying = true;
                redraw = true;
            } else if (auto* p = std::get_if<Progress>(&*m)) {
                // Redraws only when the whole percentage moves. Of 1000 bytes, going from 119 to
                // 121 changes 11 to 12 and redraws; going on to 125 does not.
                if (update_total != 0 && p->bytes * 100 / update_total != update_done * 100 / update_total)
                    redraw = true;
                update_done = p->bytes;
            } else {
                final = std::move(*m);
                break;
            }
        }
        // The queue has been emptied by now, so a closed channel with no closing message means the
        // worker ended without one. The page gets a failure instead of waiting for ever.
        if (!final && update_job->closed()) final = Failure{"Update connection stopped. Try again."};
        if (final) {
            // Dropped before the result is handled, because scan returns early during a job and
            // show would still report work in progress.
            update_job.reset();
            if (auto* f = std::get_if<Failure>(&*final)) {
                view.update_message = first_chars(f->text, 240);
            } else if (auto* d = std::get_if<Downloaded>(&*final)) {
                offer.reset();
                // The scan finds the new file but lists it as unverified. The job has already
                // verified it, so its entry is marked by path, and the old result text that scan
                // loaded is cleared.
                scan(view);
                for (auto& e : packages)
                    if (e.path == d->file) e.verified = true;
                view.update_message.clear();
            } else if (auto* o = std::get_if<Offered>(&*final)) {
                auto installed = installed_manifest(root, "runtime", "orvell");
                // An offer that is no newer than the installed build is dropped, so build 12
                // offered over build 12 reads as up to date.
                if (installed && installed->build >= o->offer.build) {
                    offer.reset();
                    view.update_message = "Orvell is up to date.";
                } else {
                    offer = o->offer;
                }
            }
            show(view);
        } else if (redraw) {
            show(view);
        }
    }

    if (package_job) {
        // Two layers: an empty outer value means no result yet, an empty inner one means success,
        // and a text inside is the reason for a failure.
        std::optional<machinery::PackageJobResult> result = package_job->try_receive();
        if (result || package_job->closed()) {
            package_job.reset();
            std::string text;
            if (!result) {
                text = "The package operation stopped unexpectedly.";
            } else if (!*result) {
                if (installing) {
                    app_installed = true;
                    text = "App installed. Open it from My Apps.";
                } else if (package_index < packages.size()) {
                    // A verified runtime leaves the text empty on purpose of display: show gives
                    // the restart note only when update_message is empty.
                    packages[package_index].verified = true;
                    if (packages[package_index].facts.kind != "runtime") text = "Verified. Choose Install when ready.";
                }
            } else if (cancel->load()) {
                // Asked only after success is ruled out, so a verification that finished before
                // the cancel took hold still counts.
                text = "Verification cancelled.";
            } else {
                text = first_chars(**result, 240);
            }
            // The job is over: a later update check or download is no
            // install, and gives way to a sleep like any other job.
            installing = false;
            // The message must be set before show, which reads it to decide on the version note.
            set_messages(view, text);
            show(view);
        }
    }
    // True on the one call that finds an install finished; the flag is cleared as it is read.
    return std::exchange(app_installed, false);
}

void Packages::show(View& view) const {
    const bool working = job_in_flight();
    view.add_apps_rows.clear();
    for (const PackageEntry& e : packages) {
        if (e.facts.kind != "app") continue;
        // The order decides: a running job labels every row "Working", and an installed build says
        // so even if it was also verified.
        std::string action = working ? "Working" : queue_apply(e) ? "Installed" : e.verified ? "Install" : "Verify";
        view.add_apps_rows.push_back({std::move(action), e.facts.description, e.facts.name, version_line(e.facts)});
    }
    view.add_apps_summary = view.add_apps_rows.empty() ? "No app packages found" : "App packages";
    view.add_apps_busy = working;
    view.update_busy = working;
    const std::string job_line =
        package_job && installing ? "Installing. Please wait." : "Checking the signature and package files.";
    view.update_actions = working ? std::vector<std::string>{job_line} : std::vector<std::string>{};
    view.add_apps_notes =
        working ? std::vector<std::string>{job_line}
                : std::vector<std::string>{"Copy signed app packages to Books/Updates using USB or Wi-Fi Share."};
    view.update_progress_label = package_job && installing ? "INSTALLING ORVELL" : "UPDATE ORVELL";
    view.update_progress = 0.0f;
    view.update_progress_text.clear();
    view.update_can_install = !working && offer.has_value();

    auto runtime =
        std::find_if(packages.begin(), packages.end(), [](const PackageEntry& e) { return e.facts.kind == "runtime"; });
    const bool runtime_installed = runtime != packages.end() && queue_apply(*runtime);
    // Despite the name, this is true when the newest runtime package is verified but not yet
    // installed, and no job is running.
    view.update_already_installed = !working && runtime != packages.end() && runtime->verified && !runtime_installed;
    if (runtime != packages.end()) {
        view.update_version_note =
            runtime->verified && view.update_message.empty()
                ? "Installing restarts Orvell and closes active transfers. Your books and settings are kept."
                : "";
        view.update_title = "Orvell " + runtime->facts.version;
        view.update_detail = runtime_installed   ? "This build is already installed"
                             : runtime->verified ? "Signature and files verified"
                                                 : "Check now to verify this package";
        view.update_notes = {runtime->facts.description};
    } else {
        view.update_version_note.clear();
        view.update_title = "No update package found";
        view.update_detail = "Copy a reMarkable package to Books/Updates";
        view.update_notes.clear();
    }
    // An offer takes over the title and detail from a package in the folder, unless that package
    // is verified and waiting to be installed.
    if (offer && !view.update_already_installed) {
        view.update_title = "Orvell " + offer->version + " \u00B7 Build " + std::to_string(offer->build);
        // Rounded up to whole mebibytes: 1048576 bytes give 1, and one byte more gives 2.
        const std::uint64_t mib = (offer->size + 1048575) / 1048576;
        view.update_detail = std::to_string(mib) + " MB download \u00B7 signature checked before installation";
    }
    // Comes last because it replaces the label, progress and action line set above for the case
    // without an update job.
    if (update_job) {
        std::string label, line;
        if (update_verifying) {
            label = "CHECKING UPDATE";
            line = "Verifying the signature and every package file.";
        } else if (update_total == 0) {
            label = "CHECKING FOR UPDATES";
            line = "Checking the update listing.";
        } else {
            label = "DOWNLOADING UPDATE";
            line = "Downloading Orvell over your network.";
            view.update_progress = std::min(
                1.0f, static_cast<float>(static_cast<double>(update_done) / static_cast<double>(update_total)));
            view.update_progress_text =
                std::to_string(std::min<std::uint64_t>(100, update_done * 100 / update_total)) + "%";
        }
        view.update_progress_label = label;
        view.update_actions = {line};
    }
}

orvell_platform::Status mark_package_ready(const fs::path& root) {
    const fs::path marker = root / "run/package-ready";
    std::error_code ec;
    // The link itself is looked at, so even a dangling one counts as present and is left alone.
    // The process id is written only where nothing exists yet.
    if (fs::symlink_status(marker, ec).type() != fs::file_type::not_found) return {};
    return orvell_platform::files::write_whole(marker, std::to_string(::getpid()));
}

void update_opened(Packages& p, Navigation& nav, View& view) {
    // Opened again from its own page or from Add apps, it keeps the way
    // back it was first opened with.
    if (!page_is(nav, ui::Page::Update) && !page_is(nav, ui::Page::AddApps) && !nav.current_page.empty())
        view.update_return_page = nav.current_page;
    go_to(nav, ui::Page::Update);
    p.scan(view);
}

void open_add_apps(Packages& p, Navigation& nav, View& view) {
    go_to(nav, ui::Page::AddApps);
    p.scan(view);
}

void update_check(Packages& p, View& view) {
    p.scan(view);
    // A package already in the folder comes before the network: the newest runtime not yet
    // installed is verified, even if it was before, since the scan dropped its mark. The listing
    // is asked only when there is none and an address file exists.
    for (std::size_t i = 0; i < p.packages.size(); ++i) {
        if (p.packages[i].facts.kind == "runtime" && !p.queue_apply(p.packages[i])) {
            p.start_install(view, i, false);
            return;
        }
    }
    std::error_code ec;
    if (fs::is_regular_file(p.root / "preferences/ota-url", ec)) p.start_update(view, false);
}

void update_download(Packages& p, View& view) { p.start_update(view, true); }

void update_install(Packages& p, View& view) {
    for (std::size_t i = 0; i < p.packages.size(); ++i) {
        // Takes the first runtime entry, the newest by scan's order. If it is not verified,
        // start_install ignores the request.
        if (p.packages[i].facts.kind == "runtime") {
            p.start_install(view, i, true);
            return;
        }
    }
}

void add_apps_row_chosen(Packages& p, View& view, std::int32_t row) {
    std::size_t wanted = row < 0 ? 0 : static_cast<std::size_t>(row);
    for (std::size_t i = 0; i < p.packages.size(); ++i) {
        if (p.packages[i].facts.kind != "app") continue;
        // Rows count app packages alone, as show lists them. With a runtime, app A and app B in
        // the list, row 1 passes A and picks B. A negative row counts as 0, and one past the end
        // does nothing.
        if (wanted-- == 0) {
            p.start_install(view, i, p.packages[i].verified);
            return;
        }
    }
}

void add_apps_paged(View& view, std::int32_t page) { view.add_apps_page = page; }

}  // namespace velmar_launcher::features::updates
