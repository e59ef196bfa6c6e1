// The cards, questions, settings, details and statistics of a publish, and
// the encyclopedia card, which the event loop publishes on its own.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "select/select.h"
#include "orvell_records/settings.h"
#include "orvell_records/speed.h"
#include "view/publish.h"

#include "view/outside.h"
#include "view/publish_common.h"

namespace velmar_reader::view {

namespace {

using readerui::ReaderWindow;
using velmar_ui::geom::Rect;

std::vector<readerui::SenseRow> sense_rows(const std::vector<sheets::Line>& lines) {
    std::vector<readerui::SenseRow> out;
    out.reserve(lines.size());
    for (const auto& l : lines) out.push_back({qs(l.text), static_cast<int>(l.style), l.headword});
    return out;
}

// Shared by the note card and the details card.
QStringList texts(const std::vector<details::Line>& lines) {
    QStringList out;
    // Qt counts sizes with a signed type, hence the cast.
    out.reserve(static_cast<qsizetype>(lines.size()));
    // The book's details, its synopsis, a footnote: the book's words.
    for (const auto& l : lines) out.push_back(qs(outside(l.text, 0, true)));
    return out;
}

// Null stands for both no selection and a selection without boxes. A non-null result therefore
// guarantees that front() and back() exist and that v.selection may be dereferenced, which the
// callers rely on. The pointer leads into the view and lasts only as long as its boxes are
// unchanged.
const std::vector<select::Rect>* selection_boxes(const View& v) {
    if (!v.selection || v.selection->boxes.empty()) return nullptr;
    return &v.selection->boxes;
}

// The dictionary card's top: in the lower part of the window, unless the
// selected word (with the handles below its last line) lies where the card
// would be; then in the upper part, as far from the top as the lower card
// is from the bottom, so the word it defines stays in sight.
std::uint32_t dict_top(const View& v) {
    // The card's 647 pixels of height plus a gap of 31 below it: at height 1680 the lower card
    // starts at 1002.
    const std::uint32_t lower = sub(v.height, 678);
    const auto* boxes = selection_boxes(v);
    if (!boxes) return lower;
    // The handles hang about 60 pixels below the last line.
    std::uint32_t bottom = 0;
    for (const auto& b : *boxes) bottom = std::max(bottom, b.y + b.height + 60);
    // With the lower card at 1002, a last line at y 900 and 40 high reaches 1000 with its handles
    // and stays clear; at y 920 it reaches 1020, and the upper place is tried.
    if (bottom <= lower) return lower;
    const std::uint32_t upper = 31;
    // A word in the upper part too (a window too short for both): the
    // lower place, as before.
    std::uint32_t top = v.height;
    for (const auto& b : *boxes) top = std::min(top, b.y);
    // The upper card ends at 678 and 20 more pixels are kept free, so the selection has to start
    // at 698 or lower on the page. One that starts at 600 and runs on into the lower card's place
    // gets the lower card.
    return top >= upper + 647 + 20 ? upper : lower;
}

// The dictionary card.
void dictionary(const ReaderWindow& w, const View& v) {
    // The card's geometry is written only while it is open. The page, names and lines after it are
    // written on every call, so a closed card does not keep the old ones.
    w.set_dict_open(v.dict_card.has_value());
    if (v.dict_card) {
        const std::uint32_t y = dict_top(v);
        w.set_dict_x(31);
        // The title, body, text and bar below are offsets from this same y, so the whole card
        // moves together between its upper and lower place.
        w.set_dict_y(px(y));
        w.set_dict_width(px(sub(v.width, kDictInset)));
        // dict_top() and overlay() count on this height too; all three have to change together.
        w.set_dict_height(647);
        w.set_dict_title_y(px(y + 101));
        w.set_dict_body_y(px(y + 102));
        w.set_dict_text_y(px(y + 139));
        w.set_dict_bar_y(px(y + 556));
        w.set_dict_body_height(399);
        w.set_dict_close_x(px(sub(v.width, 180)));
    }
    w.set_dict_page(static_cast<int>(v.dict_card ? v.dict_card->page : 0));
    w.set_dict_pages(static_cast<int>(v.dict_pages()));
    w.set_dict_name(qs(outside(v.dict_answering(), kTitleMost)));
    w.set_dict_next(v.dict_next_answer());
    w.set_dict_headword(qs(outside(v.dict_headword(), kTitleMost)));
    w.set_dict_senses(sense_rows(v.dict_page_lines()));
}

// The note card.
void note_card(const ReaderWindow& w, const View& v) {
    const auto g = v.geom();
    w.set_note_card_open(v.note_card.has_value());
    if (v.note_card) {
        // The smaller value is taken before the narrowing cast, so a very long note cannot lose
        // its high bits.
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(v.note_card->lines.size(), g.notecard_lines()));
        // A note without lines still gets a card one line high. The number comes from the whole
        // note, not from the page shown: if the card holds 8 lines, a note of 20 keeps a card of 8
        // on its last, shorter page as well.
        const std::uint32_t n = std::max<std::uint32_t>(count, 1);
        // Every rectangle is asked for with the same n; a different number in one of them would
        // pull the rule, foot or scroll track away from the card.
        const Rect card = g.notecard(n), body = g.notecard_body(n), rule = g.notecard_rule(n),
                   foot = g.notecard_foot(n);
        w.set_note_card_x(px(card.x));
        w.set_note_card_y(px(card.y));
        w.set_note_card_width(px(card.width));
        w.set_note_card_height(px(card.height));
        w.set_note_body_x(px(body.x));
        w.set_note_body_y(px(body.y));
        w.set_note_body_width(px(body.width));
        w.set_note_rule_y(px(rule.y));
        w.set_note_foot_y(px(foot.y));
        w.set_note_foot_height(px(foot.height));
        w.set_note_go_text(QString::fromLatin1(v.note_card->kind == 2 ? "Back" : "Go to note"));
        const std::uint32_t pages = v.notecard_pages();
        w.set_note_scrolls(pages > 1);
        const Rect track = g.notecard_track(n), thumb = g.notecard_scroll(n, v.note_card->page, pages);
        w.set_note_track_y(px(track.y));
        w.set_note_track_height(px(track.height));
        w.set_note_thumb_y(px(thumb.y));
        w.set_note_thumb_height(px(thumb.height));
    }
    // Written for a closed card too, where the empty list clears the previous note.
    w.set_note_card_lines(v.note_card ? texts(v.notecard_page_lines()) : QStringList());
}

// The selection handles, from the first box's top left and the last
// box's bottom right.
void handles(const ReaderWindow& w, const View& v) {
    const auto* boxes = selection_boxes(v);
    // Set before the early return, so a vanished selection hides the handles even though their old
    // positions remain.
    w.set_handles_shown(boxes != nullptr);
    if (!boxes) return;
    const Rect& a = boxes->front();
    const Rect& z = boxes->back();
    // The right and bottom edges lie just past the box: one at x 400 and 100 wide has r 500, and
    // its last column is 499.
    const std::uint32_t r = z.x + z.width, b = z.y + z.height;
    w.set_handle_a_x(px(sub(a.x, 20)));
    w.set_handle_a_y(px(sub(a.y, 64)));
    // The stem stands on the box's left edge, but never left of 20, which is its offset inside the
    // handle. A box at x 300 has its handle at 280 and the stem at 300; a box at x 10 has the stem
    // at 20.
    w.set_handle_a_stem_x(px(std::max<std::uint32_t>(a.x, 20)));
    // This puts the stem's top 24 pixels above the box, matching the 24 pixels between the last
    // box's bottom and the other handle.
    w.set_handle_a_stem_y(px(sub(a.y, 64) + 40));
    // The touch area is a square of 80 that reaches 40 to each side of the edge and ends 4 pixels
    // above the line. For a box at (300, 500) it covers x 260 to 340 and y 416 to 496.
    w.set_handle_a_hit_x(px(sub(a.x, 40)));
    w.set_handle_a_hit_y(px(sub(a.y, 84)));
    w.set_handle_hit_size(80);
    w.set_handle_b_x(px(sub(r, 21)));
    w.set_handle_b_y(px(b + 24));
    // The stem stands on the last column inside the box: with r at 500 the handle starts at 479
    // and the stem at 499.
    w.set_handle_b_stem_x(px(sub(r, 21) + 20));
    w.set_handle_b_stem_y(px(b));
    w.set_handle_b_hit_x(px(sub(r, 41)));
    w.set_handle_b_hit_y(px(b + 4));
}

// The selection overlay.
struct Overlay {
    // The word the window receives as the popup's kind; empty means that no popup is open.
    std::string_view word;
    std::vector<select::Item> rows;
    // The message of a popup that has no rows of choices.
    std::string_view text;
    // The height to reserve, counted in rows. It is separate from the size of rows because a
    // message has none yet still needs room: the two messages count 2 and 3.
    std::uint32_t counted_rows;
    std::uint32_t width;
};

// Zero is a real popup here, the message about the missing browser. A closed popup is any number
// without a case of its own, such as 2.
Overlay overlay_of(std::uint8_t popup) {
    using select::Item;
    switch (popup) {
        case 3:
            return {"selection", {Item::Highlight, Item::AddNote, Item::Search}, "", 3, 247};
        case 4:
            return {"made", {Item::RemoveHighlight, Item::AddNote, Item::Search}, "", 3, 400};
        case 5:
            return {"noted", {Item::DeleteAnnotation, Item::EditNote, Item::Search}, "", 3, 403};
        case 6:
            return {"search", {Item::Back, Item::SearchInBook, Item::SearchWikipedia, Item::SearchWeb}, "", 4, 396};
        case 0:
            return {"nobrowser", {}, "This device has no browser, so Wikipedia cannot open here.", 2, 396};
        case 1:
            return {"nobrowser", {}, "Web browser: work in progress. Coming in a future release.", 3, 396};
        default:
            return {"", {}, "", 0, 247};
    }
}

void overlay(const ReaderWindow& w, const View& v) {
    const auto g = v.geom();
    const Overlay o = overlay_of(v.popup);
    w.set_popup_kind(qs(o.word));
    const auto* boxes = selection_boxes(v);
    std::vector<readerui::PopupRow> rows;
    // Without boxes there is nothing to anchor to: the kind is still written, but the rows are
    // cleared and the position keeps its last value.
    if (!o.word.empty() && boxes) {
        for (const select::Item item : o.rows) {
            const select::PopupRow row = select::row_of(item);
            rows.push_back({qs(row.label), row.back, row.deeper});
        }
        // Room above is 89 pixels for each row and 100 more. Three rows need 367, so a first box
        // at y 400 has the popup above it, while one at y 300 anchors it to the last box.
        const bool above = boxes->front().y >= o.counted_rows * 89 + 100;
        const Rect& anchor = above ? boxes->front() : boxes->back();
        const Rect box = g.popup_box(o.counted_rows, o.width, v.selection->x, anchor);
        w.set_popup_x(px(box.x));
        w.set_popup_y(px(box.y));
        w.set_popup_width(px(box.width));
        w.set_popup_height(px(box.height));
        // Worked out from the finished box, because popup_box may have placed it elsewhere than
        // over the selection's x.
        w.set_popup_notch_x(px(g.popup_notch_x(box, v.selection->x)));
        // The box's own rule may still put it above the last box; the notch
        // follows where the box went.
        w.set_popup_below(box.y > anchor.y);
    }
    w.set_popup_rows(std::move(rows));
    w.set_popup_text(qs(o.text));
    // Over an open dictionary card the popup's area is the card's own rectangle, repeated here
    // with the values that dictionary() writes. Otherwise all four are zero.
    const bool framed = v.dict_card && !o.word.empty();
    w.set_popup_area_x(framed ? 31 : 0);
    w.set_popup_area_y(framed ? px(dict_top(v)) : 0);
    w.set_popup_area_width(framed ? px(sub(v.width, kDictInset)) : 0);
    w.set_popup_area_height(framed ? 647 : 0);
}

// The questions: deleting a mark, or the progress-sync offer.
void questions(const ReaderWindow& w, const View& v) {
    // The three tables are parallel and indexed by v.ask, and the test below admits 0 to 2.
    // Another kind of mark needs an entry in each table and a higher bound.
    static constexpr std::string_view kKey[] = {"highlight", "annotation", "bookmark"};
    static constexpr std::string_view kTitle[] = {"Delete highlight", "Delete annotation", "Delete bookmark"};
    static constexpr std::string_view kText[] = {
        "This will remove the highlight from this book. Are you sure?",
        "This highlight has a note attached to it. Are you sure you want to delete it?",
        "This will remove the bookmark from this page. Are you sure?",
    };
    // Centres the card's 884 pixels: x is 190 in a window 1264 wide.
    const std::uint32_t x = sub(v.width, 884) / 2;
    std::uint32_t y = 0;
    // A pending deletion is asked before the sync offer, even when both are present.
    if (v.ask < 3) {
        const auto* boxes = selection_boxes(v);
        bool stem = false;
        // The card's height of 429 plus 37 for the stem. A last box at y 700 puts the card at 234,
        // so it ends at 663, 37 pixels above the box.
        if (boxes && boxes->back().y >= 466) {
            y = boxes->back().y - 466;
            stem = true;
        } else {
            const std::uint32_t bottom = boxes ? boxes->back().y + boxes->back().height : 0;
            // Below the selection the card keeps 38 pixels of distance: a box ending at 340 puts
            // it at 378. The floor of 43 is that same distance from row 5, and it also serves a
            // bookmark or any other question asked with no selection.
            y = !boxes || bottom < 5 ? 43 : bottom + 38;
        }
        w.set_ask_kind(qs(kKey[v.ask]));
        w.set_ask_title(qs(kTitle[v.ask]));
        w.set_ask_body(qs(kText[v.ask]));
        w.set_ask_cancel_text(QStringLiteral("Cancel"));
        w.set_ask_confirm_text(QStringLiteral("Continue"));
        w.set_ask_stem_shown(stem);
        w.set_ask_above(stem);
        // The rectangle has to have the width and height set at the end of this function, or the
        // stem would be placed for a different card.
        const Rect s = v.geom().ask_stem({x, y, 884, 429}, v.selection ? v.selection->x : 0);
        w.set_ask_stem_x(px(s.x));
        w.set_ask_stem_y(px(s.y));
    } else if (v.question) {
        // The sync offer belongs to no place on the page, so it is centred: y is 625 at height
        // 1680.
        y = sub(v.height, 429) / 2;
        w.set_ask_kind(QStringLiteral("sync"));
        w.set_ask_title(qs(v.question->title));
        w.set_ask_body(qs(v.question->text));
        w.set_ask_cancel_text(QStringLiteral("Not now"));
        w.set_ask_confirm_text(QStringLiteral("Yes"));
        w.set_ask_stem_shown(false);
        w.set_ask_above(false);
    } else {
        // The empty kind closes the question; the return leaves the card's last geometry alone.
        w.set_ask_kind(QString());
        return;
    }
    w.set_ask_x(px(x));
    w.set_ask_y(px(y));
    w.set_ask_width(884);
    w.set_ask_height(429);
    w.set_ask_cancel_x(px(x + 58));
    w.set_ask_confirm_x(px(x + 278));
    w.set_ask_buttons_y(px(y + 291));
}

// The note editor, the slider's picture card and the keyboard flag.
void editor_and_picture(const ReaderWindow& w, const View& v) {
    const bool editing = v.note_editor.open();
    w.set_note_open(editing);
    w.set_note_heading(QString::fromLatin1(v.note_editor.mode == select::Editor::Editing ? "Edit note" : "Add note"));
    // The quote and the text are blanked when the editor is closed, so a later note does not start
    // out with the words of the last one.
    w.set_note_quote(qs(editing ? v.note_editor.passage : ""));
    w.set_note_text(qs(editing ? v.note_editor.text : ""));
    w.set_note_box_y(393);
    // The lower limit for the box: the keyboard's top when it lies inside the window, otherwise 25
    // pixels above the bottom edge.
    const std::uint32_t keyboard =
        v.keyboard_top != 0 && v.keyboard_top < v.height ? v.keyboard_top : sub(v.height, 25);
    // The 445 is the box's top at 393 and 52 pixels of space below it. With the keyboard at 1100
    // the height is 655 and the box ends at 1048.
    w.set_note_box_height(px(sub(keyboard, 445)));
    w.set_note_editor_x(66);
    w.set_note_editor_width(px(sub(v.width, 132)));

    w.set_card_tabs_shown(v.picture_card.has_value());
    if (v.picture_card) {
        // Multiplying before dividing keeps the fraction from being cut to zero: 1264 * 3 / 5 is
        // 758, while 3 / 5 alone is 0. The last value, three tenths, is half the card's height.
        const std::uint32_t cw = v.width * 3 / 5, ch = v.height * 3 / 5, tenths3 = v.height * 3 / 10;
        // Centres the card in the window less 178 pixels: at height 1680 the middle is 751, so the
        // card starts at 247.
        const std::uint32_t top = sub(sub(v.height, 178) / 2, tenths3);
        w.set_card_x(px((v.width - cw) / 2));
        w.set_card_y(px(top));
        w.set_card_width(px(cw));
        w.set_card_height(px(ch));
        // Half of the tabs' 614 is taken from the card's middle. In the same window that is 751 -
        // 307, so the tabs run from 444 to 1058.
        w.set_card_tabs_y(px(sub(tenths3 + top, 307)));
        w.set_card_tab_height(614);
        w.set_card_tab_width(122);
        w.set_card_tab2_x(px(sub(v.width, 122)));
    }
    // Besides the note editor, only the search sheet shows the keyboard, and there just until a
    // search starts. Without key caps it stays hidden in both cases.
    w.set_show_keyboard(!v.caps.empty() && (editing || (v.sheet == 3 && !v.searching && !v.searched)));
}

// The settings screen.
void settings(const ReaderWindow& w, const View& v) {
    const auto g = v.geom();
    w.set_settings_shown(v.settings_open);
    w.set_page_buttons(v.page_buttons);
    const std::uint32_t page = v.settings_page;
    const std::uint32_t pages = v.settings_pages();
    w.set_settings_page(static_cast<int>(page));
    w.set_settings_pages(static_cast<int>(pages));
    w.set_settings_page_text(qs(orvell_records::settings::page_of(page, pages)));
    // Kept for the whole function, since the open menu further down looks for its row in this
    // list.
    const auto rows = v.set_rows();
    std::vector<readerui::SetRow> set_rows;
    set_rows.reserve(rows.size());
    for (const SetRow& r : rows)
        // A dictionary's row shows its header's title and languages.
        set_rows.push_back({qs(r.key), qs(outside(r.label, kTitleMost)), qs(outside(r.value, kTitleMost)),
                            px(r.label_cap_top), px(r.row_height),
                            static_cast<int>(r.kind), px(r.rule), px(r.row_top), r.on});
    w.set_settings_rows(std::move(set_rows));
    std::string_view heading, subheading, note;
    std::uint32_t note_y = 0;
    if (page == 0) {
        heading = "Reading Progress";
        subheading = "Page Appearance";
        note = "If chapter progress is unavailable, the indicator shows your position in the whole book.";
        note_y = 656;
    } else if (page == 1) {
        heading = "Onscreen Controls";
        // Page button setting 2 drops the second heading.
        subheading = v.page_buttons == 2 ? "" : "Button Controls";
        note = "Pick a tap layout for turning pages and opening the reading controls.";
        note_y = 351;
    } else {
        heading = "Dictionaries";
        // The note stays empty once there is at least one dictionary.
        if (v.dictionaries.empty())
            note =
                "No dictionaries yet. Put each one in its own folder under dict on the card, with its .ifo, .idx "
                "and .dict or .dict.dz together, and it will be here the next time a book is opened.";
        note_y = 357;
    }
    w.set_settings_heading(qs(heading));
    w.set_settings_subheading(qs(subheading));
    w.set_settings_note(qs(note));
    w.set_settings_note_y(px(note_y));
    w.set_settings_band_y(px(g.set_band(page, 0).y));
    w.set_settings_band2_y(px(g.set_band(page, 1).y));
    // The tap-layout picker's chosen cell (the window's settings_tile_style)
    // is the tap layout; the page-button block's segment the keys' way.
    w.set_settings_segment(v.buttons_inverted ? 1 : 0);
    w.set_settings_tile_style(v.layout);
    std::vector<readerui::MenuRow> menu;
    if (v.settings_menu) {
        // The rows have to be filled before the menu's box is asked for, because its size depends
        // on how many there are.
        for (const MenuRow& m : v.set_menu_rows(*v.settings_menu)) menu.push_back({qs(m.label), m.chosen});
        const std::string_view key = v.settings_menu->key();
        // Finds the row the menu belongs to by its key, so the box can be placed beside it. A key
        // that is not on the shown page counts as position 0.
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const SetRow& r) { return r.key == key; });
        const auto position = static_cast<std::uint32_t>(at == rows.end() ? 0 : at - rows.begin());
        const Rect box = g.set_menu(page, position, static_cast<std::uint32_t>(menu.size()));
        w.set_settings_menu_title(qs(key));
        w.set_settings_menu_x(px(box.x));
        w.set_settings_menu_y(px(box.y));
        // The menu's design calls its extent down the page its width.
        w.set_settings_menu_width(px(box.height));
    } else {
        // The empty title marks a closed menu; its position is left as it was.
        w.set_settings_menu_title(QString());
    }
    w.set_settings_menu_rows(std::move(menu));
}

