// Moving through the book: a page forward or back, a jump to a page
// number, a jump to a place (a link or a position), and landing where the
// launcher asked when the book opens. Each move renders the new page,
// updates where the view says the reader is, chooses an ordinary or a
// flashing update, puts the page on the panel and logs one line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chapter/chapter.h"
#include "crengine/document.h"
#include "orvell_platform/error.h"
#include "page/surface.h"
#include "reading/draw.h"
#include "reading/platform.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/services/conf.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::book {

// Moves the engine one page: true when it moved, false at the first page
// going back or the last going forward.
// While the rest of a book opened at its first page (or laid out again at
// its place) is being counted, a turn within the part laid out moves there,
// and one past its ends to the next chapter, which becomes the part laid
// out (the rest counted first, count_rest, only when the engine cannot).
orvell_platform::Result<bool> turn(crengine::document::Document& doc, bool backward);

}  // namespace velmar_reader::book

namespace velmar_reader::app {

// One page turn, drawn and logged. `counter` is the loop's turn counter
// (raised by a move); `conf` gives the bars flag (cleared by a move).
orvell_platform::Status turn(crengine::document::Document& doc, page::Surface& surface, velmar_ui::fb::Framebuffer& fb,
                             const readerui::ReaderWindow& window, ReaderPlatform& frame, view::Pages& pages,
                             view::View& view, const std::vector<chapter::Entry>& contents, bool backward,
                             std::uint32_t& counter, std::uint32_t width, std::uint32_t height,
                             velmar_ui::conf::Conf& conf, const MarksRefresh& refresh_marks = {});

// A jump to a page number (from 1).
orvell_platform::Status go_to(crengine::document::Document& doc, page::Surface& surface, velmar_ui::fb::Framebuffer& fb,
                              const readerui::ReaderWindow& window, ReaderPlatform& frame, view::Pages& pages,
                              view::View& view, const std::vector<chapter::Entry>& contents, std::uint32_t target,
                              std::uint32_t& counter, std::uint32_t width, std::uint32_t height,
                              const MarksRefresh& refresh_marks = {});

// Where a jump goes: a link of the book (its href) or a position text.
struct Place {
    enum Kind : std::uint8_t { Link, Position };
    Kind kind = Position;
    std::string text;
};

// A jump to a place; it always flashes, also when the place is gone (then
// the same page is drawn again).
orvell_platform::Status go_to_position(crengine::document::Document& doc, page::Surface& surface,
                                       velmar_ui::fb::Framebuffer& fb, const readerui::ReaderWindow& window,
                                       ReaderPlatform& frame, view::Pages& pages, view::View& view,
                                       const std::vector<chapter::Entry>& contents, const Place& target,
                                       std::uint32_t& counter, std::uint32_t width, std::uint32_t height,
                                       const MarksRefresh& refresh_marks = {});

// Opens the book at the position the launcher asked for; a position the
// book does not have leaves it where it was left.
void land_at_position(view::View& view, crengine::document::Document& doc, page::Surface& surface,
                      const std::vector<chapter::Entry>& contents, std::string_view position);

// Opens the book with one of its screens in front: 0 reading, 1 details,
// 2 annotations, 3 statistics.
void land_on(view::View& view, const crengine::document::Document& doc, const std::filesystem::path& book,
             std::uint8_t screen);

// With mode 1: the position text of the origin page (none when the engine
// refused that page), the engine put back at `saved` afterwards. Any other
// mode: none, nothing moved.
orvell_platform::Result<std::optional<std::string>> origin_position(crengine::document::Document& doc,
                                                                    std::uint8_t mode, std::uint32_t origin_page,
                                                                    const crengine::document::Position& saved);

// The contents sheet page that holds the current chapter.
std::uint32_t page_of_current(const view::View& view);

// Nothing lies over the page: the only state a fused turn may draw in.
bool bare(const view::View& view);

// The refresh a move asks for, and what its log line says of it.
struct RefreshChoice {
    std::uint8_t kind = kOrdinary;
    std::string suffix;  // " (flashed, ...)" or empty
};
// A page turn: pictures on the new or the old page, then the chapter or
// interval rule.
RefreshChoice turn_refresh(bool pictures, const orvell_records::settings::Refresh& refresh, bool dark,
                           std::uint32_t counter, bool chapter_changed);
// A jump to a page number: pictures, else the interval rule without a
// chapter flash (and without a suffix).
RefreshChoice jump_refresh(bool pictures, const orvell_records::settings::Refresh& refresh, bool dark,
                           std::uint32_t counter);

}  // namespace velmar_reader::app
