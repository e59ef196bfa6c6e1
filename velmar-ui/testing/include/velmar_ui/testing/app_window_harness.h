// Test harness for an app's whole window: the program's generated window on
// the toolkit's app platform over an in-memory 1264 x 1680 panel, its frames
// read back, its items found by name and touched as the loops deliver
// touches.
//
//     struct Screen : harness::Glass {
//         std::optional<ui::FilesWindow> window;
//         bool open() {
//             if (!attach("files-window-test")) return false;
//             auto w = ui::FilesWindow::create(platform->host());
//             ...
//         }
//     };
//
// A test process has one platform (the toolkit takes one host), made on
// first use and let go after the last test; each test makes its own window
// on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <QPointF>
#include <QString>

#include "velmar_ui/toolkit/app_platform.h"

class QQuickItem;

namespace velmar_ui::toolkit::harness {

// The process's platform under `log_tag`, touches unmirrored; null, after a
// failed check, when it cannot be made.
AppPlatform* app_platform(std::string_view log_tag);

// What a window test reads of the glass and does on it.
struct Glass {
    AppPlatform* platform = nullptr;

    // Stands on the process's platform; false, after a failed check, when there
    // is none.
    bool attach(std::string_view log_tag);

    // The grey of a pixel of the last frame (RGB565's green, 0 to 255).
    int grey(int x, int y) const;
    // The dark pixels (grey under 128) of the box from (x0, y0) to (x1, y1).
    int ink(int x0, int y0, int x1, int y1) const;
    // The first x from `x` rightwards on row y whose grey is above (paper)
    // or below (ink) 128.
    int run_end(int x, int y, bool ink) const;

    // The first item of that name in the window's item tree (null when none).
    QQuickItem* item(const char* name) const;
    // Every visible item of that name, top to bottom, then left to right.
    std::vector<QQuickItem*> items(const char* name) const;

    // A finger down, moved and lifted at window points, each handed over
    // and processed; a tap is a press and a lift at one point.
    void press(double x, double y);
    void move(double x, double y);
    void lift(double x, double y);
    void tap(double x, double y);
    // A finger pressed at `from`, moved through `through` and lifted at the
    // last point, processed once at the end.
    void drag(QPointF from, const std::vector<QPointF>& through);
    // A key pressed and released.
    void key(int key, const QString& text = {});
};

// HarfBuzz's advance of `text` at `px` pixels in a Noto file (its name, as
// "NotoSans-Regular.ttf") of the toolkit's font folder, by hb-shape; -1,
// after a failed check, when it cannot be read.
double harfbuzz_width(const std::string& face, const std::string& text, double px);

}  // namespace velmar_ui::toolkit::harness