// The more menu; the details card.
void more_and_details(const ReaderWindow& w, const View& v) {
    w.set_more_rows({{QStringLiteral("View Details"), false},
                     {QStringLiteral("Dictionary"), false},
                     {QStringLiteral("Hints and Tips"), false}});
    w.set_more_open(v.panel == 9);

    w.set_details_title(qs(outside(v.place.title, kTitleMost)));
    w.set_details_author(qs(outside(v.author, kTitleMost)));
    // Tab 0 is the synopsis and 1 the details; any other number leaves the word empty.
    w.set_details_view(QString::fromLatin1(v.details_tab == 0 ? "synopsis" : v.details_tab == 1 ? "details" : ""));
    const bool tall = v.height >= 1680;
    w.set_details_tabs_y(tall ? 787 : 550);
    w.set_details_text_y(tall ? 895 : 658);
    // Lower windows keep 110 pixels free under the text. At exactly 1680 both rules agree on 1570,
    // so the bottom does not jump at the threshold.
    w.set_details_bottom_y(tall ? 1570 : px(sub(v.height, 110)));
    const std::uint32_t pages = v.detail_pages();
    w.set_details_lines(texts(v.detail_lines()));
    // The page is counted from 0 inside the view and shown from 1.
    w.set_details_page_text(qs("Page " + std::to_string(v.details_page + 1) + " of " + std::to_string(pages)));
    w.set_details_paged(pages > 1);
    w.set_stats_shown(v.stats_open);
}

