/*
 * Gathers the facts for one page of the window and keeps them in a view record that is applied to
 * it. Feature::wire fills the fixed facts and connects the callbacks; poll then refreshes the
 * session kind and serial text, while show_storage brings in the network and disk figures. The
 * serial crosses from a detached worker to the page through one mutex-guarded cell, and the page
 * copies it into its own state once it is there. The next-boot functions stand apart from the view
 * and work only on a file under the root.
 */
#include "features/device/device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "machinery/places.h"
#include "machinery/runner.h"
#include "features/device/session_kind.h"
#include "orvell_packages/manifest.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"
#include "orvell_records/prefs.h"

namespace velmar_launcher::features::device {

namespace fs = std::filesystem;

namespace {

// The C1 range is matched only behind a C2 lead byte, because 80 to 9F are also ordinary
// continuation bytes: "•" is E2 80 A2 and must pass.
bool has_control(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0080 to U+009F in UTF-8: C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < text.size()) {
            const auto n = static_cast<unsigned char>(text[i + 1]);
            if (n >= 0x80 && n <= 0x9F) return true;
        }
    }
    return false;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so the three bytes of "•" count as
// one.
std::size_t utf8_count(std::string_view s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The mutex guards both fields. `started` only goes from false to true, so a run that yields no
// serial is not repeated in this process.
struct SerialCell {
    std::mutex mutex;
    std::optional<std::string> serial;
    bool started = false;
};

SerialCell& serial_cell() {
    static SerialCell cell;
    return cell;
}

// Opens, flushes to storage and closes one path.
orvell_platform::Status flush(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return orvell_platform::fail_errno(errno);
    const int synced = ::fsync(fd);
    // close may overwrite errno, so fsync's value is saved first.
    const int err = errno;
    ::close(fd);
    if (synced != 0) return orvell_platform::fail_errno(err);
    return {};
}

}  // namespace

RuntimeVersion runtime_version(const fs::path& root) {
    if (auto text = orvell_platform::files::read_whole(root / "packages/installed/runtime-orvell.json",
                                                       orvell_packages::kManifestLimit)) {
        // A record that parses but has another kind or id is passed over, and VERSION is tried
        // next.
        if (auto m = orvell_packages::parse_manifest(*text); m && m->kind == "runtime" && m->id == "orvell")
            return {m->version, true, m->build};
    }
    if (auto text = orvell_platform::files::read_whole(root / "VERSION", 4096)) {
        // Trimming comes before the checks, so the usual final newline is not taken for a control
        // character. The view points into `text`, hence the copy on return.
        const std::string_view v = orvell_platform::text::trim(*text);
        if (!v.empty() && v.size() <= 64 && !has_control(v)) return {std::string(v), false, std::nullopt};
    }
    return {"1.0.1", false, std::nullopt};
}

std::optional<std::string> valid_serial(std::string_view text) {
    const std::string_view s = orvell_platform::text::trim(text);
    // The length is checked after trimming, and it also makes substr(2) and back() valid below.
    // "RM12345" has 7 bytes and is refused.
    if (s.size() < 8 || s.size() > 64 || !s.starts_with("RM")) return std::nullopt;
    for (char c : s.substr(2))
        if (!(c >= '0' && c <= '9') && c != '-') return std::nullopt;
    if (!(s.back() >= '0' && s.back() <= '9')) return std::nullopt;
    return std::string(s);
}

std::string masked_serial(std::string_view serial) {
    const std::size_t n = utf8_count(serial);
    // For example, 4 characters keep 0, 6 keep 5, and 15 keep 7 with 8 bullets after them.
    const std::size_t keep = n < 5 ? 0 : n < 8 ? n - 1 : 7;
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < serial.size(); ++i) {
        const bool starts = (static_cast<unsigned char>(serial[i]) & 0xC0) != 0x80;
        if (starts) ++chars;
        // The break falls on the first byte of the character after the kept ones, so a multi-byte
        // character is not cut in half.
        if (chars > keep) break;
        out += serial[i];
    }
    for (std::size_t i = keep; i < n; ++i) out += "\u2022";
    return out;
}

void start_serial_job() {
    auto& cell = serial_cell();
    {
        std::lock_guard lock(cell.mutex);
        // Testing and setting the flag under one lock lets just one of several callers start the
        // worker. The lock is released before the thread begins.
        if (cell.started) return;
        cell.started = true;
    }
    std::thread([] {
        auto out = machinery::run_helper({{"/usr/bin/csl", "serialnumbers", "device"}}, std::chrono::seconds(10));
        // A failed run leaves the cell empty, and the page goes on showing what it had.
        if (!out || !out->success) return;
        if (auto serial = valid_serial(out->standard_output)) {
            auto& c = serial_cell();
            std::lock_guard lock(c.mutex);
            if (!c.serial) c.serial = std::move(*serial);
        }
    }).detach();
}

