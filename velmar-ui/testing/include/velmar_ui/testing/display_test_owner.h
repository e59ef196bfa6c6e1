// The test owner: a display owner with an in-memory panel, for running and
// looking at programs on a machine without an e-ink panel.
//
// A program attaches to it exactly as it attaches to the session on a
// device (ORVELL_DISPLAY_SOCKET names the socket); its updates copy the
// surface's rectangles onto an in-memory "glass", which a test reads as
// pixels or writes as a PNG. This is a test facility: nothing on a device
// uses it.
//
//   auto owner = velmar_ui::display::TestOwner::start(dir / "display.sock", {.name_in_environment = true});
//   ... run the program (in this process or a child) ...
//   owner->wait_for_updates(1, 5s);
//   owner->write_png(dir / "screen.png");
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/fd.h"
#include "velmar_ui/panel/display.h"
#include "velmar_ui/panel/display_sink.h"

namespace velmar_ui::display {

class Server;

// One update the in-memory panel was asked for.
struct Driven {
    Region region;
    std::uint32_t waveform = 0;
    std::uint32_t mode = 0;
    std::uint32_t marker = 0;
    friend bool operator==(const Driven&, const Driven&) = default;
};

// A PanelSink whose glass is memory. An update copies its region of the
// shared surface to the glass and is done at once (unless a test asks for
// the panel to stay busy). Safe to read from another thread than the one
// that drives it.
class MemoryPanel : public PanelSink {
public:
    // surface: the shared surface (kept alive by the caller); the glass
    // starts white, as a cleared e-ink panel is.
    MemoryPanel(const std::uint16_t* surface, std::uint32_t width, std::uint32_t height);

    orvell_platform::Result<std::uint32_t> update(Region region, std::uint32_t waveform, std::uint32_t mode) override;
    orvell_platform::Result<bool> wait_done(std::chrono::milliseconds timeout) override;
    bool is_parked() override;
    void raise() override;
    std::pair<std::uint32_t, std::uint32_t> hold_counts() override;
    bool release_if_due(std::chrono::steady_clock::time_point now) override;
    void snapshot(std::span<std::uint8_t> buffer) override;

    // What the glass shows, RGB565, width x height.
    std::vector<std::uint16_t> pixels() const;
    // The same as 8-bit grey ((29 B + 150 G + 77 R) >> 8 of the 8-bit channels).
    std::vector<std::uint8_t> grey() const;
    std::vector<Driven> updates() const;
    // How many updates were driven (updates().size() without the copy).
    std::size_t update_count() const;
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // Test knobs: park the panel; keep reporting "not done" for the next n
    // polls of wait_done; fail the next update (a TimedOut error stands for
    // a failed panel, any other kind for a refusal) or the next wait.
    void set_parked(bool parked);
    void stay_busy_for(std::uint32_t polls);
    void fail_next_update(orvell_platform::Error error);
    void fail_next_wait(orvell_platform::Error error);

    // Blocks until at least n updates were driven or the time-out passed.
    bool wait_for_updates(std::size_t n, std::chrono::milliseconds timeout) const;

    // With holding on, each update returns (and so the program hears it was
    // taken) only once seen(n) has counted it, or after a generous guard:
    // whoever shows the glass to a test (velmar-test-owner's lines and
    // picture) is then never behind what the program was told.
    void hold_until_seen(bool on);
    void seen(std::size_t n);

private:
    const std::uint16_t* surface_;
    std::uint32_t width_, height_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::uint16_t> glass_;
    std::vector<Driven> updates_;
    std::uint32_t next_marker_ = 1;
    std::uint32_t busy_polls_ = 0;
    std::uint32_t raised_ = 0, released_ = 0;
    bool parked_ = false;
    bool hold_ = false;
    std::size_t seen_ = 0;
    mutable std::condition_variable seen_changed_;
    std::optional<orvell_platform::Error> update_failure_, wait_failure_;
};

// A display owner serving an in-memory panel from a thread of its own.
class TestOwner {
public:
    struct Options {
        std::uint32_t width = 1404;
        std::uint32_t height = 1872;
        // Where Shot requests write; empty: "shot.pgm" beside the socket.
        std::filesystem::path shot_path;
        // ORVELL_DISPLAY_SOCKET is set to the socket in this process's
        // environment before the owner's thread starts, for a program in
        // this process to attach: a variable added to the environment while
        // another thread runs may move the environment under that thread.
        bool name_in_environment = false;
    };

    // Binds the socket (its folder is made when missing), fills the surface
    // white and starts serving.
    static orvell_platform::Result<std::unique_ptr<TestOwner>> start(const std::filesystem::path& socket_path);
    static orvell_platform::Result<std::unique_ptr<TestOwner>> start(const std::filesystem::path& socket_path,
                                                                     Options options);
    ~TestOwner();  // stops serving and removes the socket
    TestOwner(const TestOwner&) = delete;
    TestOwner& operator=(const TestOwner&) = delete;

    const std::filesystem::path& socket_path() const { return socket_path_; }
    MemoryPanel& panel() { return *panel_; }
    const MemoryPanel& panel() const { return *panel_; }

    std::vector<std::uint16_t> pixels() const { return panel_->pixels(); }
    std::vector<std::uint8_t> grey() const { return panel_->grey(); }
    std::vector<Driven> updates() const { return panel_->updates(); }
    std::size_t update_count() const { return panel_->update_count(); }
    bool wait_for_updates(std::size_t n, std::chrono::milliseconds timeout) const {
        return panel_->wait_for_updates(n, timeout);
    }
    // What the glass shows, as an 8-bit grey PNG written whole.
    orvell_platform::Status write_png(const std::filesystem::path& path) const;
    // The first error a service step returned (the owner keeps serving and
    // answers Fault once the panel has failed).
    std::optional<orvell_platform::Error> pump_error() const;

    // How many programs are connected, as of the last step served.
    std::size_t connections() const { return connections_.load(); }

    // Stops the serving thread (also done by the destructor).
    void stop();

private:
    TestOwner() = default;
    void serve();

    std::filesystem::path socket_path_;
    std::unique_ptr<Surface> surface_;
    std::shared_ptr<MemoryPanel> panel_;
    std::unique_ptr<Server> server_;
    orvell_platform::UniqueFd wake_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::optional<orvell_platform::Error> pump_error_;
    std::atomic<std::size_t> connections_{0};
};

// Writes 8-bit grey pixels as a PNG file (0644, through a temporary name).
orvell_platform::Status write_grey_png(const std::filesystem::path& path, std::span<const std::uint8_t> grey,
                                       std::uint32_t width, std::uint32_t height);
// RGB565 pixels as 8-bit grey, the way an 8-bit panel shows them.
std::vector<std::uint8_t> grey_of(std::span<const std::uint16_t> rgb565);

}  // namespace velmar_ui::display