// The reading statistics.
void statistics(const ReaderWindow& w, const View& v, const Band& place) {
    using orvell_records::speed::tenths;
    // The book's own speed, or the total when the book has too little reading; band_place()
    // decides.
    const auto& r = place.speed;
    // Tenths of an hour, rounded by adding half the divisor: 5580 seconds give (55800 + 1800) /
    // 3600 = 16 tenths.
    w.set_stats_hours(qs(tenths((10 * r.seconds + 1800) / 3600)));
    // Minutes per sitting, rounded the same way: 5000 seconds in 3 sittings give (5000 + 90) / 180
    // = 28. No sittings give 0 instead of a division by zero.
    const std::uint64_t per_sitting = r.sessions ? (r.seconds + 30 * r.sessions) / (60 * r.sessions) : 0;
    w.set_stats_minutes_per_session(qs(std::to_string(per_sitting)));
    // Tenths of a page per minute, cut and not rounded: 45 pages in 1800 seconds are 27000 / 1800
    // = 15. The lower limit on seconds also keeps the divisor above zero.
    w.set_stats_pages_per_minute(qs(tenths(r.pages > 0 && r.seconds >= 30 ? 600 * r.pages / r.seconds : 0)));
    w.set_stats_total_hours(qs(tenths((10 * v.total_speed.seconds + 1800) / 3600)));
    w.set_stats_books_finished(qs(std::to_string(v.roll.finished)));
    w.set_stats_book_percent(static_cast<int>(place.where.percent()));
    const std::uint64_t n = place.where.chapter_pages;
    const std::uint64_t k = place.where.chapter_page;
    // Only the pages before the current one count as read: on page 5 of 20 it is 4 * 100 / 20 = 20
    // percent, and on the last page 95. A chapter page of 0 counts as none read, the minimum holds
    // the result to 100, and a chapter without pages gives 0.
    w.set_stats_chapter_percent(n ? static_cast<int>(std::min(n, k > 0 ? k - 1 : 0) * 100 / n) : 0);
    w.set_stats_finished_percent(static_cast<int>(v.roll.finished_percent()));
}

}  // namespace

