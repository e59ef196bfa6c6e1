// The DozuvUrez window's handle: the model and accessors come from the
// tables in window/; the handle adds how the window is built and how the
// app's view of its state is written into it.
#pragma once

#include <memory>

// The network service's headers come before Qt's, whose keyword macros
// (forever, emit) would rewrite them.
#include "lib/app.h"
#include "dozuvurez_window/window_handle.h"
#include "orvell_platform/error.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_dozuvurez::ui {

class DozuvUrezWindow : public DozuvUrezWindowHandle {
public:
    // Builds the window's root into the host; dark: the Theme's dark mode.
    static orvell_platform::Result<DozuvUrezWindow> create(velmar_ui::toolkit::Host& host, bool dark);

private:
    struct Shared;
    explicit DozuvUrezWindow(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

// Writes every property render_view gives (all but the panel size).
void write_window(const WindowView& view, DozuvUrezWindowHandle& window);

}  // namespace velmar_dozuvurez::ui
