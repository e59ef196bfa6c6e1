/*
 * Owns the pixel frame the toolkit host draws into and tracks the rows where the panel is newer
 * than that frame. A turn that writes straight to the panel reports its rows through band_in_panel
 * or band_in_turned_panel, and catch_up copies them back before the frame is drawn into again. Two
 * ink records, one per kind of panel, tell the next turn what the band shows. Taking a record also
 * unconfirms it, so band_sent or turned_sent must follow with the update's marker, or the next
 * request gets an empty record.
 */
#include "reading/platform.h"

#include <algorithm>

namespace velmar_reader::app {

ReaderPlatform::ReaderPlatform(std::uint32_t width, std::uint32_t height)
    : width_(width), height_(height), frame_(static_cast<std::size_t>(width) * height, 0xFFFF) {}

ReaderPlatform::~ReaderPlatform() {
    // The host is null when create failed before making one.
    if (host_) host_->detach_frame();
}

orvell_platform::Result<std::unique_ptr<ReaderPlatform>> ReaderPlatform::create(std::uint32_t width,
                                                                                std::uint32_t height) {
    std::unique_ptr<ReaderPlatform> p(new ReaderPlatform(width, height));
    velmar_ui::toolkit::HostOptions options;
    options.width = static_cast<int>(width);
    options.height = static_cast<int>(height);
    options.log_tag = "velmar-reader";
    auto host = velmar_ui::toolkit::Host::create(options);
    if (!host) return std::unexpected(host.error());
    p->host_ = std::move(*host);
    // The host gets a raw pointer into frame_, so that vector must not reallocate while attached.
    // The last value is the row stride in pixels, equal to the width because rows have no padding.
    if (auto attached = p->host_->attach_frame(
            {p->frame_.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width)});
        !attached) {
        return std::unexpected(attached.error());
    }
    return p;
}

void ReaderPlatform::band_in_panel(const std::uint16_t* panel, std::uint32_t top, std::uint32_t bottom) {
    const std::uint32_t rows = width_ == 0 ? 0 : static_cast<std::uint32_t>(frame_.size() / width_);
    // Clamping to the frame's rows keeps catch_up's copy within the buffer: with 800 rows, a band
    // of 700 to 900 becomes 700 to 800.
    bottom = std::min(bottom, rows);
    if (!panel || bottom <= top) return;
    band_ = {panel, top, bottom, std::nullopt, nullptr, 0};
}

void ReaderPlatform::band_in_turned_panel(const velmar_ui::fb::Layout& layout, const std::uint8_t* map,
                                          std::size_t map_len, std::uint32_t top, std::uint32_t bottom) {
    const std::uint32_t rows = width_ == 0 ? 0 : static_cast<std::uint32_t>(frame_.size() / width_);
    bottom = std::min(bottom, rows);
    if (!map || bottom <= top) return;
    band_ = {nullptr, top, bottom, layout, map, map_len};
}

velmar_ui::fuse::Ink& ReaderPlatform::panel_ink(const std::uint16_t* panel, std::uint32_t top, std::uint32_t bottom,
                                                std::uint32_t update) {
    // An empty ink_update_ never equals a marker, so an unconfirmed record is cleared here too.
    if (!behind() || band_.panel != panel || band_.top != top || band_.bottom != bottom || ink_update_ != update)
        ink_.clear();
    ink_update_.reset();
    return ink_;
}

void ReaderPlatform::band_sent(std::optional<std::uint32_t> update) {
    ink_update_ = update;
    if (!update) ink_.clear();
}

velmar_ui::fb::Blocks& ReaderPlatform::turned_ink(const void* panel, std::uint32_t top, std::uint32_t bottom,
                                                  std::uint32_t update) {
    if (turned_.panel != panel || turned_.top != top || turned_.bottom != bottom || turned_.update != update)
        turned_.ink.clear();
    // The ink is moved through the temporary, so it survives the reset of the marker.
    turned_ = {panel, top, bottom, std::nullopt, std::move(turned_.ink)};
    return turned_.ink;
}

void ReaderPlatform::turned_sent(std::optional<std::uint32_t> update) {
    turned_.update = update;
    if (!update) turned_.ink.clear();
}

void ReaderPlatform::panel_closed() {
    // Must run while the panel is still mapped, since the band is read from its memory.
    catch_up();
    turned_ = {};
}

void ReaderPlatform::catch_up() {
    // Whatever draws next may draw into the band.
    ink_.clear();
    ink_update_.reset();
    if (!behind()) return;
    if (band_.turned) {
        // It went there through the same checks, so it comes back.
        (void)velmar_ui::fb::read_turned(*band_.turned, band_.map, band_.map_len, frame_.data(), frame_.size(), width_,
                                         {0, band_.top, width_, band_.bottom - band_.top});
        band_ = {};
        return;
    }
    // Rows become pixel offsets: with a width of 100, rows 2 to 5 are pixels 200 up to 500, at the
    // same offsets in panel and frame.
    const std::size_t from = std::size_t{band_.top} * width_, to = std::size_t{band_.bottom} * width_;
    std::copy(band_.panel + from, band_.panel + to, frame_.begin() + static_cast<std::ptrdiff_t>(from));
    band_ = {};
}

orvell_platform::Status ReaderPlatform::resize(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint16_t> fresh(static_cast<std::size_t>(width) * height, 0xFFFF);
    if (auto attached = host_->attach_frame(
            {fresh.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width)});
        !attached) {
        // The host keeps the frame it had when it refuses another.
        return attached;
    }
    // The new frame is repainted whole: nothing is owed to it.
    band_ = {};
    turned_ = {};
    ink_.clear();
    ink_update_.reset();
    // Moving the vector keeps its buffer's address, so the pointer attached above stays valid; the
    // old buffer is let go only now that the host has left it.
    frame_ = std::move(fresh);
    width_ = width;
    height_ = height;
    return {};
}

std::string framebuffer_device(const char* env_value) {
    // An empty value counts as unset.
    return env_value && *env_value ? std::string(env_value) : std::string("/dev/fb0");
}

}  // namespace velmar_reader::app
