// The device's state as the kernel's small files give it: the battery, the
// two LED controllers of the front light, the card's
// file-system figures and the USB network interface's address.
//
// Every function reads or writes the files afresh; nothing is cached and
// nothing here holds state. Queries answer none when a file is missing or
// unreadable; only writes report errors.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"

namespace velmar_ui::sysfs {

// ---- attributes ------------------------------------------------------------

// The first line of directory/name, trimmed; none when the file cannot be
// read or the line is empty.
std::optional<std::string> attr(const std::filesystem::path& directory, std::string_view name);

// Every readable entry of the directory as a full path, sorted by path;
// empty when the directory cannot be read.
std::vector<std::filesystem::path> sorted_entries(const std::filesystem::path& directory);

// ---- battery ---------------------------------------------------------------

struct Battery {
    std::filesystem::path path;
    std::optional<std::int64_t> voltage_now;    // microvolts
    std::optional<std::int64_t> charge_now;     // microampere-hours
    std::optional<std::int64_t> current_now;    // microamperes
    std::optional<std::int64_t> charge_full;    // microampere-hours
    std::optional<std::int64_t> time_to_empty;  // seconds
    std::optional<std::int32_t> percent;
    std::optional<std::string> status;  // "Charging", "Discharging", "Full", ...
    bool from_curve = false;            // percent estimated from the voltage
};

// (microvolts, percent) pairs, highest voltage first.
using VoltageCurve = std::vector<std::pair<std::int64_t, std::int32_t>>;

inline constexpr std::string_view power_supply_dir = "/sys/class/power_supply";
inline constexpr std::string_view ocv_table_file = "/proc/device-tree/battery/ocv-capacity-table-0";

// The first node (in path order) whose type is "Battery", read with the
// device tree's open-circuit voltage curve.
std::optional<Battery> find_battery(const std::filesystem::path& power_supply);
std::optional<Battery> find_battery_with_curve(const std::filesystem::path& power_supply,
                                               const std::filesystem::path& curve_file);

// The curve as big-endian 32-bit cells, two per pair. A length that is not
// whole pairs is logged and ignored.
std::optional<VoltageCurve> read_ocv_table(const std::filesystem::path& curve_file);

// The percentage for a voltage on a curve; none with fewer than two pairs or
// a curve that does not fall.
std::optional<std::int32_t> percent_on_curve(const VoltageCurve& curve, std::int64_t microvolts);

// The battery line of the device page: a time left while discharging, else
// the kernel's status word in small letters.
std::string battery_report(const Battery& battery);

// "no estimate", "under an hour", "about an hour", "about 5 hours",
// "about 3 days".
std::string hours_text(double hours);

// ---- front light -------------------------------------------------------------

inline constexpr std::string_view backlight_dir = "/sys/class/backlight";

// The two LED controllers; each present only when it has "max_brightness".
struct Frontlight {
    std::optional<std::filesystem::path> warm;  // amber LEDs, "0-0036"
    std::optional<std::filesystem::path> cold;  // white LEDs, "1-0036"
};

// The mixing tables: [row][column], row r is warmth (10 - r) / 10, column s
// is brightness (s + 1) / 100, levels on a scale of 0 to 2047.
using MixTable = std::uint16_t[11][100];
extern const MixTable warm_table;
extern const MixTable cold_table;

Frontlight frontlight(const std::filesystem::path& root);

// The controller's level 0 to 1; none when unreadable.
std::optional<float> backlight_level(const std::filesystem::path& controller);

// Writes fraction x max_brightness (rounded) to "brightness"; the raw level.
orvell_platform::Result<std::int64_t> set_backlight(const std::filesystem::path& controller, float fraction);

// One brightness and one warmth as the two LEDs' fractions (warm, cold).
std::pair<float, float> frontlight_mix(float brightness, float warmth);
// The (brightness, warmth) whose mix lies nearest the two fractions.
std::pair<float, float> frontlight_unmix(float warm, float cold);

struct FrontlightOutcome {
    // None when the controller is absent, else the level written or the error.
    std::optional<orvell_platform::Result<std::int64_t>> warm;
    std::optional<orvell_platform::Result<std::int64_t>> cold;
    // "{controller}: {error}" in the order of the writes.
    std::vector<std::string> errors;
    bool warm_first = false;
};

// Sets both LEDs; the LED that dims is written first, so the light never
// flashes brighter between the two writes.
FrontlightOutcome set_frontlight(const Frontlight& light, float brightness, float warmth);

// The (brightness, warmth) that explains the LEDs' current levels.
std::pair<float, float> frontlight_adopt(const Frontlight& light);

// For the apps' light panel: (brightness, warmth, both controllers exist).
std::tuple<float, float, bool> frontlight_levels(const std::filesystem::path& root);
// Sets the light (values clamped to 0 to 1); the error lines.
std::vector<std::string> apply_frontlight(const std::filesystem::path& root, float brightness, float warmth);

// ---- disk, network -------------------------------------------------------

struct DiskUsage {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::uint64_t used = 0;
    friend bool operator==(const DiskUsage&, const DiskUsage&) = default;
};

orvell_platform::Result<DiskUsage> disk_usage(const std::filesystem::path& path);

// "2.5 GB" from 10^9 bytes up, else whole "999 MB".
std::string size_text(std::uint64_t bytes);

// The IPv4 address of a network interface, dotted; none when it has none.
std::optional<std::string> interface_address(std::string_view name);

// The device's USB gadget interface, "usb0" without a profile.
std::string usb_interface();

}  // namespace velmar_ui::sysfs
