// The Wi-Fi pages ("wifi", "wifi-join", "wifi-login", "wifi-edit") and the
// Wi-Fi quick panel. The session never talks to the radio itself: every
// action is a run of the network manager's command line tool nmcli on a
// worker thread, and every change of state is read back from nmcli and
// from sysfs. One request runs at a time; one more waits, replaced by a
// newer one.
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record NetworkView
// and the intents NetworkIntents from them. The state and its operations
// below fill the view and need no window; Feature is the pages on the
// window, which answers the intents and writes the view after each.
//
//     auto network = features::network::Feature::wire(window);  // the first refresh started
//     network->poll(nav, hold);                                  // every turn of the loop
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

#include "features/feature.h"
#include "features/window_hold.h"
#include "features/network/rows.h"
#include "machinery/channel.h"
#include "window/network_intents.h"
#include "views/network_view.h"

namespace velmar_launcher::features::network {

using modules::steady_now;
using modules::SteadyNow;

// The Wi-Fi pages' rows of the main window.
using WifiView = ui::NetworkView;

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
struct QuietRefresh {};  // nothing; not shown as busy
struct Rescan {};        // device wifi list ifname wlan0 --rescan yes
struct Refresh {};       // nothing
struct Forget {
    std::vector<std::string> uuids;
};  // connection delete uuid U, each in turn
struct SetRadio {
    bool on = false;
};                     // radio wifi on|off
struct Disconnect {};  // device disconnect wlan0
struct Connect {       // device wifi connect SSID ifname wlan0 hidden yes|no
    std::string ssid;
    std::optional<std::string> password;  // on standard input, never among the arguments
    bool hidden = false;
};
using Request = std::variant<QuietRefresh, Rescan, Refresh, Forget, SetRadio, Disconnect, Connect>;

// What the worker sends back for one request.
struct Outcome {
    std::optional<Scan> scan;  // none when the scan failed
    std::string scan_error;
    std::optional<std::string> command_error;
    std::optional<std::string> failed_connect_ssid;  // a Connect without a password that failed
    bool connected = false;                          // a Connect that succeeded
    bool rescan = false;
};

inline constexpr std::chrono::seconds kNmcliLimit{30};

// When the first refresh's worker starts: at once, or once the session's
// first frame is out (release), the refresh shown as started meanwhile.
enum class FirstRefresh : std::uint8_t { Now, Held };

class Network {
public:
    using Clock = std::chrono::steady_clock;

    // The state, its first Refresh started (or held); the idle shut-off row
    // and the page's notes set.
    static std::shared_ptr<Network> wire(WifiView& view, SteadyNow now = steady_now,
                                         FirstRefresh first = FirstRefresh::Now);

    // Starts the request, or queues it behind the one running (or held).
    void show(WifiView& view, Request request);
    // Starts the held request's worker; nothing once done.
    void release();
    // Whether a worker runs now (a held request has none yet).
    bool worker_running() const { return running_.has_value(); }
    // One pass of the loop: takes a finished request, starts a waiting one,
    // and refreshes on its timer. Nothing while hold is set.
    void poll(Navigation& nav, WifiView& view, bool hold);
    bool running() const { return running_.has_value() || held_request_.has_value(); }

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
    void start_worker(Request request);

    std::optional<machinery::Receiver<Outcome>> running_;
    bool held_ = false;
    std::optional<Request> held_request_;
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

// The thirteen callbacks of the Wi-Fi pages, with the values they carry:
// the switch's new state, the row tapped, the password as typed so far, the
// name and password the login page joins with (the page keeps its fields;
// the view keeps what it sent, so that a refusal shows them again).
void wifi_switch_toggled(Network& state, WifiView& view, bool on);
void wifi_join_opened(Network& state, Navigation& nav, WifiView& view);
void wifi_rescan(Network& state, WifiView& view);
void wifi_network_tapped(Network& state, WifiView& view, std::int32_t row);
void wifi_add_network(Navigation& nav, WifiView& view);
void wifi_password_edited(WifiView& view, std::string_view password);
void wifi_show_password_toggled(WifiView& view);
void wifi_login_cancelled(Navigation& nav, WifiView& view);
void wifi_login_accepted(Network& state, WifiView& view, std::string_view name, std::string_view password);
void wifi_edit_opened(Network& state, Navigation& nav, WifiView& view);
void wifi_saved_toggled(Network& state, WifiView& view, std::int32_t row);
void wifi_select_all_toggled(Network& state, WifiView& view);
void wifi_forget_selected(Network& state, WifiView& view);
// The typed password and its bullets dropped (the Home key leaves the login
// page).
void forget_password(WifiView& view);

// The pages on the window: the state, its view, and the answers to the
// pages' callbacks.
class Feature final : public ui::NetworkIntents, public features::Feature {
public:
    // The state made and its first refresh started, the 15 callbacks
    // connected, the pages shown. The two paging bars' pages are the
    // window's rows (the page key turns them too): a pick writes them.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, SteadyNow now = steady_now,
                                         FirstRefresh first = FirstRefresh::Now);

    // One pass of the loop: the outcome of a finished request shown (nav is
    // the loop's page keys: a failed join opens the login page, a joined
    // network goes back to the Wi-Fi page). Nothing while hold is set.
    void poll(Navigation& nav, bool hold);
    void poll(Turn& turn) override { poll(turn.nav, turn.pressed); }
    bool busy() const override { return running(); }
    // The first refresh's worker, held until the first frame is out.
    orvell_platform::Status shown() override {
        state_->release();
        return {};
    }
    // A network's password entry open: the window derives it from its rows.
    void focus(FocusView& focus) const override {
        hold_.with_window([&](const ui::MainWindow& w) { focus.wifi_entry_open = w.get_wifi_entry_open(); });
    }
    // The Home key: the login page's password goes.
    void forget_password();

    // Whether a request runs (the loop keeps its turns short meanwhile).
    bool running() const { return state_->running(); }
    Network& state() noexcept { return *state_; }
    const WifiView& view() const noexcept { return view_; }

    void wifi_toggled(bool on) override;
    void wifi_scan() override;
    void wifi_network_chosen(int row) override;
    void open_wifi_join() override;
    void open_wifi_edit() override;
    void wifi_saved_toggled(int row) override;
    void wifi_select_all() override;
    void wifi_marked_confirmed() override;
    void wifi_join_other() override;
    void wifi_login_back() override;
    void wifi_login_submitted(const std::string& network, const std::string& password) override;
    void wifi_password_edited(const std::string& password) override;
    void wifi_show_password_toggled() override;
    void wifi_join_paged(int page) override;
    void wifi_edit_paged(int page) override;
    void open_wifi_power_saving() override;

    Feature(const ui::MainWindow& window, SteadyNow now, FirstRefresh first = FirstRefresh::Now);

private:
    WindowHold hold_;
    WifiView view_;
    std::shared_ptr<Network> state_;
};

}  // namespace velmar_launcher::features::network
