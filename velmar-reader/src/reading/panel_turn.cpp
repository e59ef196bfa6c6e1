/*
 * Turns the panel while keeping the reader's place, and settles which rotation is wanted. A turn
 * saves the place as an engine position, resizes the window, surface and view, lays the book out
 * or swaps in the second layout, returns to the place and publishes the page before drawing it.
 * Page numbers are worthless across a relayout, so positions are taken before it and turned back
 * into numbers after. A failure once the shape has changed undoes the steps, and a device that
 * turned again meanwhile starts another pass. The smaller functions map orientation words and
 * settings to rotations and write the auto-rotate switch.
 */
#include "reading/panel_turn.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "book/start.h"
#include "orvell_platform/files.h"
#include "orvell_platform/profile.h"
#include "orvell_platform/storage.h"
#include "reading/page_publish.h"
#include "reading/signals.h"
#include "reading/turns.h"
#include "say.h"
#include "orvell_formats/mounts.h"
#include "velmar_ui/services/orient.h"
#include "orvell_records/prefs.h"
#include "view/publish.h"

namespace velmar_reader::app {

namespace {

using Clock = std::chrono::steady_clock;
using orvell_platform::ErrorKind;
using orvell_platform::fail;
using velmar_ui::fb::Rotation;

std::string size_text(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// A file that cannot be opened gives none, while an empty one gives an empty string: inserting
// nothing sets the fail bit on text, which is not tested.
std::optional<std::string> read_whole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

// The orientation file's modification time, when it has one.
std::optional<std::chrono::system_clock::time_point> written_at(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds are added before the cast, so the part below a second survives as
    // far as the system clock's tick allows; the log's delay since the write depends on it.
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// A broken order is only logged; the turn has already happened and its result stands.
void check(const turn::Order& order) {
    if (auto problem = order.kept_the_position()) {
        say("the turn's own order is wrong: " + *problem + " (" + order.as_words() + ")");
    }
}

// Page size and margins of the main view for a page shape, as the view's
// typography and bands ask.
orvell_platform::Status shape_the_engine(crengine::document::Document& doc, const view::View& view, std::uint32_t w,
                                         std::uint32_t h) {
    // Either call can fail after the engine has taken part of the new shape, so a caller that gets
    // an error has to set the old shape again, as give_up does.
    if (auto r = doc.set_page_size(w, h); !r) {
        return fail(ErrorKind::Other, "the engine refused a " + size_text(w, h) + " page: " + r.error().text());
    }
    const auto t = view.typography.resolve(view.typography_defaults, {});
    // The margins depend on the page's size as well as on the typography and bands, so they are
    // worked out afresh for each shape.
    const book::Margins m = book::margins_for(t.margin_offset, t.compact, w, h, view.header != 3, view.footer != 3);
    if (auto r = doc.set_margins(m.left, m.top, m.right, m.bottom); !r) {
        return fail(ErrorKind::Other, "the engine refused the margins: " + r.error().text());
    }
    return {};
}

}  // namespace

// The tables hold quarter turns, indexed by the orientation word. The landscape entry is the
// portrait one plus a quarter, modulo four: word 1 gives 2 quarters on a portrait panel and 3 on a
// landscape one, word 2 gives 3 and 0.
Rotation rotation_of_for(std::uint8_t orientation, bool native_portrait) {
    static constexpr std::uint8_t portrait[4] = {0, 2, 3, 1};
    static constexpr std::uint8_t landscape[4] = {1, 3, 0, 2};
    // This keeps a word above 3 from indexing past the tables.
    if (orientation > 3) return Rotation::None;
    return Rotation::quarters(native_portrait ? portrait[orientation] : landscape[orientation]);
}

Rotation rotation_of(std::uint8_t orientation) {
    return rotation_of_for(orientation, orvell_platform::native_portrait());
}

// The flag returned describes the current rotation, not the one wanted. On a native portrait panel
// at Cw90, setting 1 gives None and false; at Cw180 it keeps Cw180 and gives true, so a reader
// holding the device upside down is not turned over. Other values of the setting keep the current
// rotation.
std::pair<Rotation, bool> wanted_rotation_for(std::uint8_t rotate, Rotation current, bool native_portrait) {
    const bool upright = current == Rotation::None || current == Rotation::Cw180;
    const bool portrait = native_portrait ? upright : !upright;
    switch (rotate) {
        case 1:
            return {portrait ? current : Rotation(native_portrait ? Rotation::None : Rotation::Cw90), portrait};
        case 2:
            return {!portrait ? current : Rotation(native_portrait ? Rotation::Cw90 : Rotation::None), portrait};
        default:
            return {current, portrait};
    }
}

std::pair<Rotation, bool> wanted_rotation(std::uint8_t rotate, Rotation current) {
    return wanted_rotation_for(rotate, current, orvell_platform::native_portrait());
}

// Failures are logged and not returned, so the caller's own choice of rotation holds whether or
// not the switch was written.
void write_auto_rotate_at(bool fixed, bool device_can, const std::filesystem::path& card,
                          const std::filesystem::path& mounts) {
    if (!device_can) return;
    // A mount table that cannot be read is treated as an empty one.
    const std::string table = read_whole(mounts).value_or(std::string());
    // Without this test the directories below would be made under the bare mount point, on
    // whatever file system lies beneath it.
    if (!orvell_formats::mounts::is_mounted(table, card.string())) {
        say(card.string() +
            " is not mounted, so the device's own rotation switch cannot be written. The choice holds for this book "
            "and is in reader.conf.");
        return;
    }
    const std::filesystem::path dir = card / "velmar-linux" / "launcher";
    std::error_code ec;
    // A directory that exists already is not an error here, so this can run at every change of the
    // setting.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        say("cannot make " + dir.string() + ": " + ec.message());
        return;
    }
    const std::filesystem::path path = dir / "auto-rotate";
    if (auto written = orvell_platform::files::write_whole(path, fixed ? "off\n" : "on\n"); !written) {
        say("cannot write " + path.string() + ": " + written.error().text());
        return;
    }
    say(path.string() + " is now " + (fixed ? "off" : "on") +
        ", so the shell follows the same choice from its next start.");
}

void write_auto_rotate(bool fixed) {
    write_auto_rotate_at(fixed, orvell_platform::capabilities().auto_rotate, orvell_platform::kCardRoot,
                         "/proc/mounts");
}

std::optional<std::string> read_home_preferences() {
    const auto store = orvell_records::prefs::Store::open(orvell_platform::kCardRoot, "/proc/mounts");
    const auto path = store.path();
    if (!path) return std::nullopt;
    return read_whole(*path);
}

// Needs the new layout in place, since positions are turned into page numbers by it.
void place_again(crengine::document::Document& doc, view::View& view, const std::vector<chapter::Entry>& contents,
                 const std::optional<crengine::document::Position>& back_position) {
    // Cleared first, so a position the engine cannot find leaves no way back instead of a page
    // number from the old layout.
    view.back_page.reset();
    if (back_position) {
        if (auto page = doc.position_page(*back_position)) view.back_page = *page;
    }
    const std::uint32_t count = doc.page_count().value_or(1);
    for (auto& match : view.matches) {
        // A match whose position is not found keeps the chapter title it had.
        if (auto page = doc.position_page(crengine::document::Position(match.position))) {
            match.chapter = chapter::locate(contents, *page, count).title;
        }
    }
}

// Each pass of the loop handles one rotation, and view.width and view.height must hold the shape
// the book is laid out for on entry, because they decide whether a relayout is needed. The objects
// passed in are changed in place, so after an error the caller goes on with whatever give_up
// restored.
orvell_platform::Result<PanelTurned> turn_panel(velmar_ui::fb::Framebuffer& fb, Rotation rotation,
                                                ReaderPlatform& platform, const readerui::ReaderWindow& window,
                                                page::Surface& surface, view::Pages& pages,
                                                crengine::document::Document& doc, view::View& view,
                                                std::vector<chapter::Entry>& contents, turn::Second& aside,
                                                std::optional<std::chrono::system_clock::time_point> since,
                                                const MarksRefresh& refresh_marks,
                                                const std::optional<crengine::document::Position>& place,
                                                const std::optional<crengine::document::Position>& back_place) {
    // A later pass replaces this with the device's newer rotation.
    Rotation want = rotation;
    for (;;) {
        turn::Order order;
        const auto logical = want.logical_size(fb.xres(), fb.yres());
        const std::uint32_t w = logical.x, h = logical.y;

        // The shape is compared, not the rotation. On a 600x800 panel None and Cw180 both give
        // 600x800 and end here; Cw90 gives 800x600 and goes on to the layout.
        if (w == view.width && h == view.height) {
            fb.set_rotation(want);
            order.did(turn::Step::Panel);
            // The frame is drawn from the window, so an image marked stale has to be replaced
            // before drawing.
            if (pages.stale) {
                const auto rows = chrome_rows(view);
                publish_page_after_marks(window, pages, surface, view, rows.top, rows.bottom);
            }
            draw_and_blit_timed(platform, fb, w, h, kPanelTurned, view.dark);
            order.did(turn::Step::Frame);
            say("turned to a " + size_text(w, h) + " surface, " + std::to_string(view.place.pages) + " pages, " +
                since_the_write(since) +
                " and no relayout: a half turn is the same shape, so every line breaks where it broke");
            check(order);
            return PanelTurned{w, h, std::nullopt, order};
        }

        // Taken before the layout changes, because the start of the page shown can only be asked
        // of the old layout.
        auto at = place ? crengine::error::Result<crengine::document::Position>(*place) : doc.position();
        if (!at) return fail(ErrorKind::Other, "the engine lost the position: " + at.error().text());
        order.did(turn::Step::Position);
        std::optional<crengine::document::Position> back_position = back_place;
        // The back band's page number means something only in the layout still standing, so it
        // becomes a position now. A way back given as a place is used as it is.
        if (!back_position && view.back_page) {
            auto origin = origin_position(doc, 1, *view.back_page, *at);
            if (!origin) return std::unexpected(origin.error());
            if (*origin) back_position.emplace(**origin);
        }

        // A book still being counted (or laid out again) trades nothing in:
        // the other layout is of the book as it was.
        const auto known = doc.laid_out();
        // The other layout is used only if it is finished and has exactly this size; one made for
        // another shape would not fit the surface.
        const bool can_swap =
            known && known->whole && aside.kind == turn::Second::LaidOut && aside.size == turn::Size{w, h};
        const Rotation old_rotation = fb.rotation();
        const std::uint32_t old_w = view.width, old_h = view.height;

        fb.set_rotation(want);
        // At this point only the rotation has changed, so a refusal needs nothing else undone.
        if (auto resized = platform.resize(w, h); !resized) {
            fb.set_rotation(old_rotation);
            return fail(ErrorKind::Other,
                        "the window would not take a " + size_text(w, h) + " frame: " + resized.error().text());
        }
        surface = page::Surface(w, h);
        pages.resize(w, h);
        view.width = w;
        view.height = h;
        order.did(turn::Step::Panel);

        // give_up captures this by reference and so sees the value at the time of the failure,
        // which tells it how to undo the layout.
        bool swapped = false;
        // A turn that fails once the panel has the new shape puts the old
        // shape back everywhere, so the surface, the window and the layout
        // agree; the page is drawn again at the next redraw.
        const auto give_up = [&](const orvell_platform::Error& error) -> orvell_platform::Result<PanelTurned> {
            fb.set_rotation(old_rotation);
            if (auto resized = platform.resize(old_w, old_h); !resized) {
                say("the window would not take its " + size_text(old_w, old_h) +
                    " frame back: " + resized.error().text());
            }
            pages.resize(old_w, old_h);
            view.width = old_w;
            view.height = old_h;
            surface = page::Surface(old_w, old_h);
            // A second swap brings the old layout back without laying out anything; otherwise the
            // engine has to be given the old page size and margins.
            if (swapped) {
                if (auto r = doc.swap_aside(); !r) say("the other layout would not go back: " + r.error().text());
            } else if (auto r = shape_the_engine(doc, view, old_w, old_h); !r) {
                say(r.error().text());
            }
            (void)doc.go_to_position(*at);
            if (auto r = surface.render_timed(doc); !r) say(r.error().text());
            update_where(view, doc, contents);
            pages.stale = true;
            say("the turn to a " + size_text(w, h) + " surface was given up (" + error.text() +
                "), so the panel, the window and the page are back at " + size_text(old_w, old_h) +
                ", the shape the book is laid out for.");
            // The caller gets the error that stopped the turn; trouble met while restoring is only
            // logged.
            return std::unexpected(error);
        };

        // The time covers the swap or layout, the return to the place and the render, but not the
        // publish or the draw.
        const auto relayout_start = Clock::now();
        (void)doc.storage_traffic(true);
        (void)doc.render_phases(true);
        if (can_swap) {
            if (auto r = doc.swap_aside(); r) {
                swapped = true;
            } else {
                say("the other layout of this book would not come to the front (" + r.error().text() +
                    "), so this turn lays the book out instead.");
                // With aside set to none, the update after the render leaves it none, so no later
                // turn tries a swap with the closed layout.
                doc.close_aside();
                aside = turn::Second::none();
            }
        }
        if (!swapped) {
            if (auto shaped = shape_the_engine(doc, view, w, h); !shaped) return give_up(shaped.error());
            // The place's chapter alone; the rest is counted by the loop.
            if (auto laid = doc.lay_out_at(*at); !laid)
                return give_up(orvell_platform::Error::other("the engine would not lay the book out at " +
                                                             size_text(w, h) + ": " + laid.error().text()));
        }
        const auto laid = doc.laid_out();
        const bool counting = laid && !laid->whole;
        if (!counting) {
            if (auto count = doc.page_count(); count && *count > 0) view.place.pages = *count;
        }
        order.did(turn::Step::Layout);
        // Unlike a failed layout or render, this does not give the turn up: panel, surface and
        // layout already agree, and only the place is off.
        if (auto back = doc.go_to_position(*at); !back) {
            say("the page moved in the turn and the engine could not find it again (" + back.error().text() +
                "); the book is where the reflow left it.");
        }
        order.did(turn::Step::Back);
        if (auto drawn = surface.render_timed(doc); !drawn) return give_up(drawn.error());
        const std::uint64_t relayout_ms = ms_since(relayout_start);

        std::optional<std::uint64_t> relaid;
        // The aside is relabelled only once the render has succeeded, so a turn given up before
        // then leaves the label matching the swap undone. After a swap from 600x800 to 800x600 it
        // is marked 600x800, ready for the turn back.
        if (swapped) {
            aside = turn::Second::laid_out({old_w, old_h});
        } else {
            relaid = relayout_ms;
            // After a relayout the old shape is owed, not ready. An aside in another state, such
            // as none, is left alone.
            if (aside.kind == turn::Second::Owes || aside.kind == turn::Second::LaidOut) {
                aside = turn::Second::owes({old_w, old_h});
            }
        }
        const auto traffic = doc.storage_traffic(false).value_or(NodeStorageTraffic{});
        const auto phases = doc.render_phases(false).value_or(RenderPhases{});

        // Counted in steps, what holds page numbers is placed again once the
        // book is counted (the loop's), and the bands name the book
        // meanwhile. Laid out whole, the way back and the matches are placed
        // now, and the contents and the page list (thousands of entries,
        // each placed on its page, seconds on a slow device) in parts
        // between the loop's turns, as after any relayout.
        contents.clear();
        // While the count runs the page for the way back is unknown; its position leaves through
        // counted_from instead.
        if (counting) {
            view.back_page.reset();
        } else {
            place_again(doc, view, contents, back_position);
        }
        update_where(view, doc, contents);
        view::prepare_dictionary(window, view);
        // The marks must be resolved on the new pages before the publish below, which puts them
        // into the image.
        if (refresh_marks) refresh_marks();
        const auto rows = chrome_rows(view);
        publish_page_after_marks(window, pages, surface, view, rows.top, rows.bottom);

        const std::string head = "turned to a " + size_text(w, h) + " surface, " + std::to_string(view.place.pages) +
                                 " pages, " + since_the_write(since) + " and " + std::to_string(relayout_ms) +
                                 " ms of ";
        // Only the auto setting follows the device; a fixed rotation must not be overridden by the
        // orientation file.
        if (view.rotate == 0) {
            const auto file = velmar_ui::orient::file_path();
            if (auto held = velmar_ui::orient::read(file); held && *held) {
                const Rotation now = rotation_of(**held);
                // The layout took time, so the file is read again just before drawing. If it now
                // names another rotation, drawing would show a page the wrong way round. The next
                // pass starts from the shape just set, and since is read again so its delay counts
                // from the newer write.
                if (now != want) {
                    order.did(turn::Step::Again);
                    say(head + "relayout, and the device has turned again since, so this page is not drawn");
                    check(order);
                    since = written_at(file);
                    want = now;
                    continue;
                }
            }
        }

        draw_and_blit_timed(platform, fb, w, h, kPanelTurned, view.dark);
        order.did(turn::Step::Page);
        // The closing log line waits until the book is counted, so its opening words and the way
        // back are handed to the caller here.
        if (counting) {
            check(order);
            PanelTurned turned{w, h, relaid, order};
            turned.counted_from = PanelTurned::Counted{since_the_write(since), back_position};
            return turned;
        }
        // The engine's times are in microseconds and the division drops the remainder, so 1999 is
        // logged as 1 ms.
        say(head + (swapped ? "swapping to the other layout" : "relayout") +
            ", drawn once with the settled page: " + std::to_string(phases.stylesMicros / 1000) + " ms of styles, " +
            std::to_string(phases.methodsMicros / 1000) + " ms of render methods, " +
            std::to_string(phases.formatMicros / 1000) + " ms of formatter, " +
            std::to_string(phases.pagesMicros / 1000) + " ms of pages, " +
            std::to_string((traffic.writeMicros + traffic.readMicros) / 1000) + " ms of storage (" +
            std::to_string(traffic.writes) + " chunks out, " + std::to_string(traffic.reads) + " in)");
        check(order);
        PanelTurned turned{w, h, relaid, order};
        // contents was emptied above, so the caller has to fill it again before chapters can be
        // located.
        turned.contents_owed = true;
        return turned;
    }
}

}  // namespace velmar_reader::app
