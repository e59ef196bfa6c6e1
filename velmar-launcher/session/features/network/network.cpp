/*
 * Wi-Fi requests become runs of nmcli on a detached worker thread, and what nmcli and sysfs report
 * back is copied into the view record. Network::show starts a request or parks it in pending;
 * run_request carries out the command and then scans; Network::poll receives the outcome, updates
 * the lists and the view, and starts the next request or a timed refresh. The worker holds its own
 * copies and answers through a channel, so it never touches the state or the view. A result is
 * taken up only in poll, which must therefore be called repeatedly. The free functions hold the
 * logic of the page callbacks, and Feature's methods bind them to the window.
 */
#include "features/network/network.h"

#include "features/navigation.h"
#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <thread>

#include "features/device/notice.h"
#include "modules/power_states.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/child.h"
#include "velmar_ui/device/sysfs.h"

namespace velmar_launcher::features::network {

namespace power_states = modules::power_states;

namespace fs = std::filesystem;
namespace child = orvell_platform_linux::child;
using orvell_platform::text::trim;

namespace {

constexpr std::string_view kUnavailable = "Wi-Fi service is unavailable.";
constexpr std::string_view kNoAnswer = "Wi-Fi did not respond.";
constexpr std::string_view kFailed =
    "Could not complete the Wi-Fi request. Check the network and password, then try again.";
constexpr std::string_view kStopped = "Wi-Fi request stopped. Please try again.";
constexpr std::string_view kCheckLogin = "Check the network name and password.";
// For this long after a request other than a quiet one starts, poll refreshes every 2 seconds
// instead of every 15.
constexpr std::chrono::seconds kFastWindow{25};

// Empty lines in the middle are kept, but a final newline adds none: "a\r\n\nb\n" gives "a", ""
// and "b". Empty text gives no lines.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        // With no newline left, nl is npos and substr takes the whole rest, so an unterminated
        // last line needs no case of its own.
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// The whole text must be digits after an optional sign; "", "-" and "72 " all give nullopt rather
// than a partial number.
std::optional<std::int32_t> parse_signal(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // One more than the largest int32 passes here because -2147483648 has that magnitude; the
        // range check below refuses it when positive. Testing after each digit keeps a long run of
        // digits from overflowing the 64-bit value.
        if (v > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

// Refresh, QuietRefresh and Forget give an empty text, so starting one of them clears the status
// line.
std::string_view status_text(const Request& r) {
    if (std::holds_alternative<Rescan>(r)) return "Scanning\u2026";
    if (auto* radio = std::get_if<SetRadio>(&r))
        return radio->on ? "Turning Wi-Fi on\u2026" : "Turning Wi-Fi off\u2026";
    if (std::holds_alternative<Disconnect>(r)) return "Disconnecting\u2026";
    if (std::holds_alternative<Connect>(r)) return "Connecting\u2026";
    return "";
}

// These requests read the saved list anew, at the cost of one nmcli run for each saved Wi-Fi
// connection. The others carry the known list over.
bool rereads_saved(const Request& r) {
    return std::holds_alternative<Rescan>(r) || std::holds_alternative<Refresh>(r) ||
           std::holds_alternative<Forget>(r) || std::holds_alternative<Connect>(r);
}

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): a two-byte letter counts
// once. The text is not checked for validity.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::int32_t bars(std::int32_t signal) {
    if (signal > 74) return 3;
    if (signal > 44) return 2;
    if (signal > 14) return 1;
    return 0;
}

// Blocks until nmcli ends or the limit passes, so it belongs on the worker thread. A failure
// yields one of the fixed sentences above, as nmcli's own error output is discarded; a success may
// be an empty string.
std::expected<std::string, std::string> run_nmcli(const std::vector<std::string>& args,
                                                  const std::optional<std::string>& password,
                                                  std::chrono::milliseconds limit) {
    child::Command plan;
    plan.argv = {"nmcli", "--wait", "20", "--colors", "no"};
    // With --ask nmcli reads a missing secret from standard input; without a password it is left
    // out, so nmcli does not stop to prompt.
    if (password) plan.argv.push_back("--ask");
    // The caller's arguments go last because nmcli takes its global options before the object and
    // command.
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    // Messages and numbers in the C locale, so the terse fields read the
    // same on every device; names stay UTF-8.
    plan.env = child::environment_with(
        {"LC_ALL", "LANGUAGE", "LC_MESSAGES=C", "LC_NUMERIC=C", "LC_COLLATE=C", "LC_CTYPE=en_US.UTF-8"});
    // The newline submits the answer to the prompt. It must be the only one, which is why
    // wifi_login_accepted refuses a password with a line break.
    if (password) plan.input = *password + "\n";
    plan.out = child::Stream::Capture;
    plan.err = child::Stream::Null;
    // nmcli bounds its own wait at 20 seconds; one that hangs past the limit
    // is killed with its group so later requests are not held up behind it.
    plan.time_limit = limit;
    auto done = child::run(plan);
    if (!done) return std::unexpected(std::string(kUnavailable));
    // Tested before the exit status, since a run that was killed has no exit status of its own to
    // judge by.
    if (done->timed_out || done->signal != 0) return std::unexpected(std::string(kNoAnswer));
    if (done->status != 0) return std::unexpected(std::string(kFailed));
    // SSIDs are raw bytes and need not be UTF-8, hence the lossy conversion. Trimming may take the
    // blank in-use field of the first row, but its colon stays: " :Cafe:60:WPA2" becomes
    // ":Cafe:60:WPA2", still four fields.
    return std::string(trim(orvell_platform::text::lossy_utf8(done->out)));
}

// A backslash makes the next character literal: "*:Cafe\:Bar:72:WPA2" gives "*", "Cafe:Bar", "72"
// and "WPA2". There is at least one field even for an empty line, and a trailing colon adds an
// empty last field.
std::vector<std::string> split_terse(std::string_view line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            // Stepping the index over the escaped character keeps an escaped colon from ending the
            // field. A lone backslash at the end of the line is kept as it is.
            if (i + 1 < line.size())
                fields.back() += line[++i];
            else
                fields.back() += '\\';
        } else if (c == ':') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Lines without exactly four fields, without an SSID (as for a hidden network) or without a
// readable signal are skipped, so one bad line does not spoil the list.
std::vector<ScannedNetwork> parse_network_list(std::string_view text) {
    std::vector<ScannedNetwork> kept;
    for (const std::string& line : lines_of(text)) {
        const auto f = split_terse(line);
        if (f.size() != 4 || f[1].empty() || f[2].empty()) continue;
        auto signal = parse_signal(f[2]);
        if (!signal) continue;
        // An empty security field or "--" means an open network.
        ScannedNetwork n{f[1], std::clamp<std::int32_t>(*signal, 0, 100), !(f[3].empty() || f[3] == "--"), f[0] == "*"};
        // Several access points can carry the same SSID, and the list keeps one row for them.
        // Given Home at 60, Home at 80, Home in use at 40 and Home at 90, the row goes from 60 to
        // 80 to 40 and then stays, since the one in use wins over any stronger one.
        auto same = std::find_if(kept.begin(), kept.end(), [&](const ScannedNetwork& k) { return k.ssid == n.ssid; });
        if (same == kept.end())
            kept.push_back(std::move(n));
        else if (n.in_use || (!same->in_use && n.signal > same->signal))
            *same = std::move(n);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ScannedNetwork& a, const ScannedNetwork& b) {
        if (a.in_use != b.in_use) return a.in_use;
        if (a.signal != b.signal) return a.signal > b.signal;
        return a.ssid < b.ssid;
    });
    return kept;
}

// Up to three nmcli runs, each with the full limit to itself, ending at the first that fails. A
// radio that is off is a success with no networks. The saved list is left empty for run_request to
// fill.
std::expected<Scan, std::string> scan(std::chrono::milliseconds limit) {
    auto radio = run_nmcli({"-t", "-f", "WIFI", "general"}, std::nullopt, limit);
    if (!radio) return std::unexpected(radio.error());
    Scan s;
    s.radio_on = *radio == "enabled";
    if (!s.radio_on) return s;
    // "--rescan no" reads the list NetworkManager already has, so a timed refresh does not set off
    // a radio scan; the Rescan request does that beforehand.
    auto list = run_nmcli({"-t", "--escape", "yes", "-f", "IN-USE,SSID,SIGNAL,SECURITY", "device", "wifi", "list",
                           "ifname", "wlan0", "--rescan", "no"},
                          std::nullopt, limit);
    if (!list) return std::unexpected(list.error());
    s.networks = parse_network_list(*list);
    auto state = run_nmcli({"-g", "GENERAL.STATE", "device", "show", "wlan0"}, std::nullopt, limit);
    if (!state) return std::unexpected(state.error());
    // The state reads like "100 (connected)", where 100 is NetworkManager's activated state. In
    // any other state, such as while an address is still being fetched, the in-use marks are
    // dropped so that the page does not show a connection too early.
    if (!state->starts_with("100 "))
        for (auto& n : s.networks) n.in_use = false;
    return s;
}

// The first run lists the UUIDs and one more run per Wi-Fi connection reads its SSID, because a
// connection's name need not be its SSID. If any run fails, the whole list is given up rather than
// returned in part.
std::expected<std::vector<SavedConnection>, std::string> saved_connections(std::chrono::milliseconds limit) {
    auto list = run_nmcli({"-t", "--escape", "yes", "-f", "UUID,TYPE", "connection"}, std::nullopt, limit);
    if (!list) return std::unexpected(list.error());
    std::vector<SavedConnection> saved;
    for (const std::string& line : lines_of(*list)) {
        const auto f = split_terse(line);
        if (f.size() != 2 || f[1] != "802-11-wireless") continue;
        auto ssid = run_nmcli({"-g", "802-11-wireless.ssid", "connection", "show", "uuid", f[0]}, std::nullopt, limit);
        if (!ssid) return std::unexpected(ssid.error());
        saved.push_back({f[0], *ssid});
    }
    // Two connections with the same SSID keep the order nmcli gave them.
    std::stable_sort(saved.begin(), saved.end(),
                     [](const SavedConnection& a, const SavedConnection& b) { return a.ssid < b.ssid; });
    return saved;
}

// The scan follows even when the command failed, so the page shows the state that really resulted;
// an outcome can carry both a command error and a scan.
Outcome run_request(const Request& request, const std::vector<SavedConnection>& saved,
                    std::chrono::milliseconds limit) {
    Outcome out;
    out.rescan = std::holds_alternative<Rescan>(request);
    // Starts as a success, so Refresh and QuietRefresh, which match no branch below, go straight
    // to the scan without a command error.
    std::expected<std::string, std::string> done = std::string();
    if (std::holds_alternative<Rescan>(request)) {
        done = run_nmcli({"device", "wifi", "list", "ifname", "wlan0", "--rescan", "yes"}, std::nullopt, limit);
    } else if (auto* forget = std::get_if<Forget>(&request)) {
        for (const std::string& uuid : forget->uuids) {
            done = run_nmcli({"connection", "delete", "uuid", uuid}, std::nullopt, limit);
            // The first failure ends the deletions; those already made stay made and show up when
            // the saved list is read again.
            if (!done) break;
        }
    } else if (auto* radio = std::get_if<SetRadio>(&request)) {
        done = run_nmcli({"radio", "wifi", radio->on ? "on" : "off"}, std::nullopt, limit);
    } else if (std::holds_alternative<Disconnect>(request)) {
        done = run_nmcli({"device", "disconnect", "wlan0"}, std::nullopt, limit);
    } else if (auto* join = std::get_if<Connect>(&request)) {
        done = run_nmcli(
            {"device", "wifi", "connect", join->ssid, "ifname", "wlan0", "hidden", join->hidden ? "yes" : "no"},
            join->password, limit);
        // Only a join tried without a password names its network here, which lets poll open the
        // login page for it. A join with a password reports just the error.
        if (!done && !join->password) out.failed_connect_ssid = join->ssid;
        out.connected = done.has_value();
    }
    if (!done) out.command_error = done.error();

    auto s = scan(limit);
    if (s) {
        if (rereads_saved(request)) {
            auto list = saved_connections(limit);
            if (list) {
                s->saved = std::move(*list);
                out.scan = std::move(*s);
            } else {
                // Without the saved list the fresh scan is dropped too, so poll keeps its earlier
                // networks and saved list together instead of mixing old and new.
                out.scan_error = list.error();
            }
        } else {
            s->saved = saved;
            out.scan = std::move(*s);
        }
    } else {
        out.scan_error = s.error();
    }
    return out;
}

bool is_wlan_rfkill(const fs::path& entry) { return power_states::read_sys_text(entry / "type") == "wlan"; }

std::vector<std::string> rfkill_states(const fs::path& rfkill_folder) {
    std::vector<std::string> states;
    for (const fs::path& entry : velmar_ui::sysfs::sorted_entries(rfkill_folder))
        if (is_wlan_rfkill(entry))
            states.push_back(power_states::read_sys_text(entry / "soft") + power_states::read_sys_text(entry / "hard"));
    return states;
}

// Used only for comparison: an interface that is up with one unblocked radio reads "up/1 00", and
// any change in the text makes poll run nmcli.
std::string link_fingerprint(const fs::path& net_folder, const fs::path& rfkill_folder) {
    std::string text = power_states::read_sys_text(net_folder / "operstate") + "/" +
                       power_states::read_sys_text(net_folder / "carrier");
    auto radios = rfkill_states(rfkill_folder);
    // Sorted so that the same switches listed in another order do not look like a change.
    std::sort(radios.begin(), radios.end());
    for (const std::string& r : radios) text += " " + r;
    return text;
}

std::shared_ptr<Network> Network::wire(WifiView& view, SteadyNow now, FirstRefresh first) {
    auto n = std::make_shared<Network>();
    n->now_ = std::move(now);
    // Must be set before show is called below, since show decides by it whether to start the
    // worker.
    n->held_ = first == FirstRefresh::Held;
    const auto t = n->now_();
    // Further back than the longest interval in poll, so no waiting time is counted before the
    // first outcome.
    n->last_refresh = t - std::chrono::seconds(30);
    n->request_deadline = t;
    view.wifi_idle_off_text = "Never (development)";
    view.wifi_notes = {"Saved networks reconnect automatically while Wi-Fi is on.",
                       "Wi-Fi stays on while this development session is awake. Automatic idle shutoff is not "
                       "enabled.",
                       "The reMarkable system manages the radio during sleep."};
    n->show(view, Refresh{});
    return n;
}

// Writes the view as started only when the request really starts; a queued one leaves the view
// alone until poll takes it from pending.
void Network::show(WifiView& view, Request request) {
    const bool quiet = std::holds_alternative<QuietRefresh>(request);
    if (running()) {
        // A quiet refresh is dropped when something runs, because poll's timer will ask again.
        // Anything else takes the single waiting place.
        if (!quiet) pending = std::move(request);
        return;
    }
    // Quiet refreshes must not extend this, or the 2 second timer would keep itself going without
    // end.
    if (!quiet) request_deadline = now_() + kFastWindow;
    // A quiet refresh does not count as busy, so taps on a network are still accepted while it
    // runs.
    view.wifi_busy = !quiet;
    view.wifi_joining_saved = std::holds_alternative<Disconnect>(request);
    const bool connect = std::holds_alternative<Connect>(request);
    view.wifi_request_active = connect;
    view.wifi_request_shown = connect;
    view.wifi_status = std::string(status_text(request));
    // Read here because the request is moved away below.
    if (connect) view.wifi_request_target = std::get<Connect>(request).ssid;
    // The view already shows the request as started, and running() now holds, so later requests
    // queue behind it.
    if (held_) {
        held_request_ = std::move(request);
        return;
    }
    start_worker(std::move(request));
}

// The exchange empties the held place before the worker starts, so a second call starts nothing.
// With held_ cleared, later requests go directly to a worker.
void Network::release() {
    held_ = false;
    if (held_request_) start_worker(*std::exchange(held_request_, std::nullopt));
}

// Call only when no worker runs: running_ is replaced, and the outcome of an earlier worker would
// be lost.
void Network::start_worker(Request request) {
    auto [tx, rx] = machinery::channel<Outcome>();
    running_ = std::move(rx);
    // The thread owns the request, a copy of the saved list and the limit, and captures no pointer
    // to this object. It can therefore outlive the Network, and poll may change saved meanwhile.
    std::thread([tx = std::move(tx), request = std::move(request), copy = saved, limit = nmcli_limit]() mutable {
        tx.send(run_request(request, copy, limit));
    }).detach();
}

// First takes a finished outcome, then starts the waiting request, and only with none waiting
// looks at the timer. A held request stops all of it until release.
void Network::poll(Navigation& nav, WifiView& view, bool hold) {
    if (hold || held_request_) return;
    if (running_) {
        std::optional<Outcome> outcome = running_->try_receive();
        if (!outcome) {
            // An open channel with nothing in it means the worker is still busy. A closed one
            // means it ended without an answer; an outcome without a scan then stands in, so the
            // busy flags are still cleared and the page shows that the request stopped.
            if (!running_->closed()) return;
            outcome = Outcome{};
            outcome->scan_error = std::string(kStopped);
        }
        // Cleared before the waiting request is started below, since show would only queue it
        // again while running() holds.
        running_.reset();
        last_refresh = now_();
        // After a failed scan the last known lists stay, and the view is filled from them again.
        if (outcome->scan) {
            std::vector<ScannedNetwork> fresh = std::move(outcome->scan->networks);
            if (!outcome->rescan) {
                // Keep the rows where the user saw them; new ones go last.
                auto key = [&](const ScannedNetwork& n) {
                    // The key is the row in the old list, or the list's size for a new network.
                    // With old rows A, B and a fresh list C, B, A the keys are 2, 1, 0 and the
                    // result is A, B, C. The stable sort leaves several new ones in order of
                    // strength.
                    auto at = std::find_if(networks.begin(), networks.end(),
                                           [&](const ScannedNetwork& o) { return o.ssid == n.ssid; });
                    return static_cast<std::size_t>(at - networks.begin());
                };
                std::stable_sort(fresh.begin(), fresh.end(),
                                 [&](const ScannedNetwork& a, const ScannedNetwork& b) { return key(a) < key(b); });
            }
            // Replaced only after the sort, whose key looks up the old rows.
            networks = std::move(fresh);
            saved = std::move(outcome->scan->saved);
            radio_on = outcome->scan->radio_on;
        }

        // Also puts the switch back if turning the radio on or off failed, as wifi_switch_toggled
        // set it ahead of the result.
        view.wifi_enabled = radio_on;
        auto in_use = std::find_if(networks.begin(), networks.end(), [](const ScannedNetwork& n) { return n.in_use; });
        if (in_use != networks.end()) {
            view.wifi_connected = true;
            view.wifi_network_name = in_use->ssid;
            view.wifi_panel_network_name = in_use->ssid;
            view.wifi_signal_bars = bars(in_use->signal);
        } else {
            view.wifi_connected = false;
            view.wifi_network_name.clear();
            view.wifi_panel_network_name.clear();
            // Minus one stands for no connection, apart from 0, which bars gives for a very weak
            // one.
            view.wifi_signal_bars = -1;
        }
        view.wifi_panel_networks.clear();
        for (const ScannedNetwork& n : networks) {
            // The network in use counts as saved even when the saved list was carried over from
            // before and lacks it.
            const bool is_saved = n.in_use || std::any_of(saved.begin(), saved.end(),
                                                          [&](const SavedConnection& s) { return s.ssid == n.ssid; });
            view.wifi_panel_networks.push_back({bars(n.signal), n.ssid, n.in_use, is_saved, n.secure});
        }
        show_networks(*this, view);
        view.wifi_busy = false;
        view.wifi_request_active = false;
        view.wifi_joining_saved = false;
        view.wifi_request_shown = false;
        view.wifi_request_target.clear();
        // A failed scan outranks a failed command. When both succeeded the text is empty, which
        // removes the progress text.
        const std::string status =
            !outcome->scan ? outcome->scan_error : outcome->command_error.value_or(std::string());
        view.wifi_status = status;
        view.wifi_panel_status = status;
        // Someone who has left the Wi-Fi pages and the panel is not pulled to the login page.
        if (outcome->failed_connect_ssid && (on_wifi_page(nav) || panel_is(nav, ui::Panel::Wifi)))
            show_login(nav, view, *outcome->failed_connect_ssid, false);
        // Comes after show_login, which clears the message: the login page it has just opened gets
        // the reason for the failed join here.
        if (page_is(nav, ui::Page::WifiLogin)) {
            view.wifi_login_message = status;
            if (outcome->connected) {
                view.wifi_password.clear();
                go_to(nav, ui::Page::Wifi);
            }
        }
    }
    if (running_) return;
    if (pending) {
        // The waiting place is emptied, or a later poll would start the same request again.
        Request next = std::move(*pending);
        pending.reset();
        show(view, std::move(next));
        return;
    }
    const auto now = now_();
    // Counted from the last outcome or the last unchanged link check: a request made at 0 seconds
    // brings refreshes about 2 seconds apart until 25 seconds, then 15 apart.
    const auto interval = now < request_deadline ? std::chrono::seconds(2) : std::chrono::seconds(15);
    if (now - last_refresh < interval) return;
    const bool visible = now < request_deadline || on_wifi_page(nav) || panel_is(nav, ui::Panel::Wifi);
    // Qualified because the member link_fingerprint hides the function of the same name.
    std::string fingerprint = network::link_fingerprint(net_folder, rfkill_folder);
    // Away from the Wi-Fi pages an unchanged link costs only a few sysfs reads and no nmcli run.
    // The stored fingerprint starts empty and so differs from the first one read.
    if (!visible && link_fingerprint == fingerprint) {
        last_refresh = now;
        return;
    }
    link_fingerprint = std::move(fingerprint);
    show(view, QuietRefresh{});
}

std::set<std::string> all_network_ids(const std::vector<SavedConnection>& saved) {
    std::set<std::string> ids;
    for (const auto& s : saved) ids.insert(s.uuid);
    return ids;
}

// Call after any change to saved or selection. Rows are written in the order of saved, which lets
// wifi_saved_toggled use a row number as an index into it.
void show_networks(Network& state, WifiView& view) {
    const auto ids = all_network_ids(state.saved);
    // Drops marks of connections that no longer exist, so that they are neither counted as
    // selected nor sent with a later Forget.
    std::erase_if(state.selection, [&](const std::string& id) { return !ids.contains(id); });
    view.wifi_networks.clear();
    view.wifi_saved_networks.clear();
    for (const auto& s : state.saved) {
        view.wifi_networks.push_back(s.ssid);
        view.wifi_saved_networks.push_back({s.ssid, state.selection.contains(s.uuid)});
    }
    // An empty list is not "all selected", though both counts are then zero.
    view.wifi_all_selected = !state.saved.empty() && state.selection.size() == ids.size();
    view.wifi_select_label = view.wifi_all_selected ? "Deselect all" : "Select all";
}

// Every field is reset, so nothing typed for one network carries over to the next.
void show_login(Navigation& nav, WifiView& view, std::string_view ssid, bool hidden) {
    nav.open_panel.clear();
    view.wifi_login_network = std::string(ssid);
    view.wifi_password.clear();
    view.wifi_password_mask.clear();
    view.wifi_login_hidden = hidden;
    view.wifi_show_password = false;
    view.wifi_login_message.clear();
    go_to(nav, ui::Page::WifiLogin);
}

// The switch moves at once; the next outcome sets it to what the radio really does.
void wifi_switch_toggled(Network& state, WifiView& view, bool on) {
    view.wifi_enabled = on;
    state.show(view, SetRadio{on});
}

void wifi_join_opened(Network& state, Navigation& nav, WifiView& view) {
    go_to(nav, ui::Page::WifiJoin);
    state.show(view, Rescan{});
}

void wifi_rescan(Network& state, WifiView& view) { state.show(view, Rescan{}); }

// Tapping the network in use disconnects it; any other is tried without a password first, which is
// enough for an open or saved one, and a failure leads to the login page through poll.
void wifi_network_tapped(Network& state, WifiView& view, std::int32_t row) {
    if (view.wifi_busy) return;
    // The list may have shrunk since the row was drawn, so the row is checked against the current
    // one. Rows match because poll fills the panel in the order of networks.
    if (row < 0 || static_cast<std::size_t>(row) >= state.networks.size()) return;
    const ScannedNetwork& n = state.networks[static_cast<std::size_t>(row)];
    if (n.in_use)
        state.show(view, Disconnect{});
    else
        state.show(view, Connect{n.ssid, std::nullopt, false});
}

// The name is left for the user to type, and the hidden flag makes nmcli look for a network that
// does not announce itself.
void wifi_add_network(Navigation& nav, WifiView& view) { show_login(nav, view, "", true); }

void wifi_password_edited(WifiView& view, std::string_view password) {
    view.wifi_password = std::string(password);
    view.wifi_password_mask.clear();
    // One bullet per code point, not per byte, so a letter of two bytes shows as one bullet.
    for (std::size_t i = 0, n = utf8_length(view.wifi_password); i < n; ++i) view.wifi_password_mask += "\u2022";
}

void wifi_show_password_toggled(WifiView& view) { view.wifi_show_password = !view.wifi_show_password; }

void wifi_login_cancelled(Navigation& nav, WifiView& view) {
    view.wifi_password.clear();
    go_to(nav, ui::Page::WifiJoin);
}

void wifi_login_accepted(Network& state, WifiView& view, std::string_view typed_name, std::string_view typed_password) {
    view.wifi_login_network = std::string(typed_name);
    view.wifi_password = std::string(typed_password);
    // These refer to the view's copies, and Connect takes copies in turn, so the worker does not
    // depend on the view.
    const std::string& name = view.wifi_login_network;
    const std::string& password = view.wifi_password;
    // A line break would end nmcli's answer to its password prompt early
    // and hand the rest to whatever it asks next.
    auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    // The limit of an SSID is 32 bytes, and size() counts bytes: 20 letters of two bytes each make
    // 40 and are refused. An empty password is let through and still counts as given.
    if (name.empty() || name.size() > 32 || breaks(name) || breaks(password)) {
        view.wifi_login_message = std::string(kCheckLogin);
        return;
    }
    state.show(view, Connect{name, password, view.wifi_login_hidden});
}

void wifi_edit_opened(Network& state, Navigation& nav, WifiView& view) {
    go_to(nav, ui::Page::WifiEdit);
    // Marks left from an earlier visit must not be ready to be forgotten on this one.
    state.selection.clear();
    state.show(view, Refresh{});
}

void wifi_saved_toggled(Network& state, WifiView& view, std::int32_t row) {
    if (row < 0 || static_cast<std::size_t>(row) >= state.saved.size()) return;
    const std::string& id = state.saved[static_cast<std::size_t>(row)].uuid;
    // erase returns 0 when the id was not marked, and only then is it added. Marks go by UUID, not
    // row, so they hold when the list is reordered.
    if (!state.selection.erase(id)) state.selection.insert(id);
    show_networks(state, view);
}

void wifi_select_all_toggled(Network& state, WifiView& view) {
    // Comparing sizes is enough because show_networks has already removed marks that are not in
    // saved.
    if (state.selection.size() == state.saved.size())
        state.selection.clear();
    else
        state.selection = all_network_ids(state.saved);
    show_networks(state, view);
}

void wifi_forget_selected(Network& state, WifiView& view) {
    std::vector<std::string> ids(state.selection.begin(), state.selection.end());
    // The ids were copied out first, as the request needs them after the marks are gone. With
    // nothing marked, Forget runs no deletion and just reads the state again.
    state.selection.clear();
    state.show(view, Forget{std::move(ids)});
}

void forget_password(WifiView& view) {
    view.wifi_password.clear();
    view.wifi_password_mask.clear();
}

// ---- the pages on the window -----------------------------------------------

Feature::Feature(const ui::MainWindow& window, SteadyNow now, FirstRefresh first)
    : hold_(window, "Wi-Fi"), state_(Network::wire(view_, std::move(now), first)) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, SteadyNow now, FirstRefresh first) {
    auto feature = std::make_shared<Feature>(window, std::move(now), first);
    ui::connect(window, feature);
    // The constructor has already put the first refresh into view_, so this first write shows the
    // page as busy.
    feature->hold_.show(feature->view_);
    return feature;
}

