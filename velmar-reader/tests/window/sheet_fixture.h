// The settings sheets' tests: a reader window in the test host whose sheet
// callbacks are written, with their arguments, into one log; touches in
// window coordinates; boxes and greys read back.
#pragma once

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <QQuickItem>
#include <QRectF>

#include "window_fixture.h"

namespace velmar_reader::readerui::testing {

class SheetTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        // The reader publishes the sheets' paging bar only with the search
        // sheet; the settings sheets are shown without it.
        w().set_show_scroll_bar(false);
        host().process();
        record();
    }

    // Writes each sheet callback into calls as "name arg arg".
    void record() {
        auto add = [this](std::string line) { calls.push_back(std::move(line)); };
        w().on_panel_dismissed([add] { add("panel_dismissed"); });
        w().on_rotate_chosen([add](const QString& s) { add("rotate_chosen " + s.toStdString()); });
        w().on_light_changed([add](float b, float wm) { add("light_changed " + num(b) + " " + num(wm)); });
        w().on_face_list_toggled([add] { add("face_list_toggled"); });
        w().on_face_chosen([add](int i) { add("face_chosen " + std::to_string(i)); });
        w().on_face_list_paged([add] { add("face_list_paged"); });
        w().on_advanced_opened([add] { add("advanced_opened"); });
        w().on_advanced_closed([add] { add("advanced_closed"); });
        w().on_advanced_reverted([add] { add("advanced_reverted"); });
        w().on_advanced_applied([add] { add("advanced_applied"); });
        w().on_advanced_face_list_toggled([add] { add("advanced_face_list_toggled"); });
        w().on_advanced_face_chosen([add](int i) { add("advanced_face_chosen " + std::to_string(i)); });
        w().on_advanced_nudged(
            [add](const QString& k, int n) { add("advanced_nudged " + k.toStdString() + " " + std::to_string(n)); });
        w().on_advanced_dragged(
            [add](const QString& k, float x) { add("advanced_dragged " + k.toStdString() + " " + num(x)); });
        w().on_panel_nudged(
            [add](const QString& k, int n) { add("panel_nudged " + k.toStdString() + " " + std::to_string(n)); });
        w().on_panel_dragged(
            [add](const QString& k, float x) { add("panel_dragged " + k.toStdString() + " " + num(x)); });
        w().on_justify_chosen([add](int v) { add("justify_chosen " + std::to_string(v)); });
        w().on_margins_sheet_opened([add] { add("margins_sheet_opened"); });
        w().on_margins_sheet_closed([add] { add("margins_sheet_closed"); });
        w().on_vertical_chosen([add](int v) { add("vertical_chosen " + std::to_string(v)); });
        // What lies beneath a sheet: a tap that reaches it shows here.
        w().on_page_tapped([add](float, float, float, float) { add("page_tapped"); });
        w().on_icon_pressed([add](const QString& key) { add("icon_pressed " + key.toStdString()); });
        w().on_icon_touched([add](const QString& key, bool) { add("icon_touched " + key.toStdString()); });
        w().on_back_pressed([add] { add("back_pressed"); });
    }

    // A number as the log writes it: up to four decimals, no trailing zeros.
    static std::string num(double v) {
        std::ostringstream out;
        out.precision(4);
        out << std::fixed << v;
        std::string s = out.str();
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s == "-0" ? "0" : s;
    }

    // Opens a sheet as a publish does: the chrome's flag and the panel word
    // together.
    void open(const char* panel, bool bars = true) {
        auto batch = w().batch();
        w().set_bars_shown(bars);
        w().set_open_panel(QString::fromUtf8(panel));
    }

    void press(double x, double y) { host().touch(velmar_ui::toolkit::TouchPhase::Down, {x, y}); }
    void move(double x, double y) { host().touch(velmar_ui::toolkit::TouchPhase::Move, {x, y}); }
    void release(double x, double y) { host().touch(velmar_ui::toolkit::TouchPhase::Up, {x, y}); }
    // Clears the log, taps, and hands back what the tap raised.
    std::vector<std::string> tap(double x, double y) {
        host().process();
        calls.clear();
        press(x, y);
        release(x, y);
        host().process();
        return calls;
    }

    // The first item named `name` in the window's item tree, depth first:
    // repeated rows are items of their list's parent, not its QObject
    // children, so the tree of items is searched, not the tree of objects.
    QQuickItem* item(const std::string& name) {
        host().process();
        return find(w().root(), QString::fromStdString(name));
    }
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems()) {
            if (QQuickItem* found = find(child, name)) return found;
        }
        return nullptr;
    }

    // The named item's box in window coordinates; empty when there is none.
    QRectF box(const std::string& name) {
        QQuickItem* it = item(name);
        if (!it) return {};
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    }
    // A part named `name` inside the item `within` (rows repeat their parts'
    // names), in window coordinates.
    QQuickItem* part(const std::string& within, const std::string& name) {
        QQuickItem* outer = item(within);
        if (!outer) return nullptr;
        for (QQuickItem* child : outer->childItems()) {
            if (QQuickItem* found = find(child, QString::fromStdString(name))) return found;
        }
        return nullptr;
    }
    QRectF part_box(const std::string& within, const std::string& name) {
        QQuickItem* it = part(within, name);
        return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
    }
    bool shown(const std::string& name) {
        QQuickItem* it = item(name);
        return it && it->isVisible();
    }

    // The grey of a rendered pixel (the mean of its RGB565 channels on a
    // 0..255 scale).
    int grey(int x, int y) const {
        const std::uint16_t p =
            other_frame_.empty() ? pixel(x, y) : other_frame_[static_cast<std::size_t>(y) * other_width_ + x];
        const int r = ((p >> 11) & 31) * 255 / 31;
        const int g = ((p >> 5) & 63) * 255 / 63;
        const int b = (p & 31) * 255 / 31;
        return (r + g + b) / 3;
    }

    // How many pixels of the box (window coordinates, last render) lie
    // within 40 of the grey `level`.
    int pixels_near(const QRectF& area, int level) const {
        int n = 0;
        for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y) {
            for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x) {
                n += std::abs(grey(x, y) - level) <= 40 ? 1 : 0;
            }
        }
        return n;
    }

    // Renders from now on into a frame of another size, which the window
    // takes as its size.
    void use_frame(int width, int height) {
        other_frame_.assign(static_cast<std::size_t>(width) * height, 0);
        other_width_ = width;
        ASSERT_TRUE(host().attach_frame({other_frame_.data(), width, height, width}));
        auto batch = w().batch();
        w().set_surface_width(static_cast<float>(width));
        w().set_surface_height(static_cast<float>(height));
    }
    void TearDown() override {
        WindowTest::TearDown();
        other_frame_.clear();
    }

    std::vector<std::string> calls;

private:
    std::vector<std::uint16_t> other_frame_;
    int other_width_ = 0;
};

// A grey level within the rounding of a 16-bit frame.
#define EXPECT_GREY(actual, expected) EXPECT_NEAR((actual), (expected), 6)

using Calls = std::vector<std::string>;

}  // namespace velmar_reader::readerui::testing
