// The chrome, panels, sheets and lists of a publish; the cards and screens
// over the page follow in publish_cards.cpp.
#include "view/publish.h"

#include "view/outside.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "velmar_ui/services/bands.h"
#include "orvell_records/notes.h"
#include "orvell_records/typography.h"
#include "view/publish_common.h"

namespace velmar_reader::view {

namespace {

using orvell_records::typography::Control;
using orvell_records::typography::Typography;
using readerui::ReaderWindow;

// The publisher's label for the band page: from the end, the first label
// whose page - 1 lies below the page and whose text is not blank.
std::optional<std::string> publisher_label(const View& view, std::uint32_t page) {
    if (!view.publisher_pages) return std::nullopt;
    // A label's page counts from 1 like the band's, so a label applies from its own page onward.
    // With labels at pages 1, 5 and 9, page 5 skips 9 (8 is not below 5) and takes 5 (4 is), while
    // page 4 falls back to 1. Walking from the end gives the nearest start as long as the labels
    // are in page order.
    for (auto it = view.publisher_labels.rbegin(); it != view.publisher_labels.rend(); ++it) {
        // The zero test has to come before the subtraction, because an unsigned 0 - 1 would wrap
        // to a huge page.
        if (it->second == 0 || it->second - 1 >= page) continue;
        if (publish_detail::blank(it->first)) continue;
        return it->first;
    }
    return std::nullopt;
}

// The returned views point at string literals, so they stay valid after the call.
std::string_view panel_word(std::uint8_t panel) {
    switch (panel) {
        case 0:
            return "";
        case 1:
            return "rotate";
        case 2:
            return "light";
        case 3:
            return "aa";
        case 4:
            return "facelist";
        case 5:
            return "advanced";
        case 6:
            return "advfacelist";
        case 7:
            return "margins";
        case 9:
            return "more";
        // Panels 8 and 10 land here too. They are told apart by the notice text that panels()
        // writes beside this word; any other number gets the word with an empty notice.
        default:
            return "notyet";
    }
}

// The guided tour's texts and the toolbar button each one points at.
struct Coach {
    std::string_view text;
    // Distance in pixels from the window's right edge, so the pointer follows the toolbar when the
    // width changes: 423 in a window 1264 wide gives x 841.
    std::uint32_t from_right;
};
// Indexed by the view's coach_step, so the order here is the order of the tour. panels() checks
// the step against this array's size, and an added entry needs no other change there.
constexpr Coach kCoach[] = {
    {"The rotation menu is here.", 423}, {"The brightness panel is here.", 332},
    {"Type settings are here.", 247},    {"Reading settings are here.", 160},
    {"This menu is here.", 65},
};

// The wording for the publisher's face is also the fallback that panels() compares face rows with;
// the two texts have to stay equal.
std::string shown_face_name(const Typography& record, const Typography& defaults) {
    const auto face = record.shown_face(defaults);
    return face.is_publisher() ? std::string("Publisher Default") : face.name();
}

// Choices above 3 are brought down to 3 before the cast, so no stored number can produce a kind
// beyond it: 7 becomes 3. panels() reads the same 3 as a band that is off.
velmar_ui::bands::Value band(std::uint8_t choice) {
    return velmar_ui::bands::Value(static_cast<velmar_ui::bands::Value::Kind>(std::min<std::uint8_t>(choice, 3)));
}

// Serves both the annotation list and the search results, which share one row type in the window.
std::vector<readerui::AnnotRow> annot_records(const std::vector<AnnotRow>& rows) {
    std::vector<readerui::AnnotRow> out;
    out.reserve(rows.size());
    // The chapter and the passage are the book's words; the note may come
    // from a KOReader sidecar.
    for (const AnnotRow& r : rows)
        out.push_back({qs(outside(r.heading, kTitleMost)), qs(r.time), qs(outside(r.note, 0, true)),
                       qs(outside(r.text, 0, true)), static_cast<int>(r.kind)});
    return out;
}

// A band's figure ("4 OF 12", "50%", "Publisher page xii") follows the
// last separator. It is set apart as a run of its own direction (a first
// strong isolate), so a right-to-left title keeps the whole line
// right-to-left with the figure read left to right at its far end, rather
// than the figure's numbers and words being reordered among the title's.
std::string isolate_figure(std::string text, bool has_figure) {
    static constexpr std::string_view kSeparator = " \u00B7 ";
    // Without a figure, a separator inside the text itself would be mistaken for the one before a
    // figure. The footer passes false on the cover for this reason.
    if (!has_figure) return text;
    const auto at = text.rfind(kSeparator);
    if (at == std::string::npos) return text;
    // Both the found position and the separator's size count bytes, so the mark lands right after
    // the separator's closing space. The isolate opened here is closed by the character appended
    // next; one without the other would let the isolate run on or leave a stray mark.
    text.insert(at + kSeparator.size(), "\u2068");
    text += "\u2069";
    return text;
}

// Page, title and speed come from the prepared band place and not from the view's own place, so
// while the slider is being moved the header, footer, progress fill and thumb all show the
// slider's page.
void size_and_chrome(const ReaderWindow& w, const View& v, const Band& band_place) {
    namespace bands = velmar_ui::bands;
    const auto g = v.geom();
    // Size.
    w.set_surface_width(px(v.width));
    w.set_surface_height(px(v.height));
    // Chrome.
    const bands::Where& pos = band_place.where;
    const orvell_records::speed::Speed& speed = band_place.speed;
    w.set_bars_shown(v.bars);
    // The test compares the label's exact wording. If that text changes in origin_label, this flag
    // turns false for each origin unless the literal here changes with it.
    w.set_from_books(bands::origin_label(v.origin) == "Back to My Books");
    w.set_header_text(qs(isolate_figure(bands::header(band(v.header), pos, speed), true)));
    w.set_footer_text(qs(isolate_figure(
        bands::publisher_footer(band(v.footer), pos, speed, publisher_label(v, pos.page)), !pos.on_cover)));
    // The progress line follows the footer's choice, not the header's.
    w.set_progress_text(qs(bands::progress_line(band(v.footer), pos, speed)));
    w.set_chapter_text(qs(bands::chapter_row(pos)));
    w.set_show_progress(v.progress_bar);
    w.set_progress_fill(px(g.progress_fill(pos.percent()).width));
    w.set_clock_text(qs(v.clock));
    w.set_battery_level(v.battery_level);
    w.set_battery_text(qs(v.battery));
    w.set_thumb_x(px(g.thumb_cx(pos.page, pos.pages)));
    w.set_slider_fill(px(g.slider_fill(pos.page, pos.pages).width));
    // The marker for the page to go back to uses the same thumb_cx and page count as the slider's
    // thumb, which puts both on one scale.
    if (v.back_page) {
        w.set_back_to_page_text(qs(bands::back_to_page(*v.back_page)));
        w.set_page_back_x(px(g.thumb_cx(*v.back_page, pos.pages)));
        w.set_show_page_back(true);
    } else {
        // The window keeps its values between publishes, so an absent back page has to clear the
        // text, position and flag explicitly.
        w.set_back_to_page_text(QString());
        w.set_page_back_x(0);
        w.set_show_page_back(false);
    }
}

// Writes the values of all the panels whichever one is open; the open panel's word selects among
// them. The type sheet is filled from the current typography and the advanced sheet from the
// pending one.
void panels(const ReaderWindow& w, const View& v) {
    const auto g = v.geom();
    // Panel name and coach text.
    w.set_open_panel(qs(panel_word(v.panel)));
    std::string_view notice;
    std::uint32_t notice_x = 0;
    // A step past the end of the tour leaves the notice empty instead of reading beyond the array.
    if (v.panel == 8 && v.coach_step < std::size(kCoach)) {
        notice = kCoach[v.coach_step].text;
        notice_x = sub(v.width, kCoach[v.coach_step].from_right);
    } else if (v.panel == 10) {
        // Panel 10 has two texts: step 0 shows the first, and any later step the second.
        notice = v.coach_step == 0 ? "Press and hold a word to look it up."
                                   : "Tap the middle of the page for the bars, and hold the Aa to undo.";
        notice_x = sub(v.width, 65);
    }
    w.set_notice_text(qs(notice));
    w.set_notice_x(px(notice_x));

    // Rotation word.
    w.set_rotation(QString::fromLatin1(v.rotate == 1 ? "portrait" : v.rotate == 2 ? "landscape" : "auto"));

    // Type sheet.
    const Typography& defaults = v.typography_defaults;
    const Typography typo = v.typography.over(defaults);
    w.set_face_name(qs(outside(shown_face_name(typo, defaults), kTitleMost)));
    // The justification can still be absent after the defaults are applied; 0 is written then.
    w.set_justify(typo.justification ? static_cast<int>(*typo.justification) : 0);
    const bool compact = typo.vertical == orvell_records::typography::Vertical::Compact;
    w.set_vertical(compact ? 1 : 0);
    const bool header_off = v.header == 3, footer_off = v.footer == 3;
    // A header that is off decides the first row alone, and compact matters only while it is on.
    // The last row follows the same order for the footer: at height 1680 it is 1632 with the
    // footer off, 1562 compact and 1465 otherwise.
    const std::uint32_t first = header_off ? 48 : compact ? 117 : 221;
    const std::uint32_t last = sub(v.height, footer_off ? 48 : compact ? 118 : 215);
    w.set_vertical_text(qs("The page runs rows " + std::to_string(first) + " to " + std::to_string(last) +
                           ", with the header " + (header_off ? "off" : "on") + " and the footer " +
                           (footer_off ? "off" : "on") + "."));
    // Font size (24 steps), line spacing (21) and margins (9): rows 0 to 2.
    const std::uint32_t size_steps = orvell_records::typography::max_size + 1;
    // The highest step plus one, because step 0 counts as a step: 24 font sizes are numbered 0 to
    // 23.
    const std::uint32_t spacing_steps = orvell_records::typography::max_spacing + 1;
    const std::uint32_t margin_steps = orvell_records::typography::max_margins + 1;
    const std::uint32_t size = v.typography.shown_step(defaults, Control::Size);
    const std::uint32_t spacing = v.typography.shown_step(defaults, Control::Spacing);
    const std::uint32_t margins = v.typography.shown_step(defaults, Control::Margins);
    w.set_size_thumb(px(g.aa_thumb_cx(size, size_steps)));
    w.set_size_fill(px(g.aa_fill(0, size, size_steps).width));
    w.set_spacing_thumb(px(g.aa_thumb_cx(spacing, spacing_steps)));
    w.set_spacing_fill(px(g.aa_fill(1, spacing, spacing_steps).width));
    w.set_margin_thumb(px(g.aa_thumb_cx(margins, margin_steps)));
    w.set_margin_fill(px(g.aa_fill(2, margins, margin_steps).width));

    // Face list: the marked row is the face the open sheet shows.
    const std::string shown = v.shown_face().value_or("Publisher Default");
    auto [faces, more] = v.face_page_rows();
    std::vector<readerui::FontRow> font_rows;
    font_rows.reserve(faces.size());
    for (std::string& face : faces) {
        // A family name is the font file's own text.
        const bool sans = face == "Noto Sans", chosen = face == shown;
        // Both flags were decided on the raw family name. Only the copy for display goes through
        // outside, so a name that it alters can still be recognised as the chosen face.
        font_rows.push_back({qs(outside(face, kTitleMost)), sans, chosen});
    }
    w.set_face_rows(std::move(font_rows));
    w.set_face_list_more(more);

    // Advanced sheet.
    w.set_adv_divider_x(px(g.adv_divider().x));
    w.set_adv_pane_height(px(g.adv_panes().height));
    w.set_adv_button_y(px(g.adv_button(false).y));
    // Taken from the pending record, so the advanced sheet can differ from the type sheet above,
    // which reads the current one.
    const Typography pending = v.typography_pending.over(defaults);
    w.set_adv_face_name(qs(outside(shown_face_name(pending, defaults), kTitleMost)));
    const std::uint32_t size_step = v.typography_pending.shown_step(defaults, Control::Size);
    const std::uint32_t weight_step = v.typography_pending.shown_step(defaults, Control::Weight);
    constexpr std::uint32_t weight_steps = orvell_records::typography::max_weight + 1;
    w.set_adv_size_thumb(px(g.adv_thumb_cx(size_step, size_steps)));
    // The first argument picks the slider: false is size, true is weight.
    w.set_adv_size_fill(px(g.adv_fill(false, size_step, size_steps).width));
    w.set_adv_weight_thumb(px(g.adv_thumb_cx(weight_step, weight_steps)));
    w.set_adv_weight_fill(px(g.adv_fill(true, weight_step, weight_steps).width));

    // Light. The model keeps no natural-light switch or schedule of its
    // own, so both show off; the sheet offers warmth only where the light
    // has a warm channel.
    w.set_brightness(v.brightness);
    w.set_warmth(v.warmth);
    w.set_has_warmth(v.has_warmth);
    w.set_natural_light(false);
    w.set_warmth_auto(false);
    w.set_dark_pages(v.dark);
}

void sheets(const ReaderWindow& w, const View& v) {
    const auto g = v.geom();
    // Sheet.
    static constexpr std::string_view kSheet[] = {"", "toc", "annot", "search"};
    // A sheet number beyond the table yields the empty word, the same as no sheet.
    w.set_sheet(qs(v.sheet < std::size(kSheet) ? kSheet[v.sheet] : ""));
    w.set_sheet_title(qs(outside(v.place.title, kTitleMost)));
    w.set_search_book(qs(outside(v.place.title, kTitleMost)));
    w.set_tab_a_x(px(g.tab(0).x));
    w.set_tab_a_width(px(g.tab(0).width));
    w.set_tab_b_x(px(g.tab(1).x));
    w.set_tab_b_width(px(g.tab(1).width));
    const std::uint32_t sheet_page = v.sheet == 1   ? v.toc_page
                                     : v.sheet == 2 ? v.annot_page
                                     : v.sheet == 3 ? v.match_page
                                                    : 0;
    const std::uint32_t sheet_pages = v.sheet_pages();
    w.set_sheet_page(static_cast<int>(sheet_page));
    w.set_sheet_pages(static_cast<int>(sheet_pages));
    w.set_scroll_bar_x(px(sub(v.width, 96)));
    w.set_scroll_track_y(px(g.scroll_track().y));
    w.set_scroll_track_height(px(g.scroll_track().height));
    w.set_scroll_chevron_y(px(g.chevron(false).y));
    // The bar needs an open sheet with more than one page and no search in progress.
    bool paging = v.sheet != 0 && sheet_pages > 1 && !v.searching;
    // With the keyboard up the bar also goes while the note editor is open, and on the search
    // sheet until a search has been done. Four pages of matches with the keyboard up thus keep
    // their bar once searched is set.
    if (paging && v.keyboard_up()) paging = !v.note_editor.open() && (v.sheet != 3 || v.searched);
    w.set_show_scroll_bar(paging);

    // Contents.
    std::vector<readerui::ListRow> toc;
    for (const ListRow& row : v.toc_rows())
        toc.push_back({qs(outside(row.title, kTitleMost)), static_cast<int>(row.level), row.current});
    // While the contents are read the sheet says so: in the page's place
    // when none of its rows is read yet, else in the row after them.
    const bool rows_shown = !toc.empty();
    // Whether there are rows was noted before this move, since the vector's contents cannot be
    // relied on afterwards.
    w.set_toc_rows(std::move(toc));
    constexpr const char* kContentsComing = "Reading the table of contents. Please wait...";
    // The cases run in order: another sheet or visible rows give no text, then contents still
    // being read, then a book with none. The last empty text covers a book that has contents but
    // no row to show on this page.
    w.set_toc_empty_text(qs(v.sheet != 1 || rows_shown ? ""
                            : v.toc_coming       ? kContentsComing
                            : v.toc.empty()      ? "This book has no table of contents."
                                                 : ""));
    // Needs visible rows where the text above needs none, so the two are never filled together.
    w.set_toc_coming_text(qs(v.sheet == 1 && v.toc_coming && rows_shown ? kContentsComing : ""));

    // Annotations.
    w.set_annot_rows(annot_records(v.annot_rows()));
    w.set_filter_text(qs("Filter: " + std::string(orvell_records::notes::label(v.annot_filter))));
    w.set_sort_text(QString::fromLatin1(v.annot_sort == 0 ? "Sort: Recent" : "Sort: Location"));
    // With no menu open the comparison is also true, because an empty optional differs from every
    // value. Just the open filter menu makes it false.
    w.set_sort_closed(v.annot_menu != Menu::Filter);
    w.set_annot_menu(qs(v.annot_menu ? menu_word(*v.annot_menu) : ""));
    w.set_annot_message(qs(v.annot_message));
    w.set_annot_empty_text(qs(v.sheet == 2 && v.arranged().empty() ? "No annotations yet" : ""));
    w.set_annot_list_y(362);
    w.set_annot_chapter_x(113);
    w.set_annot_text_x(143);
    // The subtractions include the fixed left edges. In a window 1264 wide the chapter runs from
    // 113 for 1047 pixels to 1160, and the text from 143 for 958 to 1101. Moving a left edge means
    // changing its width too.
    w.set_annot_chapter_width(px(sub(v.width, 217)));
    w.set_annot_text_width(px(sub(v.width, 306)));
    // Stays empty when no menu is open, which clears the rows of the last one.
    std::vector<readerui::MenuRow> menu;
    if (v.annot_menu == Menu::Filter) {
        using orvell_records::notes::Filter;
        for (Filter f : {Filter::All, Filter::Highlights, Filter::Notes, Filter::Bookmarks})
            menu.push_back({qs(orvell_records::notes::label(f)), f == v.annot_filter});
    } else if (v.annot_menu == Menu::Sort) {
        menu.push_back({QStringLiteral("Recent"), v.annot_sort == 0});
        menu.push_back({QStringLiteral("Location"), v.annot_sort == 1});
    } else if (v.annot_menu == Menu::More) {
        menu.push_back({QStringLiteral("Export"), false});
    }
    w.set_menu_rows(std::move(menu));

    // Search.
    w.set_search_text(qs(v.search_query));
    std::string_view status;
    // A running search is tested first, so matches that are still empty are not reported as a
    // finished search without results.
    if (v.searching)
        status = "Searching. Please wait...";
    else if (v.searched && v.matches.empty())
        status = "No matches in this book.";
    w.set_search_message(qs(status));
    // Halfway between row 275 and the bottom of the window: 977 at height 1680.
    w.set_search_message_y(px((v.height + 275) / 2));
    QStringList recent;
    // Recent searches give way to results; with matches present an empty list is written.
    if (v.matches.empty())
        for (const std::string& s : v.recent_searches) recent.push_back(qs(s));
    w.set_search_recent(recent);
    w.set_search_results(annot_records(v.match_rows()));

    // Keyboard.
    std::vector<readerui::KeyCap> keys;
    const auto caps = v.key_rows();
    keys.reserve(caps.size());
    for (const KeyCap& k : caps) {
        const auto& c = k.cap;
        // Each key carries two rectangles, the drawn cap and the area that takes the touch, so
        // changing one leaves the other as it was.
        keys.push_back({.kind = static_cast<int>(c.icon),
                        .label = qs(c.text),
                        .cap_x = px(c.drawn.x),
                        .cap_y = px(c.drawn.y),
                        .cap_width = px(c.drawn.width),
                        .cap_height = px(c.drawn.height),
                        .hit_x = px(c.touch.x),
                        .hit_y = px(c.touch.y),
                        .hit_width = px(c.touch.width),
                        .hit_height = px(c.touch.height),
                        .on = c.lit,
                        .locked = c.locked,
                        .pressed = k.pressed});
    }
    w.set_keys(std::move(keys));
    w.set_keyboard_top(px(v.keyboard_top));
}

}  // namespace

// Builds the place and speed shown by the bands and the statistics, as a copy that leaves the view
// unchanged.
Band band_place(const View& v) {
    Band out{v.place, v.total_speed};
    // The book's own words in the bands: its title and its chapter's.
    out.where.title = outside(v.place.title, kTitleMost);
    out.where.chapter = outside(v.place.chapter, kTitleMost);
    // The slider's page replaces the page and the cover flag; the other fields keep the values of
    // the view's place. Slider page 1 counts as the cover, page 2 does not.
    if (v.slider_page) {
        out.where.page = *v.slider_page;
        out.where.on_cover = *v.slider_page <= 1;
    }
    // The book's own speed counts from one page and 30 seconds on. Three pages in 29 seconds still
    // leave the total speed in use.
    if (v.book_speed.pages >= 1 && v.book_speed.seconds >= 30) out.speed = v.book_speed;
    return out;
}

void publish(const ReaderWindow& window, const View& view) {
    // The batch is held in a named variable until the function returns. An unnamed one would be
    // destroyed at the end of this statement, before the first write.
    auto batch = window.batch();
    const Band place = band_place(view);
    size_and_chrome(window, view, place);
    panels(window, view);
    sheets(window, view);
    publish_cards(window, view);
}

DictMeasure window_measure(const ReaderWindow& window) {
    // The window is captured by copy, so the returned measure does not depend on the caller's
    // reference staying alive.
    return [window](std::string_view text, bool example) -> double {
        // Style and text have to be set before the width is read. Both stay in the probe after the
        // call.
        window.set_probe_bold(example);
        window.set_probe_text(qs(text));
        return window.get_probe_width();
    };
}

void prepare_dictionary(const ReaderWindow& window, View& view) {
    if (!view.dict_card) return;
    // Calls the overload that takes a measure, not itself. The measuring writes to the window's
    // probe, so this belongs before publish opens its batch.
    prepare_dictionary(window_measure(window), view);
}

}  // namespace velmar_reader::view
