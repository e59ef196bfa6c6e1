// The reMarkable 2 panel back end over the software timing controller.
//
// When the session drives the reMarkable 2 panel itself, SwtconPanel checks
// that the board really is a reMarkable 2 with the software-TCON framebuffer
// and that nobody else holds /dev/fb0, makes sure real-time scheduling is
// available, holds the CPU governor, opens the timing controller on the
// session's shared RGB565 surface, and then serves the display owner: updates
// with the owner's waveform and mode words, waits, the clock hold and
// snapshots, plus the flush, quiesce and resume of the session's own frames
// and sleep path. Every call comes from the display owner's thread.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "orvell_platform/profile.h"
#include "orvell_platform_linux/governor.h"
#include "swtcon/swtcon.h"

namespace orvell_platform_linux::swtcon {

// What the board check finds; the session's dry run prints it.
struct BoardProbe {
    orvell_platform::Result<const orvell_platform::DeviceProfile*> profile;
    orvell_platform::Result<std::string> framebuffer_name;
    // virtual_size, bits_per_pixel and stride, or the first error reading them.
    orvell_platform::Result<std::array<std::string, 3>> geometry;
    std::filesystem::path node;
    bool node_exists = false;
    std::vector<std::string> holders;
    orvell_platform::Result<std::filesystem::path> waveform;
    orvell_platform::Result<std::filesystem::path> hwmon;

    // The first finding that stops the panel from opening, in the order
    // profile, framebuffer name, geometry files, node, holders, waveform
    // file, hwmon folder.
    orvell_platform::Status verdict() const;
};

BoardProbe probe_board(const std::filesystem::path& root, const std::optional<std::filesystem::path>& node_override,
                       const std::optional<std::filesystem::path>& waveform_override);
// The same on a given profile (nullptr for none).
BoardProbe probe_board_on(const orvell_platform::DeviceProfile* profile, const std::filesystem::path& root,
                          const std::optional<std::filesystem::path>& node_override,
                          const std::optional<std::filesystem::path>& waveform_override);
// "pid {n} ({comm})" of every other process with a descriptor on the node
// (or on /dev/fb0), sorted.
std::vector<std::string> find_holders(const std::filesystem::path& root, const std::filesystem::path& node);
// Marks every descriptor of this process on the node close-on-exec, so a
// child never inherits the panel.
void close_on_exec_for(const std::filesystem::path& node);

// The configuration the controller is opened with, under the root's hwmon.
::swtcon::SwtconConfig controller_config(const std::filesystem::path& root);

// The mode a display-protocol waveform word drives with: 1 Du, 2 or 9
// Gc16, 10 or 257 Gl16; others are refused (kind unsupported).
orvell_platform::Result<::swtcon::Mode> mode_for_waveform(std::uint32_t waveform);

struct PanelRect {
    std::uint32_t top = 0;
    std::uint32_t left = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What open reaches the board through; the system's by default, a test's
// stand-ins otherwise.
struct PanelSeams {
    const orvell_platform::DeviceProfile* profile = nullptr;
    // Asks SCHED_FIFO priority 1 for the calling thread: 0 when granted (the
    // thread is then put back), else the errno value.
    std::function<int()> realtime_probe;
    std::function<orvell_platform::Result<::swtcon::Swtcon>(
        const std::filesystem::path& node, const std::filesystem::path& waveform, ::swtcon::SwtconConfig config)>
        open_controller;
    HoldOver hold_over;
    // How long flush and quiesce wait for the panel to settle.
    std::chrono::milliseconds settle_timeout{30000};

    static PanelSeams system();
};

class SwtconPanel {
public:
    // root is "/" on the device; the overrides replace /dev/fb0 and the
    // waveform file found under /var/lib/uboot.
    static orvell_platform::Result<std::unique_ptr<SwtconPanel>> open(
        const std::filesystem::path& root, const std::optional<std::filesystem::path>& node_override,
        const std::optional<std::filesystem::path>& waveform_override, std::uint8_t* surface, std::size_t length);
    static orvell_platform::Result<std::unique_ptr<SwtconPanel>> open_with(
        const PanelSeams& seams, const std::filesystem::path& root,
        const std::optional<std::filesystem::path>& node_override,
        const std::optional<std::filesystem::path>& waveform_override, std::uint8_t* surface, std::size_t length);

    // Shuts the controller down, then gives the governor back.
    ~SwtconPanel();
    SwtconPanel(const SwtconPanel&) = delete;
    SwtconPanel& operator=(const SwtconPanel&) = delete;

    // The display owner's back-end operations.
    orvell_platform::Result<std::uint32_t> update(PanelRect rect, std::uint32_t waveform, std::uint32_t mode);
    orvell_platform::Result<bool> wait_done(std::chrono::milliseconds timeout);
    bool is_parked();
    void raise();
    std::pair<std::uint32_t, std::uint32_t> hold_counts() const;
    bool release_if_due(std::chrono::steady_clock::time_point now);
    void snapshot(std::span<std::uint8_t> buffer);

    // The session's own frames and its sleep path.
    orvell_platform::Status flush();
    orvell_platform::Status quiesce();
    orvell_platform::Status resume(bool run_init);

    const Governor& governor() const { return governor_; }
    ::swtcon::Swtcon& controller() { return *controller_; }

private:
    SwtconPanel(std::uint8_t* surface, std::size_t length, Governor governor, ::swtcon::Swtcon controller,
                std::chrono::milliseconds settle_timeout)
        : surface_(surface),
          length_(length),
          governor_(std::move(governor)),
          controller_(std::move(controller)),
          settle_timeout_(settle_timeout) {}

    // Single-threaded exclusive use of the controller: entering an operation
    // while another holds it is a programming error.
    class Use;

    std::uint8_t* surface_;
    std::size_t length_;
    Governor governor_;
    std::optional<::swtcon::Swtcon> controller_;
    std::chrono::milliseconds settle_timeout_;
    bool in_use_ = false;
    std::uint32_t marker_ = 0;
    std::uint32_t neutral_logged_ = 0;
    bool first_pass_pending_ = true;
    // Updates the last quiesce had to drop without drawing them.
    std::uint32_t undrawn_ = 0;
};

}  // namespace orvell_platform_linux::swtcon