void Feature::poll(Navigation& nav, bool hold) {
    if (hold) return;
    // The copy lets an idle turn of the loop pass without writing to the window.
    const WifiView before = view_;
    state_->poll(nav, view_, hold);
    if (!(view_ == before)) hold_.show(view_);
}

void Feature::forget_password() {
    network::forget_password(view_);
    hold_.show(view_);
}

void Feature::wifi_toggled(bool on) {
    hold_.run(view_, [&](Navigation&) { wifi_switch_toggled(*state_, view_, on); });
}

void Feature::open_wifi_power_saving() {
    hold_.with_window([](const ui::MainWindow& w) { device::wifi_power_saving(w); });
}

void Feature::wifi_scan() {
    hold_.run(view_, [&](Navigation&) { wifi_rescan(*state_, view_); });
}

void Feature::wifi_network_chosen(int row) {
    hold_.run(view_, [&](Navigation&) { wifi_network_tapped(*state_, view_, row); });
}

void Feature::open_wifi_join() {
    hold_.run(view_, [&](Navigation& nav) { wifi_join_opened(*state_, nav, view_); });
}

void Feature::open_wifi_edit() {
    hold_.run(view_, [&](Navigation& nav) { wifi_edit_opened(*state_, nav, view_); });
}

void Feature::wifi_saved_toggled(int row) {
    // Qualified because the member of the same name hides the free function; unqualified, the name
    // would find only this method.
    hold_.run(view_, [&](Navigation&) { network::wifi_saved_toggled(*state_, view_, row); });
}

