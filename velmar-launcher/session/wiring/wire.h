// The session's modules connected to its main window. Each wire makes its
// module's state, stores one handler into each window callback the module
// answers (under the window's names; its other names are alias rows of the
// same callbacks), shows the module's pages once and returns the state,
// which the session keeps and polls.
//
//     auto requests = ...;                                   // the two request cells
//
// A handler holds a weak handle of the window and does nothing once the
// window has gone. It reads what the user typed or switched from the
// window into the module's record, runs the module's operation with the
// state taken for the whole call (never waiting: network and clock work
// runs in helpers that the loop polls), and publishes the records the
// operation changed, the page keys too when they moved. A book or an app
// to open is only left in its request cell for the loop.
//
// The view records belong to the session and must outlive the window's
// handlers.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modules/books.h"
#include "modules/sharing.h"
#include "modules/settings_state.h"
#include "modules/view.h"
#include "window/main_window.h"

namespace velmar_launcher::modules {

// ---- software pages and the apps page (begin)
// ---- Wi-Fi and the apps page (begin)
namespace setup {

// The fixed notes of the time and power pages.
void show_notices(const ui::MainWindow& window);
// A page key or swipe (-1 back, +1 forward) on the paged settings pages;
// nothing while a panel, the keyboard or a power choice list is open.
void turn_page(const ui::MainWindow& window, int step);

}  // namespace setup
// ---- (end)

}  // namespace velmar_launcher::modules
