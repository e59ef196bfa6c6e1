// Developer access ("developer"): importing an SSH key from the Books
// folder for the device's login, removing it, and the help notice. The
// state is the launcher library's developer page over the key files; this
// is the page on the window.
//
// Its rows and its callback are this folder's tables; the window's
// generator makes the view record DeveloperView and the intents
// DeveloperIntents from them.
//
//     auto developer = features::developer::Feature::wire(window);  // the device's own files
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "features/feature.h"
#include "features/window_hold.h"
#include "features/developer/ssh_access.h"
#include "window/developer_intents.h"
#include "views/developer_view.h"

namespace velmar_launcher::features::developer {

namespace dev = ::velmar_launcher::developer;
using View = ui::DeveloperView;

// What the page shows of the library's answer.
void show(const dev::DeveloperWindow& answer, View& view);

// The device notice "help" shows: its title, its text, the page its back
// control returns to.
struct Notice {
    std::string title, detail, return_page;
};
// One word of the page on the key files (none: SSH setup needs a supported
// device): the answer kept (a key waiting for its confirmation lives in
// it) and the view shown. The page the answer names moves nav there, but
// "help" gives its notice instead, which shows the device notice page.
std::optional<Notice> act(dev::DeveloperWindow& answer, View& view, Navigation& nav, const std::string& word,
                          const std::optional<dev::KeyPaths>& paths, const dev::Surroundings& around);

class Feature final : public ui::DeveloperIntents, public features::Feature {
public:
    // With no paths, the device's own (its profile and install root); with
    // no profile either, every word answers that SSH setup needs a
    // supported device.
    static std::shared_ptr<Feature> wire(const ui::MainWindow& window,
                                         std::optional<dev::KeyPaths> paths = std::nullopt,
                                         dev::Surroundings around = {});

    const View& view() const noexcept { return view_; }

    void developer_action(const std::string& action) override;

    Feature(const ui::MainWindow& window, std::optional<dev::KeyPaths> paths, dev::Surroundings around);

private:
    WindowHold hold_;
    std::optional<dev::KeyPaths> paths_;
    dev::Surroundings around_;
    dev::DeveloperWindow answer_;
    View view_;
};

}  // namespace velmar_launcher::features::developer
