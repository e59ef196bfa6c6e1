// The panel the chooser asks its question on: the vendor bridge by default
// (panel-bridge started through the session's own bridge client, on a
// sealed surface made here), or the system's own software timing
// controller when ORVELL_RM2_DISPLAY says "swtcon". Both give the same four
// operations: the surface, an update of a rectangle, a completion test, and
// a finish that leaves the panel as the next system expects to find it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "orvell_platform/error.h"
#include "orvell_panels/paper_pure.h"
#include "orvell_panels/swtcon.h"

namespace boot_chooser::chooser_panel {

// What the panel is opened on. The defaults are the device's; the tests
// give their own timing controller stand-ins and a shorter bridge patience.
struct Options {
    // ORVELL_RM2_DISPLAY as read: none when unset.
    std::optional<std::string> display;
    // The tree the timing controller finds its board in, and how it reaches
    // the board (the system's calls when none).
    std::filesystem::path root = "/";
    std::optional<orvell_platform_linux::swtcon::PanelSeams> seams;
    orvell_platform_linux::paper_pure::Limits bridge_limits{};

    static Options from_environment();
};

class Panel {
public:
    static orvell_platform::Result<Panel> open_with(const Options& options);

    Panel(Panel&&) noexcept;
    Panel& operator=(Panel&&) noexcept;
    ~Panel();

    std::uint8_t* surface() const noexcept;
    std::size_t surface_bytes() const noexcept;
    // A full or partial update of a rectangle with a waveform; its marker.
    orvell_platform::Result<std::uint32_t> update(std::uint32_t left, std::uint32_t top, std::uint32_t width,
                                                  std::uint32_t height, std::uint32_t waveform, bool full);
    // Whether the last update is on the glass; the timing controller waits
    // up to the time-out, the bridge only reads what it already said.
    orvell_platform::Result<bool> done(std::chrono::milliseconds timeout);
    // The timing controller quiesces (panel parked, rails off, governor
    // given back); the bridge syncs its last frame, is told to quit and is
    // waited for.
    orvell_platform::Status finish();
    bool is_vendor() const noexcept;

private:
    struct Backend;
    explicit Panel(std::unique_ptr<Backend> b);
    std::unique_ptr<Backend> b_;
};

// The panel of this device, as the environment asks for it.
orvell_platform::Result<Panel> open();

}  // namespace boot_chooser::chooser_panel
