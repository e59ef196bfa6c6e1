#include "wiring/developer_wire.h"

#include "wiring/wire_support.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"

namespace velmar_launcher::modules::developer {

namespace dev = ::velmar_launcher::developer;

struct DeveloperPage {
    ui::WeakMainWindow window;
    std::optional<dev::KeyPaths> paths;
    dev::Surroundings around;
    // Kept between taps: the fingerprint of the key waiting for its
    // confirmation lives here, not on the page.
    dev::DeveloperWindow view;
    wiring::Exclusive cell{"developer"};
};

std::shared_ptr<DeveloperPage> wire(const ui::MainWindow& window, std::optional<dev::KeyPaths> paths,
                                    dev::Surroundings around) {
    if (!paths) {
        if (const auto* profile = orvell_platform::current())
            paths = dev::key_paths(*profile, orvell_platform::remarkable_root());
    }
    auto p = std::make_shared<DeveloperPage>(
        DeveloperPage{window.as_weak(), std::move(paths), std::move(around), {}, wiring::Exclusive{"developer"}});
    window.on_developer_action([p](const QString& word) {
        const auto w = p->window.upgrade();
        if (!w) return;
        {
            auto held = p->cell.take();
            const std::string action = wiring::text(word);
            // The notice belongs to "help" alone; a page key is named anew by
            // every answer.
            p->view.device_notice_text.clear();
            p->view.current_page.clear();
            if (p->paths) {
                dev::developer_page(action, p->view, *p->paths, p->around);
            } else {
                p->view.developer_message = "SSH setup needs a supported device.";
                p->view.current_page = "developer";
            }
        }
        ui::publish(*w, p->view);
    });
    return p;
}

}  // namespace velmar_launcher::modules::developer
