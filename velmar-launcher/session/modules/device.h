// The device page's facts: the runtime version, the serial number (read
// once in the background, shown masked unless revealed on the page), the
// network address and storage figures, and the one-time choice to start
// the stock system at the next boot.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/sysfs.h"

namespace velmar_launcher::modules::device {

struct RuntimeVersion {
    std::string text;
    bool from_package = false;
    std::optional<std::uint64_t> build;  // the record's, when it came from one
};

// The installed runtime's own record, else the root's VERSION (1 to 64
// bytes, no control character), else "1.0.1".
RuntimeVersion runtime_version(const std::filesystem::path& root);

// The trimmed serial when the text is one: "RM", 8 to 64 bytes, digits and
// "-" after the first two, a digit last.
std::optional<std::string> valid_serial(std::string_view text);
// The first 7 characters kept (n - 1 for 5 to 7, none below 5), a "•" for
// each of the others.
std::string masked_serial(std::string_view serial);

// The serial tool run once per process on a worker ("/usr/bin/csl
// serialnumbers device"); the cell is set once, when it printed a serial.
void start_serial_job();
std::optional<std::string> known_serial();

// The device page's state between turns.
struct Device {
    RuntimeVersion version;
    std::optional<std::string> serial;
    bool revealed = false;
    std::chrono::steady_clock::time_point refreshed{};
};

// The text device_serial shows on the page given; none before the serial
// is known. Away from the device page the serial hides again.
std::optional<std::string> serial_text(Device& device, std::string_view page);

// "root@" and the IPv4 address of the first interface (wlan0, then the
// USB one) whose carrier file under sys reads "1" and that has one; "Not
// connected" otherwise.
std::string network_address(const std::filesystem::path& sys, const std::vector<std::string>& interfaces,
                            const std::function<std::optional<std::string>(std::string_view)>& address_of);

struct Storage {
    std::string total = "Unavailable";
    std::string used = "Unavailable";
    std::string free = "Unavailable";
    float used_fraction = 0.0f;
};
// The books storage's figures, or "Unavailable" when the query failed.
Storage storage(const orvell_platform::Result<velmar_ui::sysfs::DiskUsage>& usage);

// Writes "preferences/next-boot" ("stock" and LF, flushed with its folder):
// the next boot starts the stock system once.
orvell_platform::Status set_next_boot(const std::filesystem::path& root);
// Removes it; every error is ignored.
void clear_next_boot(const std::filesystem::path& root);

}  // namespace velmar_launcher::modules::device
