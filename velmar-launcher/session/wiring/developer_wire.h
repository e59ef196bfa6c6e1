// The developer page's callback on the main window: every word of the page
// ("open", "import", "confirm-import", "remove", "refresh", "help") goes to
// the launcher's developer handler, which works on the small local key
// files at once, and its answer is published.
#pragma once

#include <memory>
#include <optional>

#include "window/main_window.h"
#include "velmar_launcher/developer.h"

namespace velmar_launcher::modules::developer {

struct DeveloperPage;

// With no paths, the device's own (its profile and install root); with no
// profile either, every word answers that SSH setup needs a supported
// device.
std::shared_ptr<DeveloperPage> wire(const ui::MainWindow& window,
                                    std::optional<::velmar_launcher::developer::KeyPaths> paths = std::nullopt,
                                    ::velmar_launcher::developer::Surroundings around = {});

}  // namespace velmar_launcher::modules::developer
