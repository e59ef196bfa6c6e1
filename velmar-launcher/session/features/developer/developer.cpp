/*
 * Passes each word from the Developer page to the key-file code, copies the answer into the view
 * and moves the navigation. The answer outlives a single action: the fingerprint shown by "import"
 * must still be in it when "confirm-import" arrives. act() works without a window;
 * developer_action() runs it through the window hold and afterwards shows the notice it may have
 * returned.
 */
#include "features/developer/developer.h"

#include <utility>

#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"

namespace velmar_launcher::features::developer {

void show(const dev::DeveloperWindow& answer, View& view) {
    view.ssh_message = answer.developer_message;
    view.ssh_status = answer.developer_status;
    view.ssh_address = answer.developer_addresses;
    view.ssh_help_text = answer.developer_instructions;
    view.ssh_key_text = answer.developer_key;
    view.ssh_key_present = answer.developer_key_imported;
    view.ssh_import_fingerprint = answer.developer_import_fingerprint;
}

std::optional<Notice> act(dev::DeveloperWindow& answer, View& view, Navigation& nav, const std::string& word,
                          const std::optional<dev::KeyPaths>& paths, const dev::Surroundings& around) {
    // The notice belongs to "help" alone; a page key is named anew by every
    // answer.
    answer.device_notice_text.clear();
    answer.current_page.clear();
    if (paths) {
        dev::developer_page(word, answer, *paths, around);
    } else {
        // Just the message and the page are set here; the answer's other fields keep what they
        // held.
        answer.developer_message = "SSH setup needs a supported device.";
        answer.current_page = key_of(ui::Page::Developer);
    }
    show(answer, view);
    // For "help" the answer also names the device notice page in current_page. Returning first
    // leaves nav alone, since the notice call shows that page.
    if (!answer.device_notice_text.empty())
        return Notice{answer.device_notice_title, answer.device_notice_detail, answer.device_notice_text};
    if (!answer.current_page.empty()) nav.current_page = answer.current_page;
    return std::nullopt;
}

Feature::Feature(const ui::MainWindow& window, std::optional<dev::KeyPaths> paths, dev::Surroundings around)
    : hold_(window, "developer"), paths_(std::move(paths)), around_(std::move(around)) {}

std::shared_ptr<Feature> Feature::wire(const ui::MainWindow& window, std::optional<dev::KeyPaths> paths,
                                       dev::Surroundings around) {
    // Paths passed in win over the device's own. Without a profile they stay empty, and act() then
    // answers with its fixed message.
    if (!paths) {
        if (const auto* profile = orvell_platform::current())
            paths = dev::key_paths(*profile, orvell_platform::remarkable_root());
    }
    auto feature = std::make_shared<Feature>(window, std::move(paths), std::move(around));
    ui::connect(window, feature);
    return feature;
}

void Feature::developer_action(const std::string& action) {
    std::optional<Notice> notice;
    hold_.run(view_, [&](Navigation& nav) { notice = act(answer_, view_, nav, action, paths_, around_); });
    if (!notice) return;
    hold_.with_window([&](const ui::MainWindow& w) {
        w.model()->fn_show_notice(QString::fromStdString(notice->title), QString::fromStdString(notice->detail),
                                  QString::fromStdString(notice->return_page));
    });
}

}  // namespace velmar_launcher::features::developer