void publish_cards(const ReaderWindow& window, const View& view) {
    dictionary(window, view);
    note_card(window, view);
    handles(window, view);
    overlay(window, view);
    questions(window, view);
    editor_and_picture(window, view);
    settings(window, view);
    more_and_details(window, view);
    // Built again from the unchanged view, so the statistics use the same place and speed as the
    // bands of this publish.
    statistics(window, view, band_place(view));
}

}  // namespace velmar_reader::view

namespace velmar_reader::app {

void publish_wikipedia(const readerui::ReaderWindow& window, wikipedia::Page* page, std::uint32_t width,
                       std::uint32_t height) {
    using view::qs;
    // Wrapping measures many texts one by one, so it is done just when the card's stored size
    // differs from the window's.
    if (page && (page->wrapped_width != width || page->wrapped_height != height)) {
        // Measured before the batch opens, so each candidate is laid out in
        // the plain style at once.
        window.set_probe_bold(false);
        const auto measure = view::window_measure(window);
        // The plain style is passed for each text, as all the lines below the title are shown in
        // it.
        page->rewrap(width, height, [&](std::string_view text) { return measure(text, false); });
    }
    // Opened only after the measuring, because widths read inside a batch would not reflect the
    // text just set.
    auto batch = window.batch();
    window.set_wiki_open(page != nullptr);
    // For a closed card the flag alone is written; the old title and lines stay behind it.
    if (!page) return;
    // Needed even without a new wrap, since measuring a dictionary card may have left the probe in
    // the example style.
    window.set_probe_bold(false);
    window.set_wiki_article(page->whole);
    window.set_wiki_can_read_more(page->loaded);
    window.set_wiki_title(qs(view::outside(page->title, view::kTitleMost)));
    window.set_wiki_page(static_cast<int>(page->page));
    window.set_wiki_pages(static_cast<int>(page->page_count()));
    // The title is repeated as the first row of every card page, flagged as a headword.
    std::vector<readerui::SenseRow> rows{{qs(view::outside(page->title, view::kTitleMost)), 0, true}};
    // Uses the height the lines were wrapped for, which keeps the rows per page in step with the
    // wrapping.
    const std::size_t per = wikipedia::lines_per_card_page(page->wrapped_height, page->whole);
    const std::size_t from = std::min(page->lines.size(), static_cast<std::size_t>(page->page) * per);
    const std::size_t to = std::min(page->lines.size(), from + per);
    for (std::size_t i = from; i < to; ++i) rows.push_back({qs(page->lines[i]), 0, false});
    window.set_wiki_lines(std::move(rows));
}

}  // namespace velmar_reader::app
