// The UI thread's side of the app: its state, where its folders are, the
// card and Wi-Fi checks that start the network service, the file chooser's
// listing, what the window shows of the state, and what touches, keys and
// the window's action codes do. The loop that ties them together is App
// (app/app.h); everything here can be driven without a panel.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dozuvurez_window/window_view.h"
#include "game/summary.h"
#include "network/service.h"
#include "network/status.h"
#include "orvell_platform/storage.h"

namespace velmar_dozuvurez {

namespace fs = std::filesystem;

struct AppPaths {
    fs::path books;
    fs::path data_dir;
    fs::path power_conf;
    bool on_remarkable = false;
};

// The places of the system the checks read. Programs use the defaults; a
// test points them at its own tree and stand-in helper.
struct SystemPlaces {
    fs::path card{orvell_platform::kCardRoot};
    fs::path mounts = "/proc/mounts";
    fs::path wlan_carrier = "/sys/class/net/wlan0/carrier";
    fs::path wifistatus = "/usr/sbin/velmar-share-wifistatus";
    // The Kobo's helper may hang: it gets this long, and its output is cut.
    std::chrono::milliseconds wifistatus_limit{5000};
    // The reMarkable install root, when the device keeps shared data there.
    std::optional<fs::path> remarkable_root;
    // The wlan0 address; empty: the interface's own.
    std::optional<std::string> wlan_address;

    static SystemPlaces device();
};

struct UiState {
    Status status;
    std::optional<NetworkHandle> service;
    std::uint32_t screen = 0;  // 0 home, 1 file chooser, 2 device chooser
    std::uint32_t page_start = 0;
    std::uint32_t rows_per_page = 8;
    std::optional<fs::path> chosen_file;
    fs::path root;
    fs::path folder;
    std::vector<ChooserEntry> entries;
    SystemPlaces places;
};

inline constexpr std::uint16_t kPort = 53317;

AppPaths app_paths(const SystemPlaces& places);

// Stops any running service, checks card and Wi-Fi, then starts the
// service or leaves "Connect to Wi-Fi" with the reason.
void connect(UiState& state);
// The check alone: the service's start values or the reason.
struct Checked {
    std::optional<NetworkConfig> config;
    std::string reason;
};
Checked check_connection(const SystemPlaces& places);
// The address of the Wi-Fi status helper's output ("ip\t10.0.0.5").
std::optional<std::string> wifistatus_address(std::string_view out);

// One entry of a folder for the chooser, or none when it is not listed.
std::optional<ChooserEntry> folder_entry(const fs::directory_entry& entry);
void list_folder(UiState& state);

// What the window shows: the view record generated from the window's table
// (plain values, no Qt); render_view fills it, its apply() writes it.
using WindowView = ui::DozuvUrezView;

std::uint32_t rows_for_height(std::uint32_t panel_h);
// The back label of the home page: VELMAR_APP_BACK_LABEL as it stands when
// it holds more than white space, else "My Apps".
std::string home_back_label();
WindowView render_view(UiState& state, std::uint32_t panel_h);

// Action codes of the window and the page keys.
namespace action {
inline constexpr std::int32_t kBack = 1, kSend = 2, kAccept = 3, kDecline = 4, kCancel = 5, kRefresh = 6, kPrevious = 7,
                              kNext = 8, kRow = 100;
}
// Carries out one code; true when it asks to leave the app.
bool handle_action(UiState& state, std::int32_t code);

// A stroke from press to release is a page-turning swipe: 8 (moved up), 7
// (moved down), or none (a tap).
struct Point {
    float x = 0, y = 0;
};
std::optional<std::int32_t> swipe_code(const UiState& state, std::uint32_t screen_at_press, Point down, Point up,
                                       std::uint32_t panel_w, std::uint32_t panel_h);

// `idle_minutes` of the power settings text, in seconds (saturating); none
// for no timer.
std::optional<std::uint64_t> idle_seconds_of(std::string_view text);
// Whether the text of an event device's "capabilities/sw" has the cover
// switch.
bool has_lid_switch(std::string_view caps);
// Opens the event devices with a cover switch, listed under sys_input
// ("/sys/class/input") and opened under dev_input ("/dev/input").
std::vector<int> open_lid_devices(const fs::path& sys_input, const fs::path& dev_input);
// Reads what is waiting on a cover device; true when it reported closed.
bool lid_closed(int fd);

}  // namespace velmar_dozuvurez
