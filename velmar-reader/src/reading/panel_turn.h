// Turning the panel: the framebuffer's rotation, the window, the frame and
// the page surface all take the new logical size together, and the book
// is laid out for the new page shape (or the second layout traded in)
// while the reader stays on its place. Beside it: which rotation an
// orientation word or the rotate setting means, the device's own
// auto-rotate switch, and the page numbers refreshed after a relayout.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chapter/chapter.h"
#include "crengine/document.h"
#include "orvell_platform/error.h"
#include "page/surface.h"
#include "reading/draw.h"
#include "reading/platform.h"
#include "turn/turn.h"
#include "velmar_ui/panel/fb.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

// The rotation an orientation word (0 portrait-right ... 3
// landscape-buttons-up) means on this device's panel.
velmar_ui::fb::Rotation rotation_of(std::uint8_t orientation);
velmar_ui::fb::Rotation rotation_of_for(std::uint8_t orientation, bool native_portrait);

// The rotation the rotate setting (0 auto, 1 portrait, 2 landscape) wants
// from the current one, and whether the current one is portrait.
std::pair<velmar_ui::fb::Rotation, bool> wanted_rotation(std::uint8_t rotate, velmar_ui::fb::Rotation current);
std::pair<velmar_ui::fb::Rotation, bool> wanted_rotation_for(std::uint8_t rotate, velmar_ui::fb::Rotation current,
                                                             bool native_portrait);

// Writes the device's auto-rotate switch on the card ("off" for a fixed
// rotation, "on" for auto), on a device that can turn by itself.
void write_auto_rotate(bool fixed);
void write_auto_rotate_at(bool fixed, bool device_can, const std::filesystem::path& card,
                          const std::filesystem::path& mounts);

// The home screen preferences file read whole, or none.
std::optional<std::string> read_home_preferences();

// After a relayout: the way back after a jump (from its position) and the
// search matches' chapters, on their new pages.
void place_again(crengine::document::Document& doc, view::View& view, const std::vector<chapter::Entry>& contents,
                 const std::optional<crengine::document::Position>& back_position);

// What a panel turn came to: the new logical size, the relayout's length
// (none after a half turn or a swap) and the steps of its last pass.
struct PanelTurned {
    std::uint32_t width = 0, height = 0;
    std::optional<std::uint64_t> relayout_ms;
    turn::Order order;
    // A turn that laid the book out again at the place's chapter alone,
    // the rest to be counted by the loop: the turn's "{since}" words, and
    // the way back as a place, which the pages' numbers will place again.
    // Its last line is the loop's to say, once the book is counted.
    struct Counted {
        std::string since;
        std::optional<crengine::document::Position> back;
    };
    std::optional<Counted> counted_from{};
    // A turn of a book laid out whole: its contents and page list are to be
    // placed on the new pages, in parts between the loop's turns (the way
    // back and the matches are placed already).
    bool contents_owed = false;
};

// One panel turn to `rotation`, passes repeated while the device keeps
// turning (with the rotate setting on auto). `aside` is the second
// layout's state; `since` the orientation file's modification time. A
// turn that fails after the panel took the new shape puts the old shape
// back (rotation, window, frame, surface, page size and margins), so the
// surface and the layout agree. `refresh_marks` runs once the book has its
// new pages: the loop's own, which resolves the annotations' pages again
// and refreshes the page's marks. `place`, when given, is the place the
// new layout shows the page of (the place being read), rather than the
// start of the page shown. `back_place`, when given, is the way back kept
// as a place (while the book is counted), which stands for the back band's
// page. The relayout lays out the place's chapter alone and leaves the rest
// to count (counted_from) unless the book is laid out whole.
orvell_platform::Result<PanelTurned> turn_panel(velmar_ui::fb::Framebuffer& fb, velmar_ui::fb::Rotation rotation,
                                                ReaderPlatform& platform, const readerui::ReaderWindow& window,
                                                page::Surface& surface, view::Pages& pages,
                                                crengine::document::Document& doc, view::View& view,
                                                std::vector<chapter::Entry>& contents, turn::Second& aside,
                                                std::optional<std::chrono::system_clock::time_point> since,
                                                const MarksRefresh& refresh_marks = {},
                                                const std::optional<crengine::document::Position>& place = {},
                                                const std::optional<crengine::document::Position>& back_place = {});

}  // namespace velmar_reader::app
