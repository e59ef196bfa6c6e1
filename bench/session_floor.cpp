// The session's floor: the toolkit host at the reMarkable 2's size loading
// the session's main window (its root with its initial properties, scaled
// from the 1264-wide layout) and drawing the first frame into a frame of
// its own; no services, no library, no apps. velmar_cold_start_bench times
// it beside slate-session.
#include "window/main_window.h"
#include "velmar_ui/testing/cold_start.h"

namespace ui = velmar_launcher::ui;

int main() {
    velmar_ui::e2e::bench::FloorHost floor(1404, 1872, "velmar_session_floor");
    auto window = ui::MainWindow::create();
    if (!window) return 1;
    window->set_scale(1404.0 / ui::kWindowWidth);
    (void)window->show();
    return floor.first_frame();
}
