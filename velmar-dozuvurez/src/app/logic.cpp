/*
 * Holds the app's decisions apart from the window and the loop. connect() checks the network and
 * either starts the service or leaves a reason in the status. render_view turns the state into one
 * page of rows, and handle_action turns a code from that page back into a state change or a
 * command to the service. The two share screen, page_start and rows_per_page, which render_view
 * also corrects, so a view has to be rendered before paging or row codes make sense. The rest
 * parses system files and reads the cover switch.
 */
#include "app/logic.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/address_v4.hpp>
#include <charconv>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "orvell_platform/env.h"
#include "orvell_platform/storage.h"
#include "orvell_platform/text.h"
#include "orvell_platform/visible.h"
#include "orvell_platform_linux/child.h"
#include "velmar_ui/device/sysfs.h"

namespace velmar_dozuvurez {

namespace {

constexpr const char* kWifiText = "Connect to Wi-Fi in Settings, then reopen DozuvUrez.";

std::string trim(std::string_view s) {
    const auto* ws = " \t\r\n\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

// nullopt means the file could not be opened or read; an empty file gives an empty string.
std::optional<std::string> read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ss.str();
}

bool dotted_ipv4(std::string_view s) {
    boost::system::error_code ec;
    boost::asio::ip::make_address_v4(std::string(s), ec);
    // Only the four-part dotted form counts, not inet_aton's short ones.
    return !ec && std::count(s.begin(), s.end(), '.') == 3;
}

std::string name_of(const fs::path& p) { return orvell_platform::text::lossy_utf8(p.filename().native()); }
// A name as the window shows it: nothing in it hidden or turned around.
std::string shown_name(const fs::path& p) { return orvell_platform::text::reveal_hidden(p.filename().native()); }

}  // namespace

SystemPlaces SystemPlaces::device() {
    SystemPlaces p;
    p.remarkable_root = orvell_platform::remarkable_root();
    return p;
}

// The last value, on_remarkable, also picks the branch check_connection takes: Books folder and
// wlan0 there, mounted card and status helper otherwise.
AppPaths app_paths(const SystemPlaces& places) {
    if (places.remarkable_root) {
        const auto& r = *places.remarkable_root;
        return {r / "books", r / "data/apps/velmar-dozuvurez", r / "preferences/power.conf", true};
    }
    const auto& c = places.card;
    return {c / "books", c / "velmar-linux/dozuvurez", c / "velmar-linux/power.conf", false};
}

// The first line starting with ip and a tab decides. If its address is malformed the result is
// nullopt, even when a later line holds a good one. A trailing carriage return is dropped first.
std::optional<std::string> wifistatus_address(std::string_view out) {
    const std::string text = orvell_platform::text::lossy_utf8(out);
    std::string_view rest = text;
    while (!rest.empty()) {
        auto nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (line.starts_with("ip\t")) {
            std::string addr(line.substr(3));
            if (!addr.empty() && addr.back() == '\r') addr.pop_back();
            if (dotted_ipv4(addr)) return addr;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Returns either a config or the reason to show the user, and starts nothing itself. The checks
// run from the most basic up, so the reason names the first thing that is missing.
Checked check_connection(const SystemPlaces& places) {
    const AppPaths paths = app_paths(places);
    std::string address;
    if (paths.on_remarkable) {
        std::error_code ec;
        if (!fs::is_directory(paths.books, ec)) return {std::nullopt, "The Books folder is not available."};
        auto carrier = read_text(places.wlan_carrier);
        // The carrier text may end in a newline, hence the trim; an unreadable file counts as no
        // link.
        if (!carrier || trim(*carrier) != "1") return {std::nullopt, kWifiText};
        auto a = places.wlan_address ? places.wlan_address : velmar_ui::sysfs::interface_address("wlan0");
        if (!a || !dotted_ipv4(*a)) return {std::nullopt, kWifiText};
        address = *a;
    } else {
        std::ifstream in(places.mounts);
        if (!in)
            return {std::nullopt, std::string("cannot read ") + places.mounts.string() + ": " + std::strerror(errno)};
        bool mounted = false;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string device, point;
            fields >> device >> point;
            // The second field of a mounts line is the mount point; it must equal the card's path
            // in full, so a mount below the card does not count.
            if (point == places.card.string()) mounted = true;
        }
        if (!mounted) return {std::nullopt, "The memory card is not mounted."};
        // The helper runs with a time limit and a bounded output: a hung
        // helper must not freeze the screen.
        orvell_platform_linux::child::Command plan{.argv = {places.wifistatus.string(), "status"}};
        plan.err = orvell_platform_linux::child::Stream::Null;
        plan.output_limit = 64 * 1024;
        plan.time_limit = places.wifistatus_limit;
        auto done = orvell_platform_linux::child::run(plan);
        if (!done) return {std::nullopt, done.error().text()};
        // The helper's output alone decides here: a run that printed no usable ip line is reported
        // as missing Wi-Fi.
        auto a = wifistatus_address(done->out);
        if (!a) return {std::nullopt, kWifiText};
        address = *a;
    }
    NetworkConfig config;
    config.books = paths.books.string();
    config.data_dir = paths.data_dir.string();
    // This overload throws on a bad address, but both branches have already passed theirs through
    // dotted_ipv4.
    config.ipv4 = boost::asio::ip::make_address_v4(address);
    config.port = kPort;
    return {std::move(config), {}};
}

// The old service is stopped before the new one starts, as both are configured with the same port.
// On failure state.service stays empty, which lets the caller see that it can try again.
void connect(UiState& state) {
    if (state.service) {
        auto h = std::move(*state.service);
        state.service.reset();
        stop_network(std::move(h));
    }
    auto checked = check_connection(state.places);
    if (checked.config) {
        state.service = start_network(std::move(*checked.config));
        // Copies the first status at once, so that a view rendered right after this does not show
        // the old one.
        snapshot_status(*state.service, state.status);
        return;
    }
    state.status = Status{};
    state.status.title = "Connect to Wi-Fi";
    state.status.detail = checked.reason;
}

// Tests use the lossy name, while the entry keeps the path as it is on disk, so a file whose name
// is not valid UTF-8 can still be opened.
std::optional<ChooserEntry> folder_entry(const fs::directory_entry& entry) {
    const std::string name = name_of(entry.path());
    if (name.starts_with('.')) return std::nullopt;
    std::error_code ec;
    // symlink_status does not follow links, so a link is neither a directory nor a regular file
    // here and is left out, as are sockets and devices.
    auto st = entry.symlink_status(ec);
    if (ec) return std::nullopt;
    if (st.type() == fs::file_type::directory) {
        auto dot = name.rfind('.');
        if (dot != std::string::npos) {
            std::string ext = name.substr(dot + 1);
            std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
            // Hides folders such as Book.sdr or Book.SDR; a regular file with that ending is still
            // listed.
            if (ext == "sdr") return std::nullopt;
        }
        return ChooserEntry{entry.path(), true};
    }
    if (st.type() == fs::file_type::regular) return ChooserEntry{entry.path(), false};
    return std::nullopt;
}

// An unreadable folder gives an empty list rather than an exception, and an error partway keeps
// the entries read so far. Folders come first, then names by byte value, so Zebra sorts before
// apple.
void list_folder(UiState& state) {
    std::vector<ChooserEntry> out;
    std::error_code ec;
    fs::directory_iterator it(state.folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        if (auto e = folder_entry(*it)) out.push_back(std::move(*e));
    }
    std::ranges::stable_sort(out, [](const ChooserEntry& a, const ChooserEntry& b) {
        if (a.is_folder != b.is_folder) return a.is_folder;
        return a.path.filename().native() < b.path.filename().native();
    });
    state.entries = std::move(out);
}

// Of the height, 590 pixels are not for rows, and a row takes 126: a panel 1872 high gives 1282 /
// 126, so 10 rows. The floor of 1 keeps render_view from dividing by zero on a small panel.
std::uint32_t rows_for_height(std::uint32_t panel_h) {
    const std::uint32_t room = panel_h > 590 ? panel_h - 590 : 0;
    return std::max<std::uint32_t>(room / 126, 1);
}

std::string home_back_label() {
    auto v = orvell_platform::env::text("VELMAR_APP_BACK_LABEL");
    if (v && !trim(*v).empty()) return *v;
    return "My Apps";
}

// Not a pure read: it sets rows_per_page, may move the state to the main screen and pulls
// page_start back into range. handle_action relies on these values when the next code arrives.
WindowView render_view(UiState& state, std::uint32_t panel_h) {
    WindowView v;
    state.rows_per_page = rows_for_height(panel_h);
    const Status& s = state.status;
    // A request or a running transfer takes over the main screen, wherever the user was.
    if (s.request_pending || s.transferring) {
        state.screen = 0;
        state.page_start = 0;
    }
    switch (state.screen) {
        case 1: {
            v.back_label = "DozuvUrez";
            // Inside a subfolder the back button names the parent folder, matching what go_back
            // opens; at the root it names the main screen.
            if (state.folder.lexically_normal() != state.root.lexically_normal()) {
                auto parent = state.folder.parent_path();
                auto n = shown_name(parent);
                if (!n.empty()) v.back_label = n;
            }
            v.screen = 1;
            v.page_title = shown_name(state.folder);
            v.page_hint = "Choose a file or open a folder.";
            chooser_rows(state.entries, v.rows);
            break;
        }
        case 2:
            v.back_label = "DozuvUrez";
            v.screen = 2;
            v.page_title = "Send to\u2026";
            v.page_hint = state.chosen_file ? shown_name(*state.chosen_file) : std::string();
            break;
        default:
            v.back_label = home_back_label();
            v.screen = 0;
            v.page_title = "DozuvUrez";
            v.page_hint = "Visible as Orvell on your Wi-Fi.";
            break;
    }
    if (v.screen != 1) {
        for (const auto& p : s.peers)
            v.rows.push_back({p.https ? "DozuvUrez \u00b7 encrypted transfer" : "Enable encryption on this device",
                              orvell_platform::text::reveal_hidden(p.alias)});
    }
    v.ready = s.ready;
    v.transferring = s.transferring;
    v.request_pending = s.request_pending;
    v.status_title = s.title;
    v.status_detail = s.detail;
    v.progress = static_cast<std::int32_t>(std::min<std::uint32_t>(s.progress, 100));

    const std::uint32_t per = state.rows_per_page;
    const auto count = static_cast<std::uint32_t>(v.rows.size());
    // First row of the last page: 23 rows at 10 a page give 22 - 22 % 10 = 20. A page_start beyond
    // it, after a Next too many or a shrinking list, is pulled back to it.
    const std::uint32_t last = count == 0 ? 0 : (count - 1) - ((count - 1) % per);
    state.page_start = std::min(state.page_start, last);
    v.has_previous_page = state.page_start != 0;
    v.has_next_page = state.page_start + per < count;
    const char* noun = v.screen == 1 ? (count == 1 ? "item" : "items") : (count == 1 ? "device" : "devices");
    v.count_text = std::to_string(count) + " " + noun;
    // Cut only after the count and page flags are taken from the full list; the window then
    // numbers its rows from the start of the page.
    std::vector<ChooserRow> page(v.rows.begin() + state.page_start,
                                 v.rows.begin() + std::min(count, state.page_start + per));
    v.rows = std::move(page);
    return v;
}

namespace {

// Back: up a folder in the chooser, else to the main screen; true when it
// leaves the app.
bool go_back(UiState& state) {
    if (state.screen == 1 && state.folder.lexically_normal() != state.root.lexically_normal()) {
        state.folder = state.folder.parent_path();
        state.page_start = 0;
        list_folder(state);
    } else if (state.screen == 1 || state.screen == 2) {
        state.screen = 0;
        state.page_start = 0;
    } else {
        return true;
    }
    return false;
}

// A row of the page: a peer sends the chosen file, a folder opens, a file
// is chosen.
void open_row(UiState& state, std::size_t index) {
    const Status& s = state.status;
    if (state.screen == 2) {
        if (index < s.peers.size() && state.chosen_file && state.service) {
            send_command(*state.service, command::Send{state.chosen_file->string(), s.peers[index]});
            state.screen = 0;
        }
    } else if (state.screen == 1 && index < state.entries.size()) {
        // A copy, because list_folder replaces state.entries.
        const ChooserEntry e = state.entries[index];
        if (e.is_folder) {
            state.folder = e.path;
            state.page_start = 0;
            list_folder(state);
        } else {
            state.chosen_file = e.path;
            state.screen = 2;
            state.page_start = 0;
        }
    }
}

}  // namespace

// True means leave the app, which happens only on Back from the main screen. Commands are dropped
// when there is no service.
bool handle_action(UiState& state, std::int32_t code) {
    const Status& s = state.status;
    switch (code) {
        case action::kBack:
            return go_back(state);
        case action::kSend:
            if (s.ready && !s.transferring && !s.request_pending) {
                state.screen = 1;
                state.folder = state.root;
                state.page_start = 0;
                list_folder(state);
            }
            return false;
        case action::kAccept:
            if (state.service) send_command(*state.service, command::Accept{});
            return false;
        case action::kDecline:
            if (state.service) send_command(*state.service, command::Decline{});
            return false;
        case action::kCancel:
            if (state.service) send_command(*state.service, command::CancelTransfer{});
            return false;
        case action::kRefresh:
            // With a ready service Refresh is a command to it; otherwise the whole connection
            // check runs again and a new service may start.
            if (s.ready) {
                if (state.service) send_command(*state.service, command::Refresh{});
            } else {
                connect(state);
            }
            return false;
        case action::kPrevious:
            // page_start is unsigned, so it is compared before subtracting; a plain subtraction
            // would wrap on the first page.
            state.page_start = state.page_start > state.rows_per_page ? state.page_start - state.rows_per_page : 0;
            return false;
        case action::kNext:
            // May run past the end; render_view clamps it before the next page is shown.
            state.page_start += state.rows_per_page;
            return false;
        default:
            break;
    }
    if (code < action::kRow || s.transferring || s.request_pending) return false;
    // Row codes count from the top of the page: the third row, index 2, of a page starting at 20
    // is entry 22.
    open_row(state, static_cast<std::size_t>(code - action::kRow) + state.page_start);
    return false;
}

// Gives a page turn only for a swipe that began on the list and stayed on one screen. On a 1404 x
// 1872 panel the press must lie at x 64 to below 1340 and y 340 to below 1642; where the finger
// lifts is not limited.
std::optional<std::int32_t> swipe_code(const UiState& state, std::uint32_t screen_at_press, Point down, Point up,
                                       std::uint32_t panel_w, std::uint32_t panel_h) {
    if ((state.screen != 1 && state.screen != 2) || state.screen != screen_at_press) return std::nullopt;
    if (state.status.request_pending || state.status.transferring) return std::nullopt;
    if (!(down.y >= 340 && down.y < static_cast<float>(panel_h) - 230)) return std::nullopt;
    if (!(down.x >= 64 && down.x < static_cast<float>(panel_w) - 64)) return std::nullopt;
    const float dy = up.y - down.y, dx = up.x - down.x;
    // The travel must be at least 97 pixels and more vertical than horizontal. Moving up from y
    // 900 to 800 gives Next; the same move with 100 pixels sideways gives nothing.
    if (std::abs(dy) < 97 || std::abs(dx) >= std::abs(dy)) return std::nullopt;
    return dy < 0 ? action::kNext : action::kPrevious;
}

// The first idle_minutes line decides, so a bad value there gives nullopt without looking further.
// "idle_minutes = 15" gives 900, while 15m or -5 is refused.
std::optional<std::uint64_t> idle_seconds_of(std::string_view text) {
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim(line.substr(0, eq)) != "idle_minutes") continue;
        std::string v = trim(line.substr(eq + 1));
        std::string_view digits = v;
        // from_chars takes no leading plus, so it is removed by hand.
        if (digits.starts_with('+')) digits.remove_prefix(1);
        if (digits.empty()) return std::nullopt;
        std::uint64_t n = 0;
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec != std::errc{} || p != digits.data() + digits.size()) return std::nullopt;
        // Stops at the largest value instead of wrapping to a short time.
        if (n > std::numeric_limits<std::uint64_t>::max() / 60) return std::numeric_limits<std::uint64_t>::max();
        return n * 60;
    }
    return std::nullopt;
}

