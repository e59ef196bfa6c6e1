/*
 * Runs the real session window over a plain vector of 16-bit pixels, so a test can drive it and
 * read its glass back. The constructor hands the frame to the process's one toolkit host, then
 * makes, scales and shows the window. Rendering writes into the frame, and the grey, image and PNG
 * readers see what the last render left there. Taps and item lookups go to the live window and
 * need no render first.
 */
#include "screen.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/host.h"

namespace session_test {

namespace tk = velmar_ui::toolkit;

SessionScreen::SessionScreen(int panel_width, int panel_height)
    : width_(panel_width),
      height_(panel_height),
      frame_(static_cast<std::size_t>(panel_width) * static_cast<std::size_t>(panel_height), 0xFFFF) {
    tk::Host& host = tk::harness::host();
    auto attached = host.attach_frame({frame_.data(), width_, height_, width_});
    EXPECT_TRUE(attached) << attached.error().text();
    auto made = velmar_launcher::ui::MainWindow::create();
    if (!made) {
        ADD_FAILURE() << made.error().text();
        // ADD_FAILURE only records the failure, and every later call would dereference an empty
        // window_, so the process stops here.
        std::abort();
    }
    window_.emplace(std::move(*made));
    window_->set_scale(static_cast<double>(width_) / velmar_launcher::ui::kWindowWidth);
    auto shown = window_->show();
    EXPECT_TRUE(shown) << shown.error().text();
}

SessionScreen::~SessionScreen() {
    // The window goes while the host still has its frame; frame_ itself is freed only after this
    // body, so the host never holds a dangling buffer.
    window_.reset();
    tk::Host& host = tk::harness::host();
    (void)host.set_scale(1.0);
    host.detach_frame();
    host.process();
}

double SessionScreen::scale() const { return window_->scale(); }

void SessionScreen::process() { tk::harness::host().process(); }

void SessionScreen::render() {
    tk::Host& host = tk::harness::host();
    host.process();
    auto damage = host.render();
    EXPECT_TRUE(damage) << damage.error().text();
}

int SessionScreen::grey(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
    return qGray(image().pixel(x, y));
}

int SessionScreen::grey_at_window(double x, double y) const {
    const double s = scale();
    // Truncates towards zero: at a scale of 1404 / 1264, window y 840 is 933.04 and reads panel
    // row 933.
    return grey(static_cast<int>(x * s), static_cast<int>(y * s));
}

QImage SessionScreen::image() const {
    // This constructor only wraps the buffer; the copy keeps the result unchanged by later
    // renders.
    return QImage(reinterpret_cast<const uchar*>(frame_.data()), width_, height_, width_ * 2, QImage::Format_RGB16)
        .copy();
}

bool SessionScreen::write_png(const std::filesystem::path& path) const {
    return image().convertToFormat(QImage::Format_Grayscale8).save(QString::fromStdString(path.string()), "PNG");
}

void SessionScreen::tap(double x, double y) {
    tk::Host& host = tk::harness::host();
    host.touch(tk::TouchPhase::Down, QPointF(x, y));
    host.touch(tk::TouchPhase::Up, QPointF(x, y));
    host.process();
}

namespace {

QQuickItem* find_item(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = find_item(child, name)) return found;
    }
    return nullptr;
}

}  // namespace

QQuickItem* SessionScreen::item(std::string_view name) const {
    QQuickItem* root = window_->root();
    if (!root) return nullptr;
    return find_item(root, QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

std::vector<std::string> SessionScreen::live_slots() const {
    std::vector<std::string> names;
    QQuickItem* root = window_->root();
    if (!root) return names;
    for (QQuickItem* child : root->childItems()) {
        if (!child->objectName().startsWith(QStringLiteral("slot:"))) continue;
        const auto items = child->childItems();
        if (items.isEmpty()) continue;
        // Drops the five characters of "slot:".
        names.push_back(child->objectName().mid(5).toStdString());
    }
    return names;
}

}  // namespace session_test
