// The session's records into its window: one publish function per view
// record of the session's modules and of the launcher library. This is the
// one place where a record's field names meet the window's property names
// (a record written with another design's names is mapped here); nothing
// else writes a record into the window field by field.
//
// Each publish is one batch: every property it writes is stored first and
// announced together at its end, so no condition of the window sees half of
// it; a publish that repeats the last one announces nothing.
//
//     ui::publish(window, views.update);         // after a handler or a poll
#pragma once

#include "window/main_window.h"

namespace velmar_launcher {
namespace modules {
struct Navigation;
namespace sharing {
}
}  // namespace modules
}  // namespace velmar_launcher

namespace velmar_launcher::ui {

// The session's modules.
void publish(const MainWindow& window, const modules::Navigation& view);

// The launcher library's page records.

}  // namespace velmar_launcher::ui