// Returns a copy made under the lock, so the caller holds nothing the worker could change.
std::optional<std::string> known_serial() {
    auto& cell = serial_cell();
    std::lock_guard lock(cell.mutex);
    return cell.serial;
}

std::optional<std::string> serial_text(Device& device, std::string_view page) {
    // The cell is consulted only until a serial is found; later passes use the page's own copy
    // without locking.
    if (!device.serial) device.serial = known_serial();
    if (!device.serial) return std::nullopt;
    // Leaving the page cancels the reveal itself, so coming back shows the mask until the next
    // tap.
    if (ui::page_named(page) != ui::Page::Device) device.revealed = false;
    return device.revealed ? *device.serial : masked_serial(*device.serial);
}

std::string network_address(const fs::path& sys, const std::vector<std::string>& interfaces,
                            const std::function<std::optional<std::string>(std::string_view)>& address_of) {
    for (const auto& name : interfaces) {
        auto carrier = orvell_platform::files::read_whole(sys / "class/net" / name / "carrier", 64);
        // A carrier file that cannot be read counts as no link. An interface with a link but no
        // address also falls through to the next name.
        if (!carrier || orvell_platform::text::trim(*carrier) != "1") continue;
        if (auto address = address_of(name)) return "root@" + *address;
    }
    return "Not connected";
}

Storage storage(const orvell_platform::Result<velmar_ui::sysfs::DiskUsage>& usage) {
    Storage s;
    if (!usage) return s;
    s.total = velmar_ui::sysfs::size_text(usage->total);
    s.used = velmar_ui::sysfs::size_text(usage->used);
    s.free = velmar_ui::sysfs::size_text(usage->available);
    // A total of 0 would divide by zero, so it gives 0. The cap holds the bar at full if used
    // exceeds total; 3000 of 4000 gives 0.75.
    s.used_fraction =
        usage->total == 0
            ? 0.0f
            : std::min(1.0f, static_cast<float>(static_cast<double>(usage->used) / static_cast<double>(usage->total)));
    return s;
}

orvell_platform::Status set_next_boot(const fs::path& root) {
    const fs::path file = root / "preferences/next-boot";
    if (auto made = orvell_platform::files::make_dirs(file.parent_path()); !made) return made;
    if (auto written = orvell_platform::files::write_whole(file, "stock\n"); !written) return written;
    // The file's contents and its entry in the folder reach storage separately, so both are
    // flushed, file first. The first failing step ends the function, so an error does not prove
    // that the file is absent.
    if (auto synced = flush(file, O_RDONLY); !synced) return synced;
    return flush(file.parent_path(), O_RDONLY | O_DIRECTORY);
}

void clear_next_boot(const fs::path& root) {
    // The error_code overload does not throw on a filesystem error, and a file that is already
    // gone is no error.
    std::error_code ec;
    fs::remove(root / "preferences/next-boot", ec);
}

// Needs device.version filled in beforehand. It resets the serial text to "Unavailable", so it
// belongs before the first poll.
void show_facts(View& view, const Device& device, const orvell_platform::DeviceProfile* profile) {
    if (profile) {
        view.device_model = std::string(profile->model_name);
        view.device_board = std::string(profile->soc);
        view.device_display = std::to_string(profile->panel_width) + " \u00D7 " +
                              std::to_string(profile->panel_height) + ", " + std::to_string(profile->panel_dpi) +
                              " ppi";
    } else {
        view.device_model = "reMarkable";
        view.device_board = "i.MX6SL";
        view.device_display = "1404 \u00D7 1872, 226 ppi";
    }
    view.folders_on_card = false;
    view.books_folder = "orvell-dev/books";
    view.fonts_folder = "orvell-dev/user-fonts";
    view.storage_notes = {"These folders are in /home/root. Transfer files over SSH.",
                          "Stock notebooks stay separate from Orvell books."};
    view.storage_label = "Storage used";
    view.runtime_version = device.version.text;
    auto release = orvell_platform::files::read_whole("/proc/sys/kernel/osrelease", 4096);
    view.linux_version = release ? std::string(orvell_platform::text::trim(*release)) : std::string();
    view.device_serial = "Unavailable";
}

void show_storage(View& view, const std::string& address, const Storage& figures, std::uint64_t books_bytes) {
    view.network_address = address;
    view.books_size = velmar_ui::sysfs::size_text(books_bytes);
    view.storage_total = figures.total;
    view.storage_used = figures.used;
    view.storage_free = figures.free;
    view.storage_used_fraction = figures.used_fraction;
}