void Feature::wifi_select_all() {
    hold_.run(view_, [&](Navigation&) { wifi_select_all_toggled(*state_, view_); });
}

void Feature::wifi_marked_confirmed() {
    hold_.run(view_, [&](Navigation&) { wifi_forget_selected(*state_, view_); });
}

void Feature::wifi_join_other() {
    hold_.run(view_, [&](Navigation& nav) { wifi_add_network(nav, view_); });
}

void Feature::wifi_login_back() {
    hold_.run(view_, [&](Navigation& nav) { wifi_login_cancelled(nav, view_); });
}

void Feature::wifi_login_submitted(const std::string& network, const std::string& password) {
    hold_.run(view_, [&](Navigation&) { wifi_login_accepted(*state_, view_, network, password); });
}

void Feature::wifi_password_edited(const std::string& password) {
    hold_.run(view_, [&](Navigation&) { network::wifi_password_edited(view_, password); });
}

void Feature::wifi_show_password_toggled() {
    hold_.run(view_, [&](Navigation&) { network::wifi_show_password_toggled(view_); });
}

void Feature::wifi_join_paged(int page) {
    // Goes straight to the window and leaves view_ and the state untouched.
    hold_.with_window([&](const ui::MainWindow& w) { w.set_wifi_join_page(page); });
}

void Feature::wifi_edit_paged(int page) {
    hold_.with_window([&](const ui::MainWindow& w) { w.set_wifi_edit_page(page); });
}

}  // namespace velmar_launcher::features::network
