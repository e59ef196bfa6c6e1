// ReaderWindow: the reader's one window, built on the toolkit host.
//
//     auto host = velmar_ui::toolkit::Host::create(options);   // the UI platform
//     host->attach_frame(frame);                                // sized to the panel
//     auto window = readerui::ReaderWindow::create();            // loads the root
//     velmar_reader::app::wire(*window, queue);                  // one handler each
//     {
//         auto batch = window->batch();                          // one publish
//         window->set_bars_shown(true);
//         window->set_open_panel(QStringLiteral("aa"));
//     }                                                          // announced here
//     host->process(); host->render();                           // the loop draws
//
// The handle is counted: copies share one window, which lives while a
// handle holds it; the host only shows it. Each property of properties.def
// has set_NAME and get_NAME (texts as QString, lengths as float, lists as
// vectors of rows), each derived property get_NAME, each callback on_NAME
// (one handler; a new one replaces the old): ReaderWindowBase, written from
// the tables.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QString>
#include <QStringList>

#include "orvell_platform/error.h"
#include "velmar_ui/panel/frame.h"
#include "window/rows.h"
#include "window/window_handle.h"
#include "window/window_model.h"

class QQuickItem;

namespace velmar_reader::readerui {

class Appearance;

class ReaderWindow : public ReaderWindowBase {
public:
    // Builds the window into the process's toolkit host (the UI platform):
    // the model with every default, the globals, the root and the children
    // whose conditions hold for the defaults. Fails, building nothing, when
    // no host exists or the root cannot be made.
    static orvell_platform::Result<ReaderWindow> create();

    // The width `probe_text` takes on the panel in the measuring text's face
    // ("Noto Sans" 34, or its bold face while `probe_bold`), also right
    // after a write of `probe_text` inside a batch.
    float get_probe_width() const;

    // The parts of the panel that change while the user types, read after a
    // publish so key presses can be refreshed quickly: none without the
    // keyboard; else the keyboard from `keyboard_top` + 1 to the bottom,
    // and the note editor's text box, or on the search sheet its field.
    // Whole pixels, rounded outwards.
    std::vector<velmar_ui::frame::Rect> fast_refresh_areas() const;

    // The root item in the host's window; null once the host dropped it.
    QQuickItem* root() const;
    // The window's ink-and-paper switch.
    Appearance* appearance() const;

private:
    struct Shared;
    explicit ReaderWindow(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace velmar_reader::readerui