// The kernel prints the switch bits as hexadecimal words, highest first, so bit 0, SW_LID, sits in
// the last word. "1" and "10 1" have it, "20" does not. More than 16 digits would not fit in 64
// bits.
bool has_lid_switch(std::string_view caps) {
    std::string t = trim(caps);
    auto sp = t.find_last_of(" \t\r\n");
    std::string_view word = sp == std::string::npos ? std::string_view(t) : std::string_view(t).substr(sp + 1);
    if (word.starts_with('+')) word.remove_prefix(1);
    if (word.empty() || word.size() > 16) return false;
    std::uint64_t n = 0;
    auto [p, ec] = std::from_chars(word.data(), word.data() + word.size(), n, 16);
    if (ec != std::errc{} || p != word.data() + word.size()) return false;
    return (n & 1u) != 0;
}

// The caller owns the returned descriptors and must close them. Devices without a lid switch, or
// that cannot be opened, are skipped.
std::vector<int> open_lid_devices(const fs::path& sys_input, const fs::path& dev_input) {
    std::vector<int> fds;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(sys_input, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().native().starts_with("event")) names.push_back(it->path().filename().native());
    std::ranges::sort(names);
    for (const auto& n : names) {
        auto caps = read_text(sys_input / n / "device/capabilities/sw");
        if (!caps || !has_lid_switch(*caps)) continue;
        // Non-blocking is required: lid_closed reads until nothing is left and would otherwise
        // hang the UI thread.
        int fd = ::open((dev_input / n).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) fds.push_back(fd);
    }
    return fds;
}

// Drains the device and reports whether a close was among the events, even if the cover was opened
// again after it.
bool lid_closed(int fd) {
    // Records at the host's own size: the 16 bytes of armhf are 24 here.
    bool closed = false;
    struct input_event ev[32];
    for (;;) {
        ssize_t n = ::read(fd, ev, sizeof ev);
        // The cast keeps the comparison signed, so the -1 of an empty queue or a failed read ends
        // the loop.
        if (n < static_cast<ssize_t>(sizeof ev[0])) break;
        for (ssize_t i = 0; i < n / static_cast<ssize_t>(sizeof ev[0]); ++i)
            if (ev[i].type == EV_SW && ev[i].code == SW_LID && ev[i].value != 0) closed = true;
    }
    return closed;
}

}  // namespace velmar_dozuvurez