// ---- the page on the window -------------------------------------------------

namespace {

void say_err(const std::string& line) { orvell_platform_linux::log::say(line); }

// Looks at the system's files on every call, which is why poll limits how often it runs.
void show_kind(const Device& device, View& view) { view.session_kind = session_kind_text(device.version.build); }

}  // namespace

Feature::Feature(const ui::MainWindow& window, Device state, bool can_turn, orvell_records::prefs::Store prefs)
    : hold_(window, "device"), state_(std::move(state)), can_turn_(can_turn), prefs_(std::move(prefs)) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, const fs::path& root,
                                       const orvell_platform::DeviceProfile* profile, SerialRead serial) {
    Device state;
    // Read before the state is moved into the feature, since both show_facts and show_kind take
    // the version from it.
    state.version = runtime_version(root);
    const bool can_turn = orvell_platform::capabilities_of(profile).auto_rotate;
    auto feature = std::make_shared<Feature>(window, std::move(state), can_turn, machinery::home_store(root));
    show_facts(feature->view_, feature->state_, profile);
    {
        // The window's own rows the page reads beside the feature's.
        auto batch = window.batch();
        window.set_has_rotation_sensor(can_turn);
        // A choice saved as on still shows as off when the profile has no auto-rotate.
        window.set_auto_rotate(can_turn && orvell_records::prefs::auto_rotate(feature->prefs_));
    }
    // With AfterFirstFrame the start is left to the loop's own call of shown().
    if (serial == SerialRead::Now) (void)feature->shown();
    show_kind(feature->state_, feature->view_);
    // The kind was worked out just above, so the first poll need not repeat it for a second.
    feature->state_.refreshed = std::chrono::steady_clock::now();
    ui::connect(window, feature);
    feature->hold_.show(feature->view_);
    return feature;
}

orvell_platform::Status Feature::shown() {
    // The registry calls this after every turn's frame; exchange returns the old flag, so only the
    // first call goes on. The cell's own flag still limits the process to one run.
    if (!std::exchange(state_.serial_asked, true)) start_serial_job();
    return {};
}

void Feature::poll() {
    hold_.with_window([&](const ui::MainWindow& w) {
        // Kept so that the window is written only when this pass changed something, and so that
        // apply can compare with the old values.
        const View before = view_;
        const auto now = std::chrono::steady_clock::now();
        // The steady clock keeps this interval free of jumps in the wall clock.
        if (now - state_.refreshed >= std::chrono::seconds(1)) {
            show_kind(state_, view_);
            state_.refreshed = now;
        }
        // Outside the one-second gate, so a page change hides the serial on the next pass. Until a
        // serial is known, "Unavailable" stays.
        if (const auto shown = serial_text(state_, navigation(w).current_page)) view_.device_serial = *shown;
        if (!(view_ == before)) view_.apply(w, &before);
    });
}

void look_at_storage(View& view, const fs::path& books_folder, std::uint64_t books_bytes) {
    const std::string address =
        network_address("/sys", {"wlan0", velmar_ui::sysfs::usb_interface()},
                        [](std::string_view name) { return velmar_ui::sysfs::interface_address(name); });
    show_storage(view, address, storage(velmar_ui::sysfs::disk_usage(books_folder)), books_bytes);
}

void Feature::show_storage(const fs::path& books_folder, std::uint64_t books_bytes) {
    // Inside the class the name show_storage finds this member, so the free function is reached
    // through look_at_storage.
    look_at_storage(view_, books_folder, books_bytes);
    hold_.show(view_);
}

void Feature::device_serial_tapped() {
    hold_.run(view_, [&](Navigation&) {
        if (!state_.serial) state_.serial = known_serial();
        // A tap before the serial is known changes nothing, so the serial does not appear already
        // revealed later.
        if (!state_.serial) return;
        state_.revealed = !state_.revealed;
        view_.device_serial = state_.revealed ? *state_.serial : masked_serial(*state_.serial);
    });
}

void Feature::auto_rotate_toggled(bool on) {
    hold_.with_window([&](const ui::MainWindow& w) {
        // Without a sensor a tap on "on" becomes off, and that same value goes to both the window
        // and the preferences.
        const bool turned = can_turn_ && on;
        w.set_auto_rotate(turned);
        if (!orvell_records::prefs::set_auto_rotate(prefs_, turned))
            say_err("slate-session: auto rotate: nothing was saved, so this choice lasts until the next start");
    });
}

void Feature::device_paged(int page) {
    hold_.with_window([&](const ui::MainWindow& w) { w.set_device_page(page); });
}

}  // namespace velmar_launcher::features::device
