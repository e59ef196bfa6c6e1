// A reader window of a chosen size for the full-window pages (settings,
// book details, reading statistics): every callback those pages raise is
// logged as a line, pixels are read from the rendered frame, touches go
// through the host's pointer events.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "window/appearance.h"
#include "window/reader_window.h"

namespace velmar_reader::readerui::testing {

using Calls = std::vector<std::string>;

struct ViewSize {
    int w;
    int h;
};

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kBlack = 0x0000;
// RGB565 of the fixed greys.
constexpr std::uint16_t rgb565(int r, int g, int b) {
    return static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
constexpr std::uint16_t kBackdrop = rgb565(0x4D, 0x4D, 0x4D);
constexpr std::uint16_t kLightGrey = rgb565(0xD9, 0xD9, 0xD9);
constexpr std::uint16_t kMidGrey = rgb565(0x80, 0x80, 0x80);
constexpr std::uint16_t kRuleGrey = rgb565(0xAA, 0xAA, 0xAA);
// The page picture under the pages: a colour none of them uses.
constexpr QRgb kPageColour = 0xFF2080F0;

class PageTest : public ::testing::Test {
protected:
    void TearDown() override { close(); }

    void open(ViewSize size) {
        close();
        w_ = size.w;
        h_ = size.h;
        frame_.assign(static_cast<std::size_t>(w_) * h_, 0);
        ASSERT_TRUE(host().attach_frame({frame_.data(), w_, h_, w_}));
        auto made = ReaderWindow::create();
        ASSERT_TRUE(made) << made.error().text();
        window_.emplace(std::move(*made));
        {
            auto batch = win().batch();
            win().set_surface_width(static_cast<float>(w_));
            win().set_surface_height(static_cast<float>(h_));
            QImage page(w_, h_, QImage::Format_RGB32);
            page.fill(kPageColour);
            win().set_page_image(page);
        }
        log_all();
    }
    void close() {
        if (!window_) return;
        window_->appearance()->set_dark_mode(false);
        window_.reset();
        host().detach_frame();
    }
    void set_dark(bool on) { window_->appearance()->set_dark_mode(on); }

    void log_all() {
        auto& w = win();
        auto say = [this](std::string line) { calls_.push_back(std::move(line)); };
        w.on_page_tapped([say](float, float, float, float) { say("page tapped"); });
        w.on_panel_dismissed([say] { say("dismissed"); });
        w.on_settings_closed([say] { say("settings closed"); });
        w.on_settings_paged([say](int p) { say("paged " + std::to_string(p)); });
        w.on_settings_row_pressed([say](QString k) { say("row " + k.toStdString()); });
        w.on_settings_menu_picked([say](int i) { say("picked " + std::to_string(i)); });
        w.on_settings_cell_chosen([say](int i) { say("cell " + std::to_string(i)); });
        w.on_settings_segment_chosen([say](int i) { say("segment " + std::to_string(i)); });
        w.on_details_closed([say] { say("details closed"); });
        w.on_details_tab_chosen([say](QString t) { say("tab " + t.toStdString()); });
        w.on_details_paged([say](int s) { say("details paged " + std::to_string(s)); });
        w.on_details_read_now([say] { say("read now"); });
        w.on_details_more([say] { say("more"); });
        w.on_stats_closed([say] { say("stats closed"); });
    }
    Calls calls() {
        Calls out;
        out.swap(calls_);
        return out;
    }

    velmar_ui::toolkit::Host& host() { return velmar_ui::toolkit::harness::host(); }
    ReaderWindow& win() { return *window_; }
    // Items by object name, searched through the visual tree (a repeater's
    // items are its parent's visual children, not its QObject children).
    std::vector<QQuickItem*> items(const char* name) {
        host().process();
        std::vector<QQuickItem*> out;
        const QString wanted = QString::fromUtf8(name);
        // Breadth first, in drawing order: the first found is the lowest.
        std::deque<QQuickItem*> todo{window_->root()};
        while (!todo.empty()) {
            QQuickItem* it = todo.front();
            todo.pop_front();
            if (it->objectName() == wanted) out.push_back(it);
            for (QQuickItem* child : it->childItems()) todo.push_back(child);
        }
        return out;
    }
    QQuickItem* item(const char* name) {
        const auto found = items(name);
        return found.empty() ? nullptr : found.front();
    }
    // How many of them are shown.
    int count(const char* name) {
        int n = 0;
        for (QQuickItem* it : items(name)) n += it->isVisible() ? 1 : 0;
        return n;
    }
    // An item's box in window coordinates (a text's boundingRect is its
    // glyphs', not its box).
    QRectF box(const char* name) {
        QQuickItem* it = item(name);
        EXPECT_NE(it, nullptr) << name;
        return it ? it->mapRectToScene(QRectF(0, 0, it->width(), it->height())) : QRectF();
    }

    void render() {
        host().process();
        auto damage = host().render();
        ASSERT_TRUE(damage) << damage.error().text();
    }
    std::uint16_t px(int x, int y) const { return frame_[static_cast<std::size_t>(y) * w_ + x]; }
    bool dark(int x, int y) const { return (px(x, y) >> 11) < 8; }  // red below a quarter
    bool white(int x, int y) const { return px(x, y) == kWhite; }
    // First and last column of row y within [x0, x1) where `is` holds.
    template <class Is>
    std::optional<std::pair<int, int>> columns(int y, int x0, int x1, Is is) const {
        std::optional<std::pair<int, int>> out;
        for (int x = x0; x < x1; ++x) {
            if (!is(x, y)) continue;
            if (!out) out = std::pair{x, x};
            out->second = x;
        }
        return out;
    }
    std::optional<std::pair<int, int>> dark_columns(int y, int x0, int x1) const {
        return columns(y, x0, x1, [this](int x, int yy) { return dark(x, yy); });
    }
    // First and last column of [x0, x1) with a dark pixel in rows [y0, y1).
    std::optional<std::pair<int, int>> dark_extent(int x0, int x1, int y0, int y1) const {
        std::optional<std::pair<int, int>> out;
        for (int y = y0; y < y1; ++y) {
            const auto c = dark_columns(y, x0, x1);
            if (!c) continue;
            if (!out) out = c;
            out->first = std::min(out->first, c->first);
            out->second = std::max(out->second, c->second);
        }
        return out;
    }
    // First and last row of [y0, y1) with a dark pixel in [x0, x1).
    std::optional<std::pair<int, int>> dark_rows(int x0, int x1, int y0, int y1) const {
        std::optional<std::pair<int, int>> out;
        for (int y = y0; y < y1; ++y) {
            if (!dark_columns(y, x0, x1)) continue;
            if (!out) out = std::pair{y, y};
            out->second = y;
        }
        return out;
    }

    void press(double x, double y) {
        host().touch(velmar_ui::toolkit::TouchPhase::Down, {x, y});
        host().process();
    }
    void release(double x, double y) {
        host().touch(velmar_ui::toolkit::TouchPhase::Up, {x, y});
        host().process();
    }
    void tap(double x, double y) {
        press(x, y);
        release(x, y);
    }

    int w_ = 0;
    int h_ = 0;
    std::vector<std::uint16_t> frame_;
    std::optional<ReaderWindow> window_;
    Calls calls_;
};

}  // namespace velmar_reader::readerui::testing
