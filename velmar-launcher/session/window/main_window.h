// MainWindow: the session's one window, built on the toolkit host.
//
//     auto platform = AppPlatform::open(...);                 // host and panel
//     auto window = velmar_launcher::ui::MainWindow::create(); // every default
//     window->set_scale(1404.0 / 1264.0);                      // the panel's width / 1264
//     window->set_has_frontlight(false);                       // start-up state
//     auto wifi = features::network::Feature::wire(*window);   // its callbacks
//     window->show();                                          // drawn from now on
//     {
//         auto batch = window->batch();                        // one write
//         wifi_view.apply(*window);
//     }                                                        // announced here
//
// The handle is counted: copies share one window, which lives while a
// strong handle holds it. A weak handle (as_weak) keeps nothing alive; a
// handler that captured one upgrades it and does nothing when the window is
// gone. Only the thread that made the window touches it.
//
// Each property of properties.def has set_NAME and get_NAME as its writer
// allows (the logic's side only), each derived one get_NAME, each callback
// on_NAME (one handler; a new one replaces the old) and invoke_NAME:
// MainWindowBase, written from the tables. The page functions are the
// model's (model()->fn_open_page(...)).
#pragma once

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "orvell_platform/error.h"
#include "window/pages.h"
#include "window/window_handle.h"
#include "window/window_model.h"
#include "window/window_size.h"
#include "velmar_ui/panel/frame.h"

class QQuickItem;
class QQuickWindow;

namespace velmar_launcher::ui {

class Theme;
class WeakMainWindow;

class MainWindow : public MainWindowBase {
public:
    // Builds the window into the process's toolkit host (the platform): the
    // model with every default and binding, the Theme and Style globals, and
    // the root with its slots' conditions. Nothing is drawn before show().
    // Fails, building nothing, when no host exists or the root cannot be
    // made.
    static orvell_platform::Result<MainWindow> create();

    // Makes the window visible; the loop's next render draws it whole.
    orvell_platform::Status show() const;
    bool shown() const;

    // The toolkit window that shows the root (key events go to it).
    QQuickWindow* window() const;
    // The root item; null once the host dropped it.
    QQuickItem* root() const;
    // The window's dark-mode global.
    Theme& theme() const;

    // Logical pixels to panel pixels: the panel's width over 1264 (1404 /
    // 1264 on the reMarkables, 1 on a 1264 wide panel). The host scales its
    // drawing and divides touches back.
    void set_scale(double scale) const;
    double scale() const;

    WeakMainWindow as_weak() const;

    // The page shown (None for a key no page has), and the page put in
    // front by its key.
    Page page() const;
    void set_page(Page page) const;

    // Widths the window measures: read right after the label they measure
    // was written, also inside a batch.
    float get_sort_button_width() const;

    // The parts of the window the loop refreshes quickly while the user
    // types, in window coordinates for a window of `width` x `height`: the
    // status clock always; the keyboard band while the keyboard shows; the
    // open entry's box; the terminal's screen on its page.
    std::vector<velmar_ui::frame::Rect> typing_areas(int width = kWindowWidth, int height = kWindowHeight) const;

private:
    friend class WeakMainWindow;
    struct Shared;
    explicit MainWindow(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
};

// A handle that does not keep the window alive.
class WeakMainWindow {
public:
    WeakMainWindow() = default;
    // The window, while it lives and only on the thread that made the weak
    // handle; none otherwise.
    std::optional<MainWindow> upgrade() const;

private:
    friend class MainWindow;
    WeakMainWindow(std::weak_ptr<MainWindow::Shared> shared, std::thread::id thread)
        : shared_(std::move(shared)), thread_(thread) {}

    std::weak_ptr<MainWindow::Shared> shared_;
    std::thread::id thread_;
};

}  // namespace velmar_launcher::ui
