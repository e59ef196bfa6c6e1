/*
 * Turns command lines from the session into frames on the panel, one at a time. Received bytes go
 * through the line buffer to handle, which makes the scene load a new copy of the surface, answers
 * OK and asks the view to render. The view's swap then reaches swapped, which calls the vendor's
 * sync, answers DONE and lets the next command in. The pending flag ties these two halves
 * together, and once the loop runs, errors and stops go through end, where the first status wins.
 */
#include "bridge.h"

#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>

#include "say.h"
#include "surface.h"

namespace panel_bridge {

const char* const kSceneUrl = "file:///orvell-panel-bridge.qml";
const char* const kSceneQml = R"(import QtQuick
Image {
    width: 1404
    height: 1872
    property int serial: 0
    source: "image://surface/" + serial
    cache: false
    asynchronous: false
    smooth: false
}
)";

SurfaceProvider::SurfaceProvider(const std::uint8_t* pixels)
    : QQuickImageProvider(QQuickImageProvider::Image), pixels_(pixels) {}

QImage SurfaceProvider::requestImage(const QString&, QSize* size, const QSize&) {
    if (size) *size = QSize(kWidth, kHeight);
    // The session keeps drawing into the surface: the scene gets a copy
    // taken now, never a view of memory that changes under the renderer.
    QImage copy = QImage(pixels_, kWidth, kHeight, kStride, QImage::Format_RGB16).copy();
    // A null copy is not counted, so handle finds the count unchanged and ends with status 5.
    if (!copy.isNull()) served_.fetch_add(1);
    return copy;
}

Bridge::Bridge(QQuickView& view, QQuickItem& root, SurfaceProvider& provider, Vendor vendor, int control_fd,
               int signal_fd)
    : view_(view),
      root_(root),
      provider_(provider),
      vendor_(vendor),
      control_fd_(control_fd),
      signal_fd_(signal_fd),
      control_(std::make_unique<QSocketNotifier>(control_fd, QSocketNotifier::Read)),
      signals_(std::make_unique<QSocketNotifier>(signal_fd, QSocketNotifier::Read)) {
    QObject::connect(control_.get(), &QSocketNotifier::activated, [this] { readable(); });
    QObject::connect(signals_.get(), &QSocketNotifier::activated, [this] { signalled(); });
    // The swap handler captures this, so its connection hangs on an object the destructor deletes.
    // The view owns that object too, so the view must outlive the bridge.
    swap_watch_ = new QObject(&view_);
    QObject::connect(
        &view_, &QQuickWindow::frameSwapped, swap_watch_, [this] { swapped(); }, Qt::DirectConnection);
}

Bridge::~Bridge() { delete swap_watch_; }

int Bridge::run() {
    if (!send(std::string(kReady) + "\n")) return 4;
    return QCoreApplication::exec();
}

void Bridge::end(int status) {
    if (ended_) return;
    ended_ = true;
    control_->setEnabled(false);
    signals_->setEnabled(false);
    QCoreApplication::exit(status);
}

// Every answer goes out whole or the session is gone: a short send is
// repeated, and a peer that closed is an error, never a SIGPIPE.
bool Bridge::send(const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::send(control_fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void Bridge::signalled() {
    signalfd_siginfo info{};
    // Reads until the descriptor is empty; it has to be non-blocking, or the last read would hang
    // the loop.
    while (::read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    end(0);
}

void Bridge::readable() {
    if (ended_ || frame_pending_) return;
    char buf[kMaxLineBytes];
    const ssize_t n = ::recv(control_fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return end(0);
    if (n < 0) {
        // A wake-up with nothing to read is no failure; the notifier fires again when bytes come.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
        return end(4);
    }
    const auto step = lines_.push(std::string_view(buf, static_cast<std::size_t>(n)));
    if (step.step == LineBuffer::Step::Fault) return end(4);
    if (step.step == LineBuffer::Step::Line) handle(step.command);
}

void Bridge::handle(const Command& c) {
    if (c.word == Word::Quit) return end(0);
    if (c.word == Word::Sync) {
        vendor_.entry.sync(vendor_.framebuffer);
        if (!send(answer("OK", c.marker))) end(4);
        return;
    }
    wake_lock_.take();
    pending_ = c.marker;
    frame_pending_ = true;
    // The next command is read once this frame is done.
    control_->setEnabled(false);
    // Only FULL differs from here on: UPDATE and FAST take the same path.
    full_ = c.word == Word::Full;
    // The vendor's own code may have moved the mode since the last frame.
    *vendor_.entry.ui_screen_mode = vendor_.saved_mode;
    timer_.start();
    if (full_ && !QMetaObject::invokeMethod(vendor_.framebuffer, "scheduleGhostRemoval", Qt::DirectConnection))
        return end(6);
    // The serial must differ from the last one, or the image's source stays the same and nothing
    // is loaded. After INT32_MAX it goes back to 0, which avoids signed overflow.
    serial_ = serial_ == INT32_MAX ? 0 : serial_ + 1;
    const std::uint64_t before = provider_.served();
    root_.setProperty("serial", serial_);
    // The image loads synchronously and uncached, so setting the serial has already called the
    // provider by now: exactly one more copy must have been served.
    if (provider_.served() != before + 1) return end(5);
    // OK goes out once the copy is taken, DONE only after the swap: "FULL 7" gets "OK 7", then
    // "DONE 7".
    if (!send(answer("OK", c.marker))) return end(4);
    if (!view_.isVisible()) view_.showFullScreen();
    view_.update();
}

void Bridge::swapped() {
    // Swaps that belong to no command, such as a repaint of the window, are not answered.
    if (ended_ || !frame_pending_) return;
    vendor_.entry.sync(vendor_.framebuffer);
    say("marker " + std::to_string(pending_) + (full_ ? " full" : " partial") + " queue drained in " +
        std::to_string(timer_.elapsed()) + " ms");
    if (!send(answer("DONE", pending_))) return end(4);
    frame_pending_ = false;
    wake_lock_.release();
    control_->setEnabled(true);
}

}  // namespace panel_bridge
