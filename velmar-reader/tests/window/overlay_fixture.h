// A reader window in the test process's toolkit host for the overlays,
// cards and sheets over the page: any window size, every callback these
// screens raise recorded as a line of text in the order raised, and helpers
// to touch, measure and sample the rendered frame.
#pragma once

#include <cmath>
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

// A position as the log shows it: whole numbers without a point, others
// with one decimal.
inline std::string num(double v) {
    if (std::fabs(v - std::round(v)) < 1e-4) return std::to_string(static_cast<long long>(std::llround(v)));
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

class OverlayTest : public ::testing::Test {
protected:
    static constexpr std::uint16_t kWhite = 0xFFFF;
    static constexpr std::uint16_t kBlack = 0x0000;

    void SetUp() override { open(1264, 1680); }
    void TearDown() override {
        set_dark(false);
        window_.reset();
        host().detach_frame();
    }

    // A new window of width x height, its size published as the view does.
    void open(int width, int height) {
        window_.reset();
        host().detach_frame();
        width_ = width;
        height_ = height;
        frame_.assign(static_cast<std::size_t>(width) * height, 0);
        ASSERT_TRUE(host().attach_frame({frame_.data(), width, height, width}));
        auto made = ReaderWindow::create();
        ASSERT_TRUE(made) << made.error().text();
        window_.emplace(std::move(*made));
        w().set_surface_width(static_cast<float>(width));
        w().set_surface_height(static_cast<float>(height));
        // The sheets' paging bar shows only while a sheet of two or more
        // pages is open; the view hides it otherwise.
        w().set_show_scroll_bar(false);
        record();
    }

    ReaderWindow& w() { return *window_; }
    velmar_ui::toolkit::Host& host() { return velmar_ui::toolkit::harness::host(); }

    void set_dark(bool dark) {
        if (window_) w().appearance()->set_dark_mode(dark);
    }

    // Items by object name, found through the visual tree: a repeater's
    // items are its parent's items, not its QObject children.
    std::vector<QQuickItem*> items(const std::string& name) {
        host().process();
        std::vector<QQuickItem*> out;
        collect(window_->root(), QString::fromStdString(name), out);
        return out;
    }
    QQuickItem* item(const std::string& name) {
        auto found = items(name);
        return found.empty() ? nullptr : found.front();
    }
    static void collect(QQuickItem* at, const QString& name, std::vector<QQuickItem*>& out) {
        if (at->objectName() == name) out.push_back(at);
        for (QQuickItem* child : at->childItems()) collect(child, name, out);
    }
    // An item's box in window coordinates (empty when there is none).
    QRectF box(const std::string& name) {
        QQuickItem* i = item(name);
        return i ? i->mapRectToScene(QRectF(0, 0, i->width(), i->height())) : QRectF();
    }
    static QRectF box(QQuickItem* i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); }

    void render() {
        host().process();
        auto damage = host().render();
        EXPECT_TRUE(damage) << damage.error().text();
    }
    std::uint16_t pixel(int x, int y) const { return frame_[static_cast<std::size_t>(y) * width_ + x]; }
    // Pixels of the box (window coordinates, clipped to the frame) that are
    // not `colour`.
    int count_not(int x0, int y0, int x1, int y1, std::uint16_t colour) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, height_); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, width_); ++x) n += pixel(x, y) != colour ? 1 : 0;
        }
        return n;
    }

    void press(double x, double y) { host().touch(velmar_ui::toolkit::TouchPhase::Down, {x, y}); }
    void move(double x, double y) { host().touch(velmar_ui::toolkit::TouchPhase::Move, {x, y}); }
    void release(double x, double y) { host().touch(velmar_ui::toolkit::TouchPhase::Up, {x, y}); }
    void tap(double x, double y) {
        press(x, y);
        release(x, y);
    }
    // The calls raised since the last take, in order.
    std::vector<std::string> take() {
        host().process();
        auto out = std::move(calls_);
        calls_.clear();
        return out;
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint16_t> frame_;
    std::optional<ReaderWindow> window_;
    std::vector<std::string> calls_;

private:
    void log(std::string line) { calls_.push_back(std::move(line)); }
    void record() {
        using std::string;
        w().on_page_tapped([this](float x, float y, float, float) { log("page " + num(x) + " " + num(y)); });
        w().on_handle_dragged([this](bool first, float x, float y) {
            log(string("handle_dragged ") + (first ? "true " : "false ") + num(x) + " " + num(y));
        });
        w().on_popup_picked([this](int i) { log("popup_picked " + std::to_string(i)); });
        w().on_popup_dismissed([this] { log("popup_dismissed"); });
        w().on_note_card_dismissed([this] { log("note_card_dismissed"); });
        w().on_note_card_acted([this] { log("note_card_acted"); });
        w().on_note_card_tapped([this](float a, float b, float c, float d) {
            log("note_card_tapped " + num(a) + " " + num(b) + " " + num(c) + " " + num(d));
        });
        w().on_card_stepped([this](int step) { log("card_stepped " + std::to_string(step)); });
        w().on_card_released([this] { log("card_released"); });
        w().on_ask_answered([this](bool yes) { log(string("ask_answered ") + (yes ? "true" : "false")); });
        w().on_sheet_closed([this] { log("sheet_closed"); });
        w().on_tab_chosen([this](QString tab) { log("tab_chosen " + tab.toStdString()); });
        w().on_toc_picked([this](int i) { log("toc_picked " + std::to_string(i)); });
        w().on_annot_picked([this](int i) { log("annot_picked " + std::to_string(i)); });
        w().on_annot_menu_opened([this](QString m) { log("annot_menu_opened " + m.toStdString()); });
        w().on_annot_menu_picked([this](int i) { log("annot_menu_picked " + std::to_string(i)); });
        w().on_wiki_closed([this] { log("wiki_closed"); });
        w().on_wiki_more([this] { log("wiki_more"); });
        w().on_wiki_stepped([this](int step) { log("wiki_stepped " + std::to_string(step)); });
        w().on_dict_paged([this](int page) { log("dict_paged " + std::to_string(page)); });
        w().on_dict_closed([this] { log("dict_closed"); });
    }
};

using Calls = std::vector<std::string>;

}  // namespace velmar_reader::readerui::testing
