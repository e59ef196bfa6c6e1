// The bridge's one-image scene and its command loop.
//
// The scene is a single Image item showing "image://surface/{serial}"; each
// frame advances the serial, so the image provider serves one fresh deep copy
// of the whole surface, and the view renders it through the vendor's scene
// graph. A frame is done when the view swapped it and the vendor's queue
// drained. Everything runs on the Qt event loop's thread: descriptor 0 and
// the signal descriptor are watched by socket notifiers.
#pragma once

#include <QElapsedTimer>
#include <QQuickImageProvider>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol.h"
#include "vendor.h"
#include "wake_lock.h"

class QObject;
class QQuickItem;
class QQuickView;
class QSocketNotifier;

namespace panel_bridge {

// The inline scene and the URL it is loaded under.
extern const char* const kSceneQml;
extern const char* const kSceneUrl;

// The image provider registered as "surface": answers 1404 x 1872 and a deep
// copy of the whole surface in Qt's RGB16, counting every copy it served.
class SurfaceProvider : public QQuickImageProvider {
public:
    explicit SurfaceProvider(const std::uint8_t* pixels);
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;
    std::uint64_t served() const noexcept { return served_.load(); }

private:
    const std::uint8_t* pixels_;
    std::atomic<std::uint64_t> served_{0};
};

// The vendor objects the loop drives.
struct Vendor {
    QObject* framebuffer = nullptr;
    EntryPoints entry;
    int saved_mode = 0;
};

class Bridge {
public:
    Bridge(QQuickView& view, QQuickItem& root, SurfaceProvider& provider, Vendor vendor, int control_fd, int signal_fd);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Sends "READY 4" and runs the event loop: the exit status.
    int run();

private:
    void readable();
    void signalled();
    void swapped();
    void handle(const Command& c);
    bool send(const std::string& line);
    void end(int status);

    QQuickView& view_;
    QQuickItem& root_;
    SurfaceProvider& provider_;
    Vendor vendor_;
    int control_fd_;
    int signal_fd_;
    std::unique_ptr<QSocketNotifier> control_;
    std::unique_ptr<QSocketNotifier> signals_;
    QObject* swap_watch_ = nullptr;
    LineBuffer lines_;
    BridgeWakeLock wake_lock_;
    QElapsedTimer timer_;
    std::uint32_t pending_ = 0;
    bool frame_pending_ = false;
    bool full_ = false;
    std::int32_t serial_ = 0;
    bool ended_ = false;
};

}  // namespace panel_bridge
