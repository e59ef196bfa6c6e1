// The device page ("device"): the board's and the software's facts, the
// serial number (read once in the background, shown masked unless revealed
// on the page), the network address and storage figures, the orientation
// choice; and the one-time choice to start the stock system at the next
// boot (the power actions make it).
//
// Its rows and callbacks are this folder's tables (properties.def,
// callbacks.def); the window's generator makes the view record DeviceView
// and the intents DeviceIntents from them. Feature is the page on the
// window: it writes the facts once, answers the intents, and the loop has
// it look again.
//
//     auto device = features::device::Feature::wire(window, root, profile);
//     device->poll();                          // every turn of the loop
//     device->show_storage(books, bytes);      // at the loop's slow step
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/feature.h"
#include "features/window_hold.h"
#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "orvell_records/prefs.h"
#include "velmar_ui/device/sysfs.h"
#include "window/device_intents.h"
#include "views/device_view.h"

namespace velmar_launcher::features::device {

using View = ui::DeviceView;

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
    // Whether this page has had the serial job started.
    bool serial_asked = false;
};

// When the page starts the serial job: as it is wired, or once the
// session's first frame is out.
enum class SerialRead : std::uint8_t { Now, AfterFirstFrame };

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

// The facts that do not change while the session runs: the board's (a
// reMarkable's when there is no profile), the software's, the folders',
// the storage's label and notes; the serial "Unavailable" until read.
void show_facts(View& view, const Device& device, const orvell_platform::DeviceProfile* profile);
// The address an SSH session reaches and the books storage's figures.
void show_storage(View& view, const std::string& address, const Storage& figures, std::uint64_t books_bytes);
// The same as this device has them now: the address of wlan0 or the USB
// interface, df's figures for the books folder.
void look_at_storage(View& view, const std::filesystem::path& books_folder, std::uint64_t books_bytes);

// The page on the window: the state, its view, and the answers to the
// page's callbacks.
class Feature final : public ui::DeviceIntents, public features::Feature {
public:
    // The facts written, the serial's read started, the auto-rotate switch
    // set from the preferences (off without a sensor), the 3 callbacks
    // connected.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                                         const orvell_platform::DeviceProfile* profile,
                                         SerialRead serial = SerialRead::Now);

    // One pass of the loop: the session kind again once a second, the
    // serial as the page shown now has it.
    void poll();
    void poll(Turn&) override { poll(); }
    // The serial job, when it was left to the first frame.
    orvell_platform::Status shown() override;
    // The address and the storage of the books folder (the loop's slow
    // step).
    void show_storage(const std::filesystem::path& books_folder, std::uint64_t books_bytes);

    Device& state() noexcept { return state_; }
    const View& view() const noexcept { return view_; }

    void device_serial_tapped() override;
    // The pick is kept for this run when it cannot be saved; without a
    // sensor the switch stays off.
    void auto_rotate_toggled(bool on) override;
    void device_paged(int page) override;

    // `prefs`: the session's home.conf store, where the switch is kept.
    Feature(const ui::MainWindow& window, Device state, bool can_turn, orvell_records::prefs::Store prefs);

private:
    WindowHold hold_;
    Device state_;
    View view_;
    bool can_turn_ = false;
    orvell_records::prefs::Store prefs_;
};

}  // namespace velmar_launcher::features::device
