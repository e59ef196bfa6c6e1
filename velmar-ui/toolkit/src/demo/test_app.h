// The test app's loop from start-up to leaving. Its window (TestAppWindow,
// TestAppView) comes from the tables in window/ (velmar_ui_add_app).
#pragma once

namespace velmar_ui::toolkit::demo {

// The program's exit status.
int run_test_app();

}  // namespace velmar_ui::toolkit::demo
