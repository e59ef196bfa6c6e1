/*
 * Renders one page of a book through the real reading window into memory and saves it as a grey
 * PNG. The book is opened with the reader's settings and turned to the wanted page, and the engine
 * draws that page into a surface. The surface and the view state are then published to the window,
 * whose toolkit host draws into a 16-bit frame. The order matters: the host must exist and have
 * its frame before the window is created, and the frame is converted only after the last pass.
 */
#include "modes/preview.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "book/settings.h"
#include "book/start.h"
#include "orvell_platform/files.h"
#include "orvell_platform/text.h"
#include "page/surface.h"
#include "reading/book_open.h"
#include "reading/page_publish.h"
#include "say.h"
#include "orvell_formats/png.h"
#include "orvell_records/store.h"
#include "velmar_ui/toolkit/host.h"
#include "view/pages.h"
#include "view/view.h"
#include "window/reader_window.h"

namespace velmar_reader::app {

namespace {

constexpr const char* kUsage =
    "usage: velmar-reader --preview BOOK POSITION OUT.png\n"
    "  POSITION is a page number, or an xpointer like /html/body/p[4]/text().0";

// The whole text must be a number that fits 32 bits: "12" gives 12, while "12a" and an empty text
// give none and are then tried as a position. Zero passes here and is refused by the caller's
// range check.
std::optional<std::uint32_t> page_number(std::string_view s) {
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

// Widens each colour field to 0..255, then mixes them by weight. The multiply and shift stand in
// for a division by 31 or 63: a full red field gives 31 * 255 * 8457 >> 18 = 255, and 16 gives
// 131. The weights 77, 150 and 29 add up to 256, so white stays 255 after the final shift, and
// pure red, 0xF800, gives 76.
std::uint8_t grey_of(std::uint16_t pixel, bool dark) noexcept {
    // The complement is computed as an int, so the cast back to 16 bits drops the set upper bits;
    // in a dark frame 0x0000 becomes 0xFFFF and comes out as 255.
    const std::uint32_t p = dark ? static_cast<std::uint16_t>(~pixel) : pixel;
    const std::uint32_t r = ((p >> 11) & 0x1F) * 255 * 8457 >> 18;
    const std::uint32_t g = ((p >> 5) & 0x3F) * 255 * 16645 >> 20;
    const std::uint32_t b = (p & 0x1F) * 255 * 8457 >> 18;
    return static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b) >> 8);
}

std::vector<std::uint8_t> frame_to_grey(std::span<const std::uint16_t> frame, bool dark) {
    std::vector<std::uint8_t> out(frame.size());
    std::transform(frame.begin(), frame.end(), out.begin(), [dark](std::uint16_t p) { return grey_of(p, dark); });
    return out;
}

int preview_window(const Args& args) {
    constexpr std::uint32_t W = kPreviewWidth, H = kPreviewHeight;
    if (args.size() != 3) {
        say("--preview takes three arguments and was given " + std::to_string(args.size()) + ".\n" + kUsage);
        return 1;
    }
    const std::string& book_path = args[0];
    const std::string position(orvell_platform::text::trim(args[1]));
    const std::string& out = args[2];
    struct stat st {};
    // stat follows links, so a link to a regular file is accepted. A missing path and a directory
    // both give status 2, which sets them apart from the failures below.
    if (::stat(book_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        say(book_path + " is not a file, so there is nothing to render.");
        return 2;
    }

    auto opened = open_with_engine(
        book_path, W, H,
        {.conf_fallback = "The preview goes on with the built-in settings.", .on_publisher = "Rendering"});
    // open_with_engine supplies the exit status when there is no book, and it is passed on
    // unchanged.
    if (!opened.book) return opened.status;
    const velmar_ui::conf::Conf& conf = opened.book->conf;
    const orvell_records::typography::Typography& typography = opened.book->typography;
    const orvell_records::typography::Resolved& typo = opened.book->resolved;
    const book::Settings& settings = opened.book->settings;
    crengine::document::Document& doc = *opened.book->doc;
    const std::uint32_t pages = opened.book->pages;
    // These margins are worked out for the log line only. The line gives the page box by its
    // edges, which is why the right and bottom margins are taken from W and H.
    const book::Margins m =
        book::margins_for(typo.margin_offset, typo.compact, W, H, book::header_shown(conf), book::footer_shown(conf));
    say("preview " + std::to_string(W) + "x" + std::to_string(H) + ", " + typo.face_name + " at " +
        std::to_string(book::font_pixels(typo.font_size, settings.font_px)) + " px, leading " +
        std::to_string(typo.line_spacing) + " %, page box " + std::to_string(m.left) + "," + std::to_string(m.top) +
        " to " + std::to_string(W - m.right) + "," + std::to_string(H - m.bottom) + " (" +
        (typo.compact ? "compact" : "kobo") + "), dark " + (conf.dark ? "on" : "off") + ", fonts " +
        settings.fonts.string());

    // A text that reads as a number is only ever a page number; if it is out of range the mode
    // stops and does not try it as a position.
    if (const auto n = page_number(position)) {
        if (*n == 0 || *n > pages) {
            say("this book has " + std::to_string(pages) + " pages and " + std::to_string(*n) + " is not one of them.");
            return 1;
        }
        if (auto went = doc.go_to_page(*n); !went) {
            say("the engine would not turn to page " + std::to_string(*n) + ": " + went.error().text());
            return 1;
        }
        say("preview of page " + std::to_string(*n) + " of " + std::to_string(pages));
    } else {
        if (auto went = doc.go_to_position(crengine::document::Position(position)); !went) {
            say(orvell_platform::text::quoted(position) +
                " is neither a page number nor a position this book has: " + went.error().text());
            return 1;
        }
        // The turn has already succeeded, so a page number that cannot be had does not stop the
        // preview; the line then shows 0.
        const auto current = doc.current_page();
        say("preview of " + orvell_platform::text::quoted(position) + ", which is page " +
            std::to_string(current ? *current : 0) + " of " + std::to_string(pages));
    }
    // The title is only chrome, so a book that cannot give one is still drawn, with an empty
    // title.
    const std::string title = doc.title().value_or(std::string());
    const std::vector<chapter::Entry> chapters = chapters_of(doc);

    page::Surface surface(W, H);
    if (auto drawn = surface.render_timed(doc); !drawn) {
        say(drawn.error().text());
        return 1;
    }

    // The frame outlives the host that draws into it.
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(W) * H, 0xFFFF);
    velmar_ui::toolkit::HostOptions options;
    options.width = static_cast<int>(W);
    options.height = static_cast<int>(H);
    options.log_tag = "velmar-reader";
    auto host = velmar_ui::toolkit::Host::create(options);
    if (!host) {
        say("the UI toolkit would not take the reader's platform: " + host.error().text() + ".");
        return 1;
    }
    // The host is given a pointer into frame and draws there, so the vector must not be resized or
    // moved from here on.
    if (auto attached =
            (*host)->attach_frame({frame.data(), static_cast<int>(W), static_cast<int>(H), static_cast<int>(W)});
        !attached) {
        say("the UI toolkit would not take the reader's platform: " + attached.error().text() + ".");
        return 1;
    }
    auto window = readerui::ReaderWindow::create();
    if (!window) {
        say("the reading view would not build: " + window.error().text());
        return 1;
    }

    // A failure to read the page list is treated like an empty list, and the preview goes on
    // without publisher labels.
    const auto page_list = doc.page_list().value_or(std::vector<crengine::document::PageEntry>{});
    say(std::to_string(page_list.size()) + " entr" + (page_list.size() == 1 ? "y" : "ies") +
        " in the page list, Adobe page numbers " + (conf.adobe_pages ? "on" : "off"));

    // The view is filled completely before publish_page, which is called only once; a field set
    // after that call would not be part of what was published.
    view::Pages images(W, H);
    view::View v(W, H);
    take_conf(v, conf);
    v.typography = typography;
    // Each label is stored with the page it stands for, in the order of the book's list.
    for (const auto& entry : page_list) v.publisher_labels.emplace_back(entry.label, entry.page);
    v.faces = settings.faces;
    v.place.title = title;
    update_where(v, doc, chapters);
    publish_page(*window, images, surface, v);

    // Two passes: the first lays out what the publish changed, the second
    // draws what that layout moved (texts measured in the first).
    for (int pass = 0; pass < 2; ++pass) {
        (*host)->process();
        (*host)->invalidate();
        // A failure in either pass ends the mode before anything is written, so an earlier picture
        // at the output path stays as it was.
        if (auto rendered = (*host)->render(); !rendered) {
            say("the reading view would not draw: " + rendered.error().text());
            return 1;
        }
    }

    // Uses the same dark setting that the view took from conf, so the inversion matches the frame
    // that was drawn. The result has one byte per pixel in the frame's order, which is the W by H
    // layout the encoder is told to expect.
    const auto grey = frame_to_grey(frame, conf.dark);
    auto png = orvell_formats::png::grey(grey, W, H);
    if (!png) {
        say("the frame would not encode: " + png.error().text());
        return 1;
    }
    // Through a temporary beside it and a rename: a failed or interrupted
    // write leaves the old picture (or none), never half of one.
    if (auto written = orvell_platform::files::write_whole(out, *png, {.mode = 0644, .temp_suffix = {}}); !written) {
        say("cannot write " + out + ": " + written.error().text());
        return 1;
    }
    say("wrote " + out + " (" + std::to_string(png->size()) + " bytes, " + std::to_string(W) + " by " +
        std::to_string(H) + ", 8 bit grey)");
    return 0;
}

}  // namespace velmar_reader::app
