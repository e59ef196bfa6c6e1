// Which of the supported devices this is, and the facts of each.
//
// Every device-specific fact (panel geometry, which update interface drives
// the panel, how touch and pen axes are flipped, which keys exist, who
// supervises the programs, where shared data lives) comes from one of the
// four constant profiles below, chosen once per process from the device-tree
// model string. On any other machine there is no profile: the accessors
// answer fixed fallbacks and require_supported() fails with one sentence.
//
// Ask what the device can do (capabilities(), page_buttons(), ...), not which
// model it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"

namespace orvell_platform {

// The panel's update interface. A kind of 2 or more has no EPDC: nothing
// may send an EPDC call to its framebuffer (the software timing controller
// or the vendor bridge drives it). The table uses Bridge for both the
// reMarkable 2 and the Paper Pure panel; Swtcon and Bridge are treated alike
// everywhere.
enum class PanelKind : std::uint8_t {
    KoboEpdc = 0,        // EPDC calls, with an explicit take-over before the first update
    RemarkableEpdc = 1,  // EPDC calls in the reMarkable 1 kernel's layout
    Swtcon = 2,
    Bridge = 3,
};

// True for the kinds whose panel takes EPDC update calls.
constexpr bool has_epdc(PanelKind k) noexcept { return static_cast<std::uint8_t>(k) < 2; }

enum class RemarkableGeneration : std::uint8_t {
    None = 0,
    Remarkable1 = 1,
    Remarkable2 = 2,
    PaperPure = 3,
};

// Kind of hardware page buttons; the reader's window arranges its controls
// by it.
enum class PageButtons : std::uint8_t {
    Kobo = 0,
    Remarkable1 = 1,
    None = 2,
};

// How the pen digitiser's axes land on the panel.
struct PenMap {
    bool swap_xy = false;   // digitiser x runs along the panel's y axis
    bool mirror_x = false;  // the logical axis counts from the far edge
    bool mirror_y = false;
    bool checked = true;  // verified on this device's glass
    friend constexpr bool operator==(const PenMap&, const PenMap&) = default;
};

// The device flags programs ask about.
struct Capabilities {
    bool frontlight = false;     // a front light the programs may drive
    bool auto_rotate = false;    // the picture may turn with the device
    bool pen = false;            // a pen digitiser may be opened
    bool home_key = false;       // a hardware Home key besides the power key
    bool session = false;        // the session program runs the device (home screen, sleep, panel)
    bool software_tcon = false;  // the software timing controller can drive the panel
    friend constexpr bool operator==(const Capabilities&, const Capabilities&) = default;
};

// Where the session learns whether a cable is in.
enum class CableSense : std::uint8_t {
    ChargerSupply = 0,  // the charger's node under the power-supply class
    UsbController = 1,  // the USB device controller's state
    None = 2,           // not watched: the cable counts as out
};

// What a device needs done its own way. The table sets each with its reason;
// code asks for the quirk, never for the model.
struct Quirks {
    bool hold_touch_node = false;       // hold the touch node open and capture the boot's touches
    bool touch_falls_silent = false;    // watch the touchscreen for a touch that stops mid-way
    bool guarded_suspend = false;       // suspend skipped on a cable, a stop or the power key; retried once
    bool finish_in_apply_unit = false;  // the package apply unit runs the finish script when it stops
    CableSense cable = CableSense::ChargerSupply;
    friend constexpr bool operator==(const Quirks&, const Quirks&) = default;
};

struct DeviceProfile {
    // The terminal feature's shell and what it is started with.
    std::string_view shell;
    std::string_view home;
    std::string_view path;
    std::string_view term;
    // The charger's node under the kernel's power-supply class.
    std::optional<std::string_view> charger_supply;
    std::string_view model_id;    // identifier in packages and data files
    std::string_view model_name;  // name for people
    std::string_view soc;
    std::string_view supervisor;  // process that starts and supervises the apps
    std::string_view usb_interface;
    std::uint32_t panel_width;  // native scan order
    std::uint32_t panel_height;
    std::uint32_t panel_dpi;
    PanelKind panel_kind;
    bool native_portrait;
    bool scales_layout;  // pixel sizes scale by panel width / 1264
    RemarkableGeneration remarkable;
    PageButtons page_buttons;
    bool touch_mirror_x;
    bool touch_mirror_y;
    PenMap pen_map;
    Capabilities capabilities;
    // Shared data and helper programs live under the reMarkable install root
    // rather than on the Kobo's card.
    bool storage_policy;
    Quirks quirks;
    // The platform word of the builds the device runs (packages, updates);
    // none where no such builds are made.
    std::optional<std::string_view> package_platform;
    // The display back end's name in the session's reports.
    std::string_view display_backend;

