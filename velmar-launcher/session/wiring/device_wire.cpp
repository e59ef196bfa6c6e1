// The device page on the main window: its facts set once, the serial
// number's reveal and the auto-rotate switch, the live facts kept fresh by
// the loop.
#include "modules/device.h"
#include "modules/stock_updates.h"
#include "wiring/wire.h"
#include "wiring/wire_support.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/text.h"
#include "orvell_records/prefs.h"

namespace velmar_launcher::modules::device {

namespace {

using wiring::text;

void say_err(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Starts from an empty view on each call and derives the text from the build alone, so it can be
// called again at any time.
void show_kind(const ui::MainWindow& w, const Device& d) {
    DeviceView view;
    session_kind_text(d.version.build, view);
    ui::publish(w, view);
}

}  // namespace

// Sets the fixed facts in one batch, starts the serial job, then connects the two callbacks. The
// Device returned is the one the serial callback holds, so a reveal made by a tap is seen by the
// next poll().
std::shared_ptr<Device> wire(const ui::MainWindow& window, const std::filesystem::path& root,
                             const orvell_platform::DeviceProfile* profile) {
    auto device = std::make_shared<Device>();
    device->version = runtime_version(root);
    {
        auto batch = window.batch();
        if (profile) {
            // Passed with its length, so the conversion does not depend on a terminating null.
            window.set_device_model(QString::fromUtf8(profile->model_name.data(),
                                                      static_cast<qsizetype>(profile->model_name.size())));
            window.set_device_board(QString::fromUtf8(profile->soc.data(), static_cast<qsizetype>(profile->soc.size())));
            // A panel of 1404 by 1872 at 226 dpi reads "1404 × 1872, 226 ppi", the same form as
            // the fixed text used without a profile.
            window.set_device_display(QString::fromStdString(std::to_string(profile->panel_width) + " \u00D7 " +
                                                             std::to_string(profile->panel_height) + ", " +
                                                             std::to_string(profile->panel_dpi) + " ppi"));
        } else {
            window.set_device_model(QStringLiteral("reMarkable"));
            window.set_device_board(QStringLiteral("i.MX6SL"));
            window.set_device_display(QString::fromUtf8("1404 \u00D7 1872, 226 ppi"));
        }
        const bool can_turn = orvell_platform::capabilities_of(profile).auto_rotate;
        window.set_folders_on_card(false);
        window.set_has_rotation_sensor(can_turn);
        // Without the sensor the && stops here: the preferences are not opened and the switch
        // shows off.
        window.set_auto_rotate(can_turn &&
                               velmar_ui::prefs::auto_rotate(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts")));
        window.set_books_folder(QStringLiteral("orvell-dev/books"));
        window.set_fonts_folder(QStringLiteral("orvell-dev/user-fonts"));
        window.set_storage_notes({QStringLiteral("These folders are in /home/root. Transfer files over SSH."),
                                  QStringLiteral("Stock notebooks stay separate from Orvell books.")});
        window.set_storage_label(QStringLiteral("Storage used"));
        window.set_runtime_version(QString::fromStdString(device->version.text));
        // Trimmed because the kernel ends this value with a newline. A failed read leaves the
        // version empty instead of stopping the set-up.
        auto release = orvell_platform::files::read_whole("/proc/sys/kernel/osrelease", 4096);
        window.set_linux_version(release ? QString::fromStdString(std::string(orvell_platform::text::trim(*release)))
                                         : QString());
        // Stands until the serial is known; after that a tap or poll() replaces it.
        window.set_device_serial(QStringLiteral("Unavailable"));
    }
    start_serial_job();
    show_kind(window, *device);
    // The kind has just been shown, so poll() waits a full second before it shows it again.
    device->refreshed = std::chrono::steady_clock::now();

    // The window is captured weakly, so its own callback does not keep it alive; the device is
    // shared and stays valid for as long as the callback exists.
    window.on_device_serial_tapped([weak = window.as_weak(), device] {
        const auto w = weak.upgrade();
        if (!w) return;
        // Looked up only until it is found, then kept in the device.
        if (!device->serial) device->serial = known_serial();
        // A tap before the serial is known leaves revealed as it was, so early taps do not decide
        // how it first appears.
        if (!device->serial) return;
        device->revealed = !device->revealed;
        w->set_device_serial(QString::fromStdString(device->revealed ? *device->serial : masked_serial(*device->serial)));
    });
    // The switch keeps its value for this run when it cannot be saved.
    const bool can_turn = orvell_platform::capabilities_of(profile).auto_rotate;
    // Captures the answer and not the profile pointer, so the profile need not outlive wire().
    window.on_auto_rotate_toggled([weak = window.as_weak(), can_turn] {
        const auto w = weak.upgrade();
        if (!w) return;
        // Without the sensor this is false whatever the switch shows, so the next line turns the
        // switch back off and false is what gets saved.
        const bool on = can_turn && w->get_auto_rotate();
        w->set_auto_rotate(on);
        if (!velmar_ui::prefs::set_auto_rotate(velmar_ui::prefs::Store::open("/mnt/onboard", "/proc/mounts"), on))
            say_err("slate-session: auto rotate: nothing was saved, so this choice lasts until the next start");
    });
    return device;
}

// Called over and over by the loop, so it limits its own work: the kind is shown at most once a
// second, while the serial is checked on every call. With refreshed at 10.0 s, a call at 10.9 s
// skips the kind, and one at 11.0 s shows it and restarts the wait. The steady clock keeps this
// right when the wall clock is changed.
void poll(const ui::MainWindow& window, Device& device) {
    const auto now = std::chrono::steady_clock::now();
    if (now - device.refreshed >= std::chrono::seconds(1)) {
        show_kind(window, device);
        device.refreshed = now;
    }
    const auto shown = serial_text(device, text(window.get_current_page()));
    if (!shown) return;
    const QString q = QString::fromStdString(*shown);
    // Compared first, so a serial that has not changed is not set again on every turn of the loop.
    if (window.model()->get_device_serial() != q) window.set_device_serial(q);
}

// Gathers the address and the disk figures before the batch opens, so the batch covers only the
// setters and the storage numbers change together. The total, used and free figures come from the
// disk that holds books_folder, while books_bytes is counted by the caller.
void show_network(const ui::MainWindow& window, const std::filesystem::path& books_folder, std::uint64_t books_bytes) {
    const std::string address = network_address("/sys", {"wlan0", velmar_ui::sysfs::usb_interface()},
                                                [](std::string_view name) { return velmar_ui::sysfs::interface_address(name); });
    const Storage figures = storage(velmar_ui::sysfs::disk_usage(books_folder));
    auto batch = window.batch();
    window.set_network_address(QString::fromStdString(address));
    window.set_books_size(QString::fromStdString(velmar_ui::sysfs::size_text(books_bytes)));
    window.set_storage_total(QString::fromStdString(figures.total));
    window.set_storage_used(QString::fromStdString(figures.used));
    window.set_storage_free(QString::fromStdString(figures.free));
    window.set_storage_used_fraction(figures.used_fraction);
}

}  // namespace velmar_launcher::modules::device
