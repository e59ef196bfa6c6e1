// The session's long jobs that run the helper runner on a worker thread of
// their own and report once through a channel: verifying and installing a
// package, and reading the device's serial number.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machinery/channel.h"
#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"

namespace velmar_launcher::machinery {

// A package job's one answer: none on success, else the failure's text.
using PackageJobResult = std::optional<std::string>;

struct PackageJob {
    std::filesystem::path root;
    std::filesystem::path package_file;  // in "books/Updates"
    std::string stage_name;              // the canonical name the page verified
    bool install = false;
    std::shared_ptr<std::atomic<bool>> cancel;
    const orvell_platform::DeviceProfile* profile = nullptr;
    // Stops the helpers a runtime package replaces (the sharing helpers),
    // before a runtime is installed.
    std::function<orvell_platform::Status()> stop_helpers;
};

Receiver<PackageJobResult> start_package_job(PackageJob job);
// The job's body, on the calling thread.
PackageJobResult run_package_job(const PackageJob& job);

// systemd-run's arguments for the apply unit: the unit and its properties
// (on the Paper Pure with the finish script as ExecStopPost), then
// "/bin/sh", the apply script, the package file and the run token. A root
// that systemd would read other than as written (blanks, quotes,
// backslashes, "%", control characters) is refused where it has to go into
// a unit property.
orvell_platform::Result<std::vector<std::string>> apply_unit_arguments(const std::filesystem::path& root,
                                                                       const std::filesystem::path& package_file,
                                                                       std::string_view token,
                                                                       const orvell_platform::DeviceProfile* profile);

// The session's serial-number cell: set once, read from the page.
class SerialCell {
public:
    // The first value stays; later ones are dropped.
    void set(std::string serial);
    std::optional<std::string> get() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> serial_;
};

// "RM", then digits and "-", ending in a digit; 8 to 64 bytes.
bool valid_serial(std::string_view text);
// Runs "/usr/bin/csl serialnumbers device" (2 s) on a worker thread and
// stores a valid answer in the cell. Sends nothing.
void start_serial_job(std::shared_ptr<SerialCell> cell);
void run_serial_job(SerialCell& cell);

}  // namespace velmar_launcher::machinery
