/*
 * Drives a real app window in the test's process, drawing into memory in place of a framebuffer
 * device. One platform serves all tests of the process; Glass borrows it, feeds it pointer and key
 * events, and reads the result from its RGB565 frame or from the tree of Qt Quick items. Input
 * methods end with the host's process(), so a test can look at the outcome straight after.
 * attach() must have succeeded before any other Glass method is used.
 */
#include "velmar_ui/testing/app_window_harness.h"

#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <utility>

#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>

#include <gtest/gtest.h>

#include "orvell_testing/process.h"
#include "velmar_ui/toolkit/fonts.h"

namespace velmar_ui::toolkit::harness {

namespace fb = velmar_ui::fb;

namespace {

std::unique_ptr<AppPlatform> platform;

// Let go before the process's own teardown, while the toolkit is whole.
struct PlatformEnvironment : ::testing::Environment {
    void TearDown() override { platform.reset(); }
};
// GoogleTest takes ownership of the environment and deletes it; the pointer only gives the
// registration a place to run before main.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

}  // namespace

// The first successful call decides the log tag; later ones get the same platform whatever they
// pass. After a failure the next call tries again.
AppPlatform* app_platform(std::string_view log_tag) {
    if (!platform) {
        ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
        auto made =
            AppPlatform::open_with({.log_tag = std::string(log_tag)}, "/dev/fb0", [](const std::filesystem::path&) {
                return Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1264, 1680, 16, 1264 * 2}));
            });
        EXPECT_TRUE(made) << made.error().text();
        if (made) platform = std::move(*made);
    }
    return platform.get();
}

bool Glass::attach(std::string_view log_tag) {
    platform = app_platform(log_tag);
    return platform != nullptr;
}

// The green field, six bits from bit 5, stretched to 0 to 255: 31 gives 125 and 32 gives 129, so
// the ink test below 128 splits the range in half. The point is not checked and must lie inside
// the frame.
int Glass::grey(int x, int y) const {
    const std::uint16_t v =
        platform->frame()[static_cast<std::size_t>(y) * static_cast<std::size_t>(platform->width()) +
                          static_cast<std::size_t>(x)];
    return ((v >> 5) & 0x3f) * 255 / 63;
}

// x1 and y1 are outside the box, so boxes that share an edge count no pixel twice.
int Glass::ink(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += grey(x, y) < 128;
    return n;
}

// Gives the first x past the run: x itself when that pixel is already of the other kind, the
// frame's width when the run reaches the edge.
int Glass::run_end(int x, int y, bool ink) const {
    while (x < platform->width() && (grey(x, y) < 128) == ink) ++x;
    return x;
}

// Finds hidden items too, unlike items(). Of several with one name it gives whichever the search
// meets first, and the last child is searched first.
QQuickItem* Glass::item(const char* name) const {
    std::vector<QQuickItem*> todo{platform->host().window()->contentItem()};
    while (!todo.empty()) {
        QQuickItem* at = todo.back();
        todo.pop_back();
        if (!at) continue;
        if (at->objectName() == QString::fromUtf8(name)) return at;
        for (QQuickItem* child : at->childItems()) todo.push_back(child);
    }
    return nullptr;
}

std::vector<QQuickItem*> Glass::items(const char* name) const {
    std::vector<QQuickItem*> found, todo{platform->host().window()->contentItem()};
    while (!todo.empty()) {
        QQuickItem* at = todo.back();
        todo.pop_back();
        // A hidden item is dropped with everything below it.
        if (!at || !at->isVisible()) continue;
        if (at->objectName() == QString::fromUtf8(name)) found.push_back(at);
        for (QQuickItem* child : at->childItems()) todo.push_back(child);
    }
    // Reading order, by top edge and then by left: an item at x 300, y 10 comes before one at x
    // 20, y 40. Scene coordinates make items of different parents comparable.
    const auto place = [](QQuickItem* i) {
        const QPointF p = i->mapToScene({0, 0});
        return std::pair{p.y(), p.x()};
    };
    std::sort(found.begin(), found.end(), [&](QQuickItem* a, QQuickItem* b) { return place(a) < place(b); });
    return found;
}

void Glass::press(double x, double y) {
    platform->host().pointer_move({x, y});
    platform->host().pointer_press({x, y});
    platform->host().process();
}

void Glass::move(double x, double y) {
    platform->host().pointer_move({x, y});
    platform->host().process();
}

void Glass::lift(double x, double y) {
    platform->host().pointer_release({x, y});
    // A lifted finger hovers nowhere, so the pointer leaves the window too.
    platform->host().pointer_exit();
    platform->host().process();
}

void Glass::tap(double x, double y) {
    press(x, y);
    lift(x, y);
}

void Glass::drag(QPointF from, const std::vector<QPointF>& through) {
    platform->host().pointer_move(from);
    platform->host().pointer_press(from);
    // The whole path is handed over before the single process() at the end; press(), move() and
    // lift() let the host work after each step instead.
    for (const QPointF& p : through) platform->host().pointer_move(p);
    platform->host().pointer_release(through.empty() ? from : through.back());
    platform->host().pointer_exit();
    platform->host().process();
}

void Glass::key(int key, const QString& text) {
    platform->host().key(key, true, Qt::NoModifier, text);
    platform->host().key(key, false, Qt::NoModifier, text);
    platform->host().process();
}

// The width HarfBuzz gives the text, as a measure independent of the window's own layout; -1 when
// the font or hb-shape fails.
double harfbuzz_width(const std::string& face, const std::string& text, double px) {
    const std::string file = fonts::default_dir() + "/" + face;
    const QRawFont raw(QString::fromStdString(file), px);
    EXPECT_TRUE(raw.isValid()) << file;
    // The UTF-8 locale lets hb-shape read text beyond ASCII from its command line.
    const auto out = orvell_testing::run("export LC_ALL=C.UTF-8; hb-shape --no-glyph-names --no-clusters " +
                                         orvell_testing::sh(file) + " " + orvell_testing::sh(text));
    EXPECT_TRUE(out);
    if (!out || !raw.isValid()) return -1;
    long units = 0;
    // Each glyph prints its advance after a "+", in font units. [36+1229|68+1100] adds up to 2329,
    // which at 20 px and 2048 units per em is about 22.7 px.
    static const std::regex advance(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(out->begin(), out->end(), advance); it != std::sregex_iterator(); ++it)
        units += std::stol((*it)[1]);
    return units * px / raw.unitsPerEm();
}

}  // namespace velmar_ui::toolkit::harness
