// Home's books written into the window: the shelf and recent strips, the
// carousel's cards, the wide carousel's and the two side cards, from the
// record the library's state fills (velmar_launcher/home.h).
#include <string>
#include <vector>

#include <QImage>
#include <QString>

#include "features/library/library.h"
#include "features/pictures.h"
#include "velmar_launcher/home.h"

namespace velmar_launcher::features::library {

namespace home = ::velmar_launcher::home;
namespace recents = ::velmar_launcher::recents;
using ui::BookRow;
using ui::CoverCard;

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }
// The covers' pixels are shared with the window, not copied.
QImage picture(const imgcache::Picture& grey) { return cover_picture(grey); }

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

void show(const HomeRecord& v, HomeView& view) {
    view.home_lists_caption = v.count_label;
    view.home_books_empty_text = v.empty_hint;
    // The carousel's cards: left, centre, right in the record; the window's
    // card 1 is right of the current book, 2 left of it, 3 the book.
    const home::Card* three[3] = {&v.carousel[2], &v.carousel[0], &v.carousel[1]};
    view.carousel_card_1_shown = three[0]->shown;
    view.carousel_card_2_shown = three[1]->shown;
    view.carousel_card_3_shown = three[2]->shown;
    view.carousel_card_1_width = static_cast<float>(three[0]->width);
    view.carousel_card_2_width = static_cast<float>(three[1]->width);
    view.carousel_card_3_width = static_cast<float>(three[2]->width);
    view.carousel_card_1_x = static_cast<float>(three[0]->x);
    view.carousel_card_2_x = static_cast<float>(three[1]->x);
    view.carousel_card_3_x = static_cast<float>(three[2]->x);
    // The wide carousel, far left to far right in the record; the window's
    // cards 1 and 2 are right and left of the book, 3 the book, 4 and 5 the
    // far right and far left. Its centre and inner covers show by the
    // carousel's flags (the same books); wide_card_1_shown and
    // wide_card_2_shown are the far right's and the far left's.
    const home::Card* five[5] = {&v.wide[3], &v.wide[1], &v.wide[2], &v.wide[4], &v.wide[0]};
    view.wide_card_1_shown = v.wide[4].shown;
    view.wide_card_2_shown = v.wide[0].shown;
    float* wide_width[5] = {&view.wide_card_1_width, &view.wide_card_2_width, &view.wide_card_3_width,
                            &view.wide_card_4_width, &view.wide_card_5_width};
    float* wide_x[5] = {&view.wide_card_1_x, &view.wide_card_2_x, &view.wide_card_3_x, &view.wide_card_4_x,
                        &view.wide_card_5_x};
    for (int n = 0; n < 5; ++n) {
        *wide_width[n] = static_cast<float>(five[n]->width);
        *wide_x[n] = static_cast<float>(five[n]->x);
    }

    // The two side cards. Their nine texts, in order: the card's key, its
    // title, the figure, the line under it, the phrases, the note, the
    // figure's label, the caller's own line, and none; their lines are the
    // seven day bars, oldest first, as numbers 0 to 1.
    const auto side = [](const home::CardSlot& c, int& kind, float& fraction, std::vector<std::string>& lines,
                         float& width, std::string* (&texts)[9]) {
        const std::string t[9] = {c.key,         c.title,        c.lines.figure, c.lines.heading, c.lines.line,
                                  c.lines.note, c.lines.label, c.lines.detail, std::string()};
        kind = static_cast<int>(c.kind);
        fraction = c.lines.progress;
        lines.clear();
        for (float b : c.lines.bars) lines.push_back(QString::number(static_cast<double>(b)).toStdString());
        width = static_cast<float>(c.cover_width);
        for (int n = 0; n < 9; ++n) *texts[n] = t[n];
    };
    std::string* left[9] = {&view.left_card_text_1, &view.left_card_text_2, &view.left_card_text_3,
                            &view.left_card_text_4, &view.left_card_text_5, &view.left_card_text_6,
                            &view.left_card_text_7, &view.left_card_text_8, &view.left_card_text_9};
    std::string* right[9] = {&view.right_card_text_1, &view.right_card_text_2, &view.right_card_text_3,
                             &view.right_card_text_4, &view.right_card_text_5, &view.right_card_text_6,
                             &view.right_card_text_7, &view.right_card_text_8, &view.right_card_text_9};
    side(v.left_card, view.left_card_kind, view.left_card_fraction, view.left_card_lines, view.left_card_width, left);
    side(v.right_card, view.right_card_kind, view.right_card_fraction, view.right_card_lines, view.right_card_width,
         right);
}

void write(const ui::MainWindowBase& w, const HomeRecord& v) {
    auto batch = w.batch();
    HomeView view;
    show(v, view);
    view.apply(w);

    // Beside the view, the rows and cards that carry covers (their pixels
    // shared, not copied) and the side cards' pictures.
    std::vector<BookRow> shelf, recent;
    for (const auto& c : v.first_strip) shelf.push_back(cover_row(c));
    for (const auto& c : v.second_strip) recent.push_back(cover_row(c));
    w.set_home_shelf_rows(std::move(shelf));
    w.set_home_book_rows(std::move(recent));
    w.set_carousel_card_1(card(v.carousel[2]));
    w.set_carousel_card_2(card(v.carousel[0]));
    w.set_carousel_card_3(card(v.carousel[1]));
    w.set_wide_card_1(card(v.wide[3]));
    w.set_wide_card_2(card(v.wide[1]));
    w.set_wide_card_3(card(v.wide[2]));
    w.set_wide_card_4(card(v.wide[4]));
    w.set_wide_card_5(card(v.wide[0]));
    w.set_left_card_picture(picture(v.left_card.cover));
    w.set_right_card_picture(picture(v.right_card.cover));
}

}  // namespace velmar_launcher::features::library
