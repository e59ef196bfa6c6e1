// The Wi-Fi pages ("wifi", "wifi-join", "wifi-login", "wifi-edit") and the
// Wi-Fi quick panel. The session never talks to the radio itself: every
// action is a run of the network manager's command line tool nmcli on a
// worker thread, and every change of state is read back from nmcli and
// from sysfs. One request runs at a time; one more waits, replaced by a
// newer one.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "machinery/channel.h"
#include "modules/view.h"

namespace velmar_launcher::modules::network {

struct ScannedNetwork {
    std::string ssid;
    std::int32_t signal = 0;  // 0 to 100
    bool secure = false;
    bool in_use = false;
    friend bool operator==(const ScannedNetwork&, const ScannedNetwork&) = default;
};

struct SavedConnection {
    std::string uuid;
    std::string ssid;
    friend bool operator==(const SavedConnection&, const SavedConnection&) = default;
};

struct Scan {
    std::vector<ScannedNetwork> networks;
    std::vector<SavedConnection> saved;
    bool radio_on = false;
};

// The requests, with what each runs (after "--wait 20 --colors no").
struct QuietRefresh {};                           // nothing; not shown as busy
struct Rescan {};                                 // device wifi list ifname wlan0 --rescan yes
struct Refresh {};                                // nothing
struct Forget { std::vector<std::string> uuids; };  // connection delete uuid U, each in turn
struct SetRadio { bool on = false; };             // radio wifi on|off
struct Disconnect {};                             // device disconnect wlan0
struct Connect {                                  // device wifi connect SSID ifname wlan0 hidden yes|no
    std::string ssid;
    std::optional<std::string> password;  // on standard input, never among the arguments
    bool hidden = false;
};
using Request = std::variant<QuietRefresh, Rescan, Refresh, Forget, SetRadio, Disconnect, Connect>;

// What the worker sends back for one request.
struct Outcome {
    std::optional<Scan> scan;           // none when the scan failed
    std::string scan_error;
    std::optional<std::string> command_error;
    std::optional<std::string> failed_connect_ssid;  // a Connect without a password that failed
    bool connected = false;                          // a Connect that succeeded
    bool rescan = false;
};

// One row of the Wi-Fi panel and list.
struct WifiRow {
    std::int32_t bars = 0;
    std::string ssid;
    bool in_use = false;
    bool saved = false;
    bool secure = false;
    friend bool operator==(const WifiRow&, const WifiRow&) = default;
};

// The Wi-Fi pages' members of the main window.
struct WifiView {
    bool wifi_enabled = false;
    bool wifi_connected = false;
    std::string wifi_network_name;
    std::string wifi_panel_network_name;
    std::int32_t wifi_signal_bars = -1;
    std::vector<WifiRow> wifi_panel_networks;
    bool wifi_busy = false;
    bool wifi_request_active = false;
    bool wifi_request_shown = false;
    bool wifi_joining_saved = false;
    std::string wifi_request_target;
    std::string wifi_status;
    std::string wifi_panel_status;
    std::string wifi_login_network;
    std::string wifi_password;
    std::string wifi_password_mask;
    bool wifi_login_hidden = false;
    bool wifi_show_password = false;
    std::string wifi_login_message;
    std::string wifi_idle_off_text;
    // The edit page's list of saved connections.
    std::vector<std::string> wifi_networks;
    std::vector<bool> wifi_saved_networks;
    bool wifi_all_selected = false;
    std::string wifi_select_label;
};

inline constexpr std::chrono::seconds kNmcliLimit{30};

class Network {
public:
    using Clock = std::chrono::steady_clock;

    // The state, its first Refresh started; wifi_idle_off_text set.
    static std::shared_ptr<Network> wire(WifiView& view, SteadyNow now = steady_now);

