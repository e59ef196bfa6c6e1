// The reader's hold on the UI toolkit: the one toolkit host, its one
// software-rendered window the size of the panel, and the RGB565 frame the
// window renders into and every panel update is taken from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvell_platform/error.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/services/fuse.h"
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
    // The frame the window renders into; it always holds the last frame
    // (a band a plain turn wrote only into the panel is copied back first).
    const std::vector<std::uint16_t>& frame() const { return frame_; }
    std::vector<std::uint16_t>& frame() {
        catch_up();
        return frame_;
    }
    // The frame as it is, band or not: for the turn that writes the band.
    std::vector<std::uint16_t>& frame_as_is() { return frame_; }

    // A plain turn wrote the frame's rows [top, bottom) only into the
    // panel's own pixels (`panel`, laid out as the frame), so the frame is
    // behind there until catch_up copies them back. The panel's pixels must
    // stay mapped until then: closing the panel catches up first.
    void band_in_panel(const std::uint16_t* panel, std::uint32_t top, std::uint32_t bottom);
    // The same for a panel turned from the page (`layout`): a plain turn
    // wrote the band only into its memory (`map`, `map_len` bytes), and
    // catch_up reads it back from there.
    void band_in_turned_panel(const velmar_ui::fb::Layout& layout, const std::uint8_t* map, std::size_t map_len,
                              std::uint32_t top, std::uint32_t bottom);
    // Copies such a band back into the frame; nothing when the frame is not
    // behind. Every render of the window that compares the band does this
    // first, so the toolkit's comparison and the frame agree with the glass.
    void catch_up();
    bool behind() const { return band_.bottom > band_.top; }
    // Rows [top, bottom) of the band the frame is behind in, or 0, 0.
    std::pair<std::uint32_t, std::uint32_t> behind_rows() const { return {band_.top, band_.bottom}; }

    // What the panel shows of such a band, row by row, for the next plain
    // turn to write only what changes (fuse::to_panel). It holds only while
    // the panel's last update was that turn's (`update`, the framebuffer's
    // last marker then) and the frame has not caught up since; any other
    // draw may have put something else there, and then the record comes
    // back empty: the whole band is written and sent.
    velmar_ui::fuse::Ink& panel_ink(const std::uint16_t* panel, std::uint32_t top, std::uint32_t bottom,
                                    std::uint32_t update);
    // The band's update went out as `update`; none when it did not, which
    // forgets the record (what reached the glass is not known).
    void band_sent(std::optional<std::uint32_t> update);

    // What a panel turned from the page shows of the band a plain turn
    // blitted there, block by block (fuse::to_panel's ink), for the next
    // one to blit only the blocks where either page has ink. It holds only
    // for the same panel memory (`panel`) and band while the panel's last
    // update was that turn's (`update`, the framebuffer's last marker now);
    // else it comes back empty: the whole band is blitted. The caller
    // leaves in it what its own turn puts on the panel.
    velmar_ui::fb::Blocks& turned_ink(const void* panel, std::uint32_t top, std::uint32_t bottom,
                                      std::uint32_t update);
    // That turn's update went out as `update`; none when it did not, which
    // forgets the record.
    void turned_sent(std::optional<std::uint32_t> update);
    // The panel goes (closed for a park or an exit): what it shows of the
    // band is no longer known, and a panel opened again may hand out the
    // same memory and markers.
    void panel_closed();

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
    struct Band {
        const std::uint16_t* panel = nullptr;
        std::uint32_t top = 0, bottom = 0;
        // A turned panel's, read back through its layout.
        std::optional<velmar_ui::fb::Layout> turned;
        const std::uint8_t* map = nullptr;
        std::size_t map_len = 0;
    } band_;
    velmar_ui::fuse::Ink ink_;
    std::optional<std::uint32_t> ink_update_;
    struct Turned {
        const void* panel = nullptr;
        std::uint32_t top = 0, bottom = 0;
        std::optional<std::uint32_t> update;
        velmar_ui::fb::Blocks ink;
    } turned_;
};

// The framebuffer device: VELMAR_FB, else "/dev/fb0".
std::string framebuffer_device(const char* env_value);

}  // namespace velmar_reader::app
