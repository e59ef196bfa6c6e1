/*
 * Converts a navigation record's page key and open panel to the window's text type and stores both
 * in one batch, which lasts until the function returns.
 */
#include "wiring/publish.h"

#include "wiring/window_values.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include "modules/view.h"

namespace velmar_launcher::ui {

namespace {

using values::text;
using values::texts;

}  // namespace

// ---- the session's modules ------------------------------------------------

void publish(const MainWindow& w, const modules::Navigation& v) {
    auto batch = w.batch();
    w.set_current_page(text(v.current_page));
    w.set_open_panel(text(v.open_panel));
}

// ---- the launcher library's page records ----------------------------------

}  // namespace velmar_launcher::ui