    // Starts the request, or queues it behind the one running.
    void show(WifiView& view, Request request);
    // One pass of the loop: takes a finished request, starts a waiting one,
    // and refreshes on its timer. Nothing while hold is set.
    void poll(Navigation& nav, WifiView& view, bool hold);
    bool running() const { return running_.has_value(); }

    Clock::time_point last_refresh;
    Clock::time_point request_deadline;
    std::vector<ScannedNetwork> networks;
    std::vector<SavedConnection> saved;
    bool radio_on = false;
    std::optional<std::string> link_fingerprint;
    std::optional<Request> pending;
    std::set<std::string> selection;

    // Where the link is read, and how long one nmcli run may take before
    // its group is killed (a test shortens it).
    std::filesystem::path net_folder = "/sys/class/net/wlan0";
    std::filesystem::path rfkill_folder = "/sys/class/rfkill";
    std::chrono::milliseconds nmcli_limit = kNmcliLimit;

private:
    std::optional<machinery::Receiver<Outcome>> running_;
    SteadyNow now_;
};

// Runs nmcli with the caller's arguments (the password, when given, on its
// standard input with "--ask"); its standard output trimmed, or the text
// for the page.
std::expected<std::string, std::string> run_nmcli(const std::vector<std::string>& args,
                                                  const std::optional<std::string>& password,
                                                  std::chrono::milliseconds limit = kNmcliLimit);

// The fields of one line of nmcli's terse output with escaping on.
std::vector<std::string> split_terse(std::string_view line);
// The networks of "IN-USE,SSID,SIGNAL,SECURITY" lines: one per SSID, in
// use first, then strongest, then by SSID.
std::vector<ScannedNetwork> parse_network_list(std::string_view text);

std::expected<Scan, std::string> scan(std::chrono::milliseconds limit = kNmcliLimit);
std::expected<std::vector<SavedConnection>, std::string> saved_connections(
    std::chrono::milliseconds limit = kNmcliLimit);
// The worker's body: one request, one outcome.
Outcome run_request(const Request& request, const std::vector<SavedConnection>& saved,
                    std::chrono::milliseconds limit = kNmcliLimit);

// The link as sysfs shows it: operstate/carrier of the interface, then the
// soft and hard state of every Wi-Fi radio switch.
std::string link_fingerprint(const std::filesystem::path& net_folder, const std::filesystem::path& rfkill_folder);
bool is_wlan_rfkill(const std::filesystem::path& entry);
// The soft and hard texts of each Wi-Fi radio switch run together ("00"
// for a radio that is not blocked), in the order of the entries.
std::vector<std::string> rfkill_states(const std::filesystem::path& rfkill_folder);

// Signal bars: 3 above 74, 2 above 44, 1 above 14, else 0.
std::int32_t bars(std::int32_t signal);

// The edit page's list: the saved connections and their selection marks.
void show_networks(Network& state, WifiView& view);
std::set<std::string> all_network_ids(const std::vector<SavedConnection>& saved);
// Opens the login page for one network.
void show_login(Navigation& nav, WifiView& view, std::string_view ssid, bool hidden);

// The thirteen callbacks of the Wi-Fi pages.
void wifi_switch_toggled(Network& state, WifiView& view);
void wifi_join_opened(Network& state, Navigation& nav, WifiView& view);
void wifi_rescan(Network& state, WifiView& view);
void wifi_network_tapped(Network& state, WifiView& view, std::int32_t row);
void wifi_add_network(Navigation& nav, WifiView& view);
void wifi_password_edited(WifiView& view);
void wifi_show_password_toggled(WifiView& view);
void wifi_login_cancelled(Navigation& nav, WifiView& view);
void wifi_login_accepted(Network& state, WifiView& view);
void wifi_edit_opened(Network& state, Navigation& nav, WifiView& view);
void wifi_saved_toggled(Network& state, WifiView& view, std::int32_t row);
void wifi_select_all_toggled(Network& state, WifiView& view);
void wifi_forget_selected(Network& state, WifiView& view);

}  // namespace velmar_launcher::modules::network
