// The reader's hold on the UI toolkit: the one toolkit host, its one
// software-rendered window the size of the panel, and the RGB565 frame the
// window renders into and every panel update is taken from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_reader::app {

class ReaderPlatform {
public:
    // Creates the host with a window of width x height logical pixels (one
    // logical pixel is one panel pixel) drawing into a white frame. The
    // toolkit takes one platform per process: a second one is refused.
    static orvell_platform::Result<std::unique_ptr<ReaderPlatform>> create(std::uint32_t width, std::uint32_t height);

    ReaderPlatform(const ReaderPlatform&) = delete;
    ReaderPlatform& operator=(const ReaderPlatform&) = delete;
    ~ReaderPlatform();

    velmar_ui::toolkit::Host& host() { return *host_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    // The frame the window renders into; it always holds the last frame.
    const std::vector<std::uint16_t>& frame() const { return frame_; }
    std::vector<std::uint16_t>& frame() { return frame_; }

    // Gives the window and the frame a new logical size: a white frame of
    // width x height that the window renders into from now on (a panel
    // turn). On failure the old size stays.
    orvell_platform::Status resize(std::uint32_t width, std::uint32_t height);

private:
    ReaderPlatform(std::uint32_t width, std::uint32_t height);
    std::uint32_t width_, height_;
    // The frame outlives the host that draws into it.
    std::vector<std::uint16_t> frame_;
    std::unique_ptr<velmar_ui::toolkit::Host> host_;
};

// The framebuffer device: VELMAR_FB, else "/dev/fb0".
std::string framebuffer_device(const char* env_value);

}  // namespace velmar_reader::app
