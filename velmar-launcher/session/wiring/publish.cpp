#include "wiring/publish.h"

#include "wiring/window_values.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include "velmar_launcher/apps_list.h"
#include "velmar_launcher/home.h"
#include "modules/view.h"

namespace velmar_launcher::ui {

namespace {

using values::picture;
using values::text;
using values::texts;

BookRow cover_row(const recents::HomeCover& cover) {
    BookRow row;
    row.title = text(cover.title);
    row.subtitle = text(cover.progress);
    row.cover = picture(cover.picture);
    row.has_cover = cover.has_picture;
    row.cover_width = static_cast<float>(cover.width);
    return row;
}

CoverCard card(const home::Card& c) {
    CoverCard out;
    out.cover = picture(c.cover.picture);
    out.has_cover = c.cover.has_picture;
    out.line_one = text(c.cover.title);
    out.line_two = text(c.cover.progress);
    out.cover_width = static_cast<float>(c.width);
    return out;
}

}  // namespace

// ---- the session's modules ------------------------------------------------

void publish(const MainWindow& w, const modules::Navigation& v) {
    auto batch = w.batch();
    w.set_current_page(text(v.current_page));
    w.set_open_panel(text(v.open_panel));
}

// ---- the launcher library's page records ----------------------------------

void publish(const MainWindow& w, const library::AppsListView& v) {
    auto batch = w.batch();
    w.set_apps_category_choices(texts(v.apps_filter_labels));
    w.set_apps_category_index(v.apps_filter_index);
    w.set_apps_sort_label(text(v.apps_sort_label));
    std::vector<AppEntryRecord> rows;
    rows.reserve(v.apps_rows.size());
    for (const auto& r : v.apps_rows) {
        rows.push_back(AppEntryRecord{text(r.blurb), text(std::string(velmar_ui::apps::name(r.category))), text(r.version),
                                      text(r.name), static_cast<int>(r.glyph)});
    }
    w.set_app_rows(std::move(rows));
    w.set_apps_page_count(v.apps_page_count);
    w.set_apps_page(v.apps_page);
    w.set_apps_empty_title(text(v.apps_empty_title));
    w.set_apps_empty_text(text(v.apps_empty_hint));
}

void publish(const MainWindow& w, const home::HomeView& v) {
    auto batch = w.batch();
    std::vector<BookRow> shelf, recent;
    for (const auto& c : v.first_strip) shelf.push_back(cover_row(c));
    for (const auto& c : v.second_strip) recent.push_back(cover_row(c));
    w.set_home_shelf_rows(std::move(shelf));
    w.set_home_book_rows(std::move(recent));
    w.set_home_lists_caption(text(v.count_label));
    w.set_home_books_empty_text(text(v.empty_hint));

    // The carousel's cards: left, centre, right in the record; the window's
    // card 1 is right of the current book, 2 left of it, 3 the book.
    const home::Card* three[3] = {&v.carousel[2], &v.carousel[0], &v.carousel[1]};
    w.set_carousel_card_1(card(*three[0]));
    w.set_carousel_card_2(card(*three[1]));
    w.set_carousel_card_3(card(*three[2]));
    w.set_carousel_card_1_shown(three[0]->shown);
    w.set_carousel_card_2_shown(three[1]->shown);
    w.set_carousel_card_3_shown(three[2]->shown);
    w.set_carousel_card_1_width(static_cast<float>(three[0]->width));
    w.set_carousel_card_2_width(static_cast<float>(three[1]->width));
    w.set_carousel_card_3_width(static_cast<float>(three[2]->width));
    w.set_carousel_card_1_x(static_cast<float>(three[0]->x));
    w.set_carousel_card_2_x(static_cast<float>(three[1]->x));
    w.set_carousel_card_3_x(static_cast<float>(three[2]->x));
    // The wide carousel, far left to far right in the record; the window's
    // cards 1 and 2 are right and left of the book, 3 the book, 4 and 5 the
    // far right and far left. Its centre and inner covers show by the
    // carousel's flags (the same books); wide_card_1_shown and
    // wide_card_2_shown are the far right's and the far left's.
    const home::Card* five[5] = {&v.wide[3], &v.wide[1], &v.wide[2], &v.wide[4], &v.wide[0]};
    w.set_wide_card_1_shown(v.wide[4].shown);
    w.set_wide_card_2_shown(v.wide[0].shown);
    const auto put_wide = [&](int n, const home::Card& c) {
        switch (n) {
        case 1:
            w.set_wide_card_1(card(c)), w.set_wide_card_1_width(static_cast<float>(c.width)),
                w.set_wide_card_1_x(static_cast<float>(c.x));
            break;
        case 2:
            w.set_wide_card_2(card(c)), w.set_wide_card_2_width(static_cast<float>(c.width)),
                w.set_wide_card_2_x(static_cast<float>(c.x));
            break;
        case 3:
            w.set_wide_card_3(card(c)), w.set_wide_card_3_width(static_cast<float>(c.width)),
                w.set_wide_card_3_x(static_cast<float>(c.x));
            break;
        case 4:
            w.set_wide_card_4(card(c)), w.set_wide_card_4_width(static_cast<float>(c.width)),
                w.set_wide_card_4_x(static_cast<float>(c.x));
            break;
        default:
            w.set_wide_card_5(card(c)), w.set_wide_card_5_width(static_cast<float>(c.width)),
                w.set_wide_card_5_x(static_cast<float>(c.x));
            break;
        }
    };
    for (int n = 1; n <= 5; ++n) put_wide(n, *five[n - 1]);

    // The two side cards. Their nine texts, in order: the card's key, its
    // title, the figure, the line under it, the phrases, the note, the
    // figure's label, the caller's own line, and none; their lines are the
    // seven day bars, oldest first, as numbers 0 to 1.
    const auto side = [&](const home::CardSlot& c, bool left) {
        const QString t[9] = {text(c.key),       text(c.title),      text(c.lines.figure),
                              text(c.lines.heading), text(c.lines.line), text(c.lines.note),
                              text(c.lines.label), text(c.lines.detail), QString()};
        QStringList bars;
        for (float b : c.lines.bars) bars << QString::number(static_cast<double>(b));
        if (left) {
            w.set_left_card_kind(static_cast<int>(c.kind));
            w.set_left_card_fraction(c.lines.progress);
            w.set_left_card_lines(bars);
            w.set_left_card_width(static_cast<float>(c.cover_width));
            w.set_left_card_picture(picture(c.cover));
            w.set_left_card_text_1(t[0]), w.set_left_card_text_2(t[1]), w.set_left_card_text_3(t[2]);
            w.set_left_card_text_4(t[3]), w.set_left_card_text_5(t[4]), w.set_left_card_text_6(t[5]);
            w.set_left_card_text_7(t[6]), w.set_left_card_text_8(t[7]), w.set_left_card_text_9(t[8]);
        } else {
            w.set_right_card_kind(static_cast<int>(c.kind));
            w.set_right_card_fraction(c.lines.progress);
            w.set_right_card_lines(bars);
            w.set_right_card_width(static_cast<float>(c.cover_width));
            w.set_right_card_picture(picture(c.cover));
            w.set_right_card_text_1(t[0]), w.set_right_card_text_2(t[1]), w.set_right_card_text_3(t[2]);
            w.set_right_card_text_4(t[3]), w.set_right_card_text_5(t[4]), w.set_right_card_text_6(t[5]);
            w.set_right_card_text_7(t[6]), w.set_right_card_text_8(t[7]), w.set_right_card_text_9(t[8]);
        }
    };
    side(v.left_card, true);
    side(v.right_card, false);
}

}  // namespace velmar_launcher::ui