    // The environment entries ("NAME=value") of the terminal's shell, in
    // order. install_root is the reMarkable install root.
    std::vector<std::string> shell_command(const std::filesystem::path& install_root) const;
};

// The device-tree model string that selects each profile, beside it.
struct ProfileEntry {
    std::string_view model_string;
    const DeviceProfile* profile;
};

// The four built-in profiles, in a fixed order: Kobo Libra 2, reMarkable 1,
// reMarkable 2, Paper Pure.
const std::vector<ProfileEntry>& profile_table();

// The profile for the bytes of the model file, or nullptr. One trailing NUL
// (only one) is dropped; the rest must match a model string exactly.
const DeviceProfile* profile_for_model(std::string_view model_file_bytes);

// The profile chosen by the model file at path, or nullptr when it cannot be
// read. current() uses this on "/proc/device-tree/model".
const DeviceProfile* profile_from_file(const std::filesystem::path& path);

// This machine's profile, or nullptr. Read once per process, from any
// thread; later calls return the same answer without touching the file.
const DeviceProfile* current();

// The profile, or an Unsupported error "No verified Orvell adapter for this
// device".
Result<const DeviceProfile*> require_supported();
// The same check on a given profile (nullptr for none).
Result<const DeviceProfile*> require_supported(const DeviceProfile* profile);

// Accessors with their fallbacks when there is no profile.
Capabilities capabilities();            // all false
PageButtons page_buttons();             // None
bool native_portrait();                 // false
bool storage_policy();                  // false
std::string_view supervisor_process();  // "velmar-launcher2"
bool is_remarkable();                   // false
// width / 1264 when the profile scales its layout and width is not 0; else 1.
float layout_scale(std::uint32_t width);

// The same, for a given profile (nullptr for none).
Capabilities capabilities_of(const DeviceProfile* profile);
PageButtons page_buttons_of(const DeviceProfile* profile);
std::string_view supervisor_process_of(const DeviceProfile* profile);
float layout_scale_of(const DeviceProfile* profile, std::uint32_t width);
PenMap pen_map_of(const DeviceProfile* profile);  // no swap, no mirroring, checked

// A "0"/"1" switch in the environment: "0" false, "1" true; unset, not
// valid text, any other single character or any other length: the default.
bool input_override(const char* variable, bool default_value);

// The profile's touch mirroring, overridden by VELMAR_TOUCH_MIRROR_X/Y.
bool touch_mirror_x();
bool touch_mirror_y();
bool touch_mirror_x_of(const DeviceProfile* profile);
bool touch_mirror_y_of(const DeviceProfile* profile);

// Whether the reMarkable 2 drives its panel with the software timing
// controller. value is ORVELL_RM2_DISPLAY as the caller read it: unset,
// empty or "vendor" give false, "swtcon" true, anything else an InvalidInput
// error "ORVELL_RM2_DISPLAY must be vendor or swtcon".
Result<bool> rm2_uses_swtcon(std::optional<std::string_view> value);

// The program that performs the reader's network fetches and its
// environment entries, in order.
struct NetworkHelper {
    std::string program;
    std::vector<std::pair<std::string, std::string>> env;
};
// under_install_root is storage_policy(); root is the install root.
NetworkHelper reader_network_helper(bool under_install_root, const std::filesystem::path& root);

}  // namespace orvell_platform
