// What every module's glue shares: the frame of a handler (the window made
// strong first, nothing once it has gone), the borrow of a module's state
// for the length of one handler (the features' Exclusive), and the page
// keys read before and published after.
#pragma once

#include <string>

#include <QString>

#include "features/frame.h"
#include "modules/view.h"
#include "window/main_window.h"
#include "wiring/publish.h"

namespace velmar_launcher::modules::wiring {

inline std::string text(const QString& q) { return q.toStdString(); }

// The borrow flag and the page keys, as the features have them.
using features::Exclusive;
using features::navigation;

// Publishes the page keys when a handler moved them.
inline void publish_navigation(const ui::MainWindow& w, const Navigation& before, const Navigation& after) {
    features::show_navigation(w, before, after);
}

}  // namespace velmar_launcher::modules::wiring
