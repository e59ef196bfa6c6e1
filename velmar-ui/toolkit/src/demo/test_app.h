// The test app's window handle: the template of an app's window. The
// model, its callbacks and the accessors come from the tables in window/
// (velmar_ui_add_window); the handle adds how the window is built.
#pragma once

#include <memory>

#include "orvell_platform/error.h"
#include "velmar_ui/toolkit/host.h"
#include "demo/window_handle.h"

namespace velmar_ui::toolkit::demo {

class TestAppWindow : public AppWindowHandle {
public:
    // Builds the window's root into the host, with every default.
    static Result<TestAppWindow> create(Host& host);

private:
    // The model and the root built over it; the root goes first.
    struct Shared;
    explicit TestAppWindow(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> shared_;
};

// The test app's loop from start-up to leaving; the program's exit status.
int run_test_app();

}  // namespace velmar_ui::toolkit::demo
