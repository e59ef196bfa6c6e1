// A reader window in the test process's toolkit host at a panel size of the
// test's choosing, with what the keyboard, search, editor and menu tests
// share: every callback those screens raise recorded as a line of text,
// item boxes in window coordinates, pixels as RGB565 and taps through the
// host's touch events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QQuickItem>
#include <QRectF>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "window/appearance.h"
#include "window/reader_window.h"

namespace velmar_reader::readerui::testing {

// RGB565 of the colours these screens use.
inline constexpr std::uint16_t kWhite = 0xFFFF;
inline constexpr std::uint16_t kBlack = 0x0000;
inline constexpr std::uint16_t kScrim = 0x4A69;  // #4D4D4D

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { use_size(1264, 1680); }
    void TearDown() override {
        window_.reset();
        velmar_ui::toolkit::harness::host().detach_frame();
    }

    // A new frame of that size; the window (made on first use) takes it as
    // its view size.
    void use_size(int width, int height) {
        width_ = width;
        height_ = height;
        frame_.assign(static_cast<std::size_t>(width) * height, 0);
        ASSERT_TRUE(host().attach_frame({frame_.data(), width, height, width}));
        if (!window_) {
            auto made = ReaderWindow::create();
            ASSERT_TRUE(made) << made.error().text();
            window_.emplace(std::move(*made));
            record();
        }
        auto batch = w().batch();
        w().set_surface_width(static_cast<float>(width));
        w().set_surface_height(static_cast<float>(height));
    }

    ReaderWindow& w() { return *window_; }
    velmar_ui::toolkit::Host& host() { return velmar_ui::toolkit::harness::host(); }
    void dark(bool on) { w().appearance()->set_dark_mode(on); }

    // Items by object name, searched through the visual tree (rows that a
    // repeater made are their parent's items, not its QObject children).
    QQuickItem* item(const std::string& name) {
        const auto found = items(name);
        return found.empty() ? nullptr : found.front();
    }
    std::vector<QQuickItem*> items(const std::string& name) {
        host().process();
        std::vector<QQuickItem*> out;
        collect(window_->root(), QString::fromStdString(name), out);
        return out;
    }
    // The item's box in window coordinates (empty when it does not exist).
    QRectF box(const std::string& name) { return box(item(name)); }
    static QRectF box(QQuickItem* i) { return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF(); }

    velmar_ui::frame::Damage render() {
        host().process();
        auto damage = host().render();
        EXPECT_TRUE(damage) << damage.error().text();
        return damage ? *damage : velmar_ui::frame::Damage{};
    }
    std::uint16_t pixel(int x, int y) const { return frame_[static_cast<std::size_t>(y) * width_ + x]; }
    std::uint8_t grey(int x, int y) const { return velmar_ui::frame::grey_of(pixel(x, y)); }
    // Pixels of the box equal to `colour`.
    int count(int x, int y, int width, int height, std::uint16_t colour) const {
        int n = 0;
        for (int row = y; row < y + height; ++row) {
            for (int col = x; col < x + width; ++col) n += pixel(col, row) == colour ? 1 : 0;
        }
        return n;
    }

    // A tap through the host's touch events; returns the callbacks it raised.
    std::vector<std::string> tap(double x, double y) {
        render();
        calls_.clear();
        host().touch(velmar_ui::toolkit::TouchPhase::Down, {x, y});
        host().touch(velmar_ui::toolkit::TouchPhase::Up, {x, y});
        host().process();
        return calls_;
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint16_t> frame_;
    std::optional<ReaderWindow> window_;
    std::vector<std::string> calls_;

private:
    static void collect(QQuickItem* at, const QString& name, std::vector<QQuickItem*>& out) {
        if (!at) return;
        if (at->objectName() == name) out.push_back(at);
        for (QQuickItem* child : at->childItems()) collect(child, name, out);
    }
    void record() {
        auto& win = w();
        auto log = [this](std::string line) { calls_.push_back(std::move(line)); };
        win.on_key_tapped([log](int i) { log("key_tapped " + std::to_string(i)); });
        win.on_sheet_closed([log] { log("sheet_closed"); });
        win.on_sheet_paged([log](int p) { log("sheet_paged " + std::to_string(p)); });
        win.on_search_edit([log] { log("search_edit"); });
        win.on_result_picked([log](int i) { log("result_picked " + std::to_string(i)); });
        win.on_recent_picked([log](int i) { log("recent_picked " + std::to_string(i)); });
        win.on_history_cleared([log] { log("history_cleared"); });
        win.on_note_closed([log] { log("note_closed"); });
        win.on_more_picked([log](int i) { log("more_picked " + std::to_string(i)); });
        win.on_panel_dismissed([log] { log("panel_dismissed"); });
        win.on_annot_menu_opened([log](const QString& m) { log("annot_menu_opened '" + m.toStdString() + "'"); });
        win.on_page_tapped([log](float, float, float, float) { log("page_tapped"); });
    }
};

using Calls = std::vector<std::string>;

}  // namespace velmar_reader::readerui::testing
