// The session window on a panel in memory, for tests of its screens: the
// window made into the test process's toolkit host over a 1404 x 1872
// frame (a reMarkable's panel) at the reMarkables' scale, shown, rendered
// on demand and touched at window points.
//
//     SessionScreen screen;                       // fails the test if it cannot
//     screen.window().set_current_page(QStringLiteral("handover"));
//     screen.render();
//     EXPECT_EQ(screen.grey_at_window(632, 840), 255);
//     screen.tap(100, 60);                        // a window point
//
// One screen at a time in a process (the host has one root).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <QImage>

#include "window/main_window.h"

class QQuickItem;

namespace session_test {

class SessionScreen {
public:
    explicit SessionScreen(int panel_width = 1404, int panel_height = 1872);
    ~SessionScreen();
    SessionScreen(const SessionScreen&) = delete;
    SessionScreen& operator=(const SessionScreen&) = delete;

    velmar_launcher::ui::MainWindow& window() { return *window_; }
    velmar_launcher::ui::WindowModel& model() { return *window_->model(); }

    // Lets Qt run what is due, then renders what changed.
    void render();
    // Processes without rendering (conditions and bindings are synchronous;
    // deferred deletions are not).
    void process();

    // The frame in panel pixels, as 8-bit grey.
    int grey(int x, int y) const;
    // The panel pixel under a window point.
    int grey_at_window(double x, double y) const;
    QImage image() const;
    bool write_png(const std::filesystem::path& path) const;

    // A tap (press and release) and a press-move-release at window points.
    void tap(double x, double y);

    // The item of a slot or of a page by object name; null when absent.
    QQuickItem* item(std::string_view name) const;
    bool exists(std::string_view name) const { return item(name) != nullptr; }
    // The names of the root's slots that hold a child now, in drawing order.
    std::vector<std::string> live_slots() const;

    int panel_width() const { return width_; }
    int panel_height() const { return height_; }
    double scale() const;

private:
    int width_, height_;
    std::vector<std::uint16_t> frame_;
    std::optional<velmar_launcher::ui::MainWindow> window_;
};

}  // namespace session_test
