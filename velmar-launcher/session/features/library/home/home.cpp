/*
 * Turns the recent books and the reading statistics into what Home shows: two strips of covers, a
 * three-card and a five-card carousel, and two side cards. The show functions each fill their part
 * of a Record, and write() then copies that Record to the window in one batch. The carousels
 * choose books by slot, size them with card_width and get pictures through cover_for. card_slots
 * gives the same books and heights, so covers can be made ahead with the sizes show_cards will ask
 * for.
 */
#include "features/library/home/home.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <QImage>
#include <QString>

#include "features/pictures.h"
#include "window/main_window.h"

namespace velmar_launcher::features::library::home {

namespace {

// The remainder of a negative number is negative in C++, so m is added before the second
// remainder: centre 0, step -1 and n 5 give -1, then 4. n must not be 0.
std::size_t wrap(std::size_t centre, std::ptrdiff_t step, std::size_t n) {
    const auto m = static_cast<std::ptrdiff_t>(n);
    return static_cast<std::size_t>(((static_cast<std::ptrdiff_t>(centre) + step) % m + m) % m);
}

// Cards in the order they are shown (centre first, then outwards), so that
// a repeat of an index already shown is the one hidden.
template <std::size_t N>
std::array<Slot, N> cards(std::size_t count, std::size_t position, const std::array<std::ptrdiff_t, N>& steps,
                          const std::array<std::size_t, N>& show_order) {
    std::array<Slot, N> out{};
    const std::size_t n = std::min(count, kCarouselBooks);
    if (n == 0) return out;
    // A position past the end falls back to the last usable book. n is at least 1 here, so n - 1
    // cannot wrap round.
    const std::size_t centre = std::min(position, n - 1);
    std::vector<std::size_t> seen;
    for (const std::size_t k : show_order) {
        const std::ptrdiff_t step = steps[k];
        Slot s;
        // From three books on, the row is a ring. With one or two it has ends: for two books at
        // centre 0, step -1 falls outside and stays hidden, while step 1 shows book 1.
        if (n >= 3) {
            s = {wrap(centre, step, n), true};
        } else {
            const auto at = static_cast<std::ptrdiff_t>(centre) + step;
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(n)) s = {static_cast<std::size_t>(at), true};
        }
        // Three books in five slots at centre 0 give 0, 2, 1, then 1 and 2 again, so both far
        // cards are hidden. With four books only the far right one repeats.
        if (s.shown && std::find(seen.begin(), seen.end(), s.index) != seen.end()) s.shown = false;
        if (s.shown) seen.push_back(s.index);
        out[k] = s;
    }
    return out;
}

// One card as it is laid out, before it goes to the record's rows.
struct Card {
    HomeCover cover;
    double x = 0;
    double width = 0;
    bool shown = false;
};

// The full cover is fetched first because its proportions decide the width, and the fitted picture
// is then asked for at exactly that width and height. The width goes back through the reference as
// well as in the cover, since the caller lays cards out with it.
HomeCover cover_for(const Recent& r, const recents::CoverSource& covers, double height, double& width) {
    const recents::Picture full = recents::cover_image(covers, {r});
    width = card_width(full, height);
    HomeCover c;
    c.picture = recents::cover_or_placeholder(covers, {r}, true, width, height);
    // Without a fitted picture the full one serves. That may be null too, which has_picture then
    // records.
    if (!c.picture) c.picture = full;
    c.has_picture = c.picture != nullptr;
    c.width = width;
    c.title = r.title;
    c.progress = orvell_records::stats::progress_label(r);
    return c;
}

// Adds to written the number of rows that had to change. A strip of a different length is replaced
// whole and counts every new row; at equal length only differing rows are moved in, so one changed
// cover out of four adds 1.
void write_strip(std::vector<HomeCover>& strip, std::vector<HomeCover>&& rows, std::size_t& written) {
    if (strip.size() != rows.size()) {
        written += rows.size();
        strip = std::move(rows);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!(strip[i] == rows[i])) {
            strip[i] = std::move(rows[i]);
            ++written;
        }
    }
}

// One of the two statistics card slots at Home's foot.
struct CardSlot {
    std::string key;  // "stats" or "weather"
    std::string title;
    orvell_records::stats::CardLines lines;
    std::uint32_t kind = 0;  // the card's glyph kind; 21 for the book's cover
    recents::Picture cover;
    double cover_width = 46;
};

// A side card under the window's rows. Its nine texts, in order: the card's
// key, its title, the figure, the line under it, the phrases, the note, the
// figure's label, the caller's own line, and none; its lines are the seven
// day bars, oldest first, as numbers 0 to 1.
void side(const CardSlot& c, int& kind, float& fraction, std::vector<std::string>& lines, float& width,
          recents::Picture& picture, std::string* const (&texts)[9]) {
    // The ninth text is an empty string and is written like the others, so nothing from an earlier
    // fill stays in that field. The order must match the order of the pointers each caller passes.
    const std::string t[9] = {c.key,        c.title,       c.lines.figure, c.lines.heading, c.lines.line,
                              c.lines.note, c.lines.label, c.lines.detail, std::string()};
    kind = static_cast<int>(c.kind);
    fraction = c.lines.progress;
    lines.clear();
    // QString::number writes up to six significant digits with a point whatever the locale, so 0.5
    // becomes "0.5".
    for (float b : c.lines.bars) lines.push_back(QString::number(static_cast<double>(b)).toStdString());
    width = static_cast<float>(c.cover_width);
    picture = c.cover;
    for (int n = 0; n < 9; ++n) *texts[n] = t[n];
}

QString text(const std::string& s) { return QString::fromStdString(s); }

ui::BookRow cover_row(const HomeCover& cover) {
    ui::BookRow row;
    row.title = text(cover.title);
    row.subtitle = text(cover.progress);
    row.cover = cover_picture(cover.picture);
    row.has_cover = cover.has_picture;
    row.cover_width = static_cast<float>(cover.width);
    return row;
}

ui::CoverCard card(const HomeCover& c) {
    ui::CoverCard out;
    out.cover = cover_picture(c.picture);
    out.has_cover = c.has_picture;
    out.line_one = text(c.title);
    out.line_two = text(c.progress);
    out.cover_width = static_cast<float>(c.width);
    return out;
}

}  // namespace

// Slots run left, centre, right, while the second list fills the centre first. With two books at
// position 1, the left slot shows book 0 and the right one is hidden.
std::array<Slot, 3> three_cards(std::size_t count, std::size_t position) {
    return cards<3>(count, position, {-1, 0, 1}, {1, 0, 2});
}

std::array<Slot, 5> five_cards(std::size_t count, std::size_t position) {
    return cards<5>(count, position, {-2, -1, 0, 1, 2}, {2, 1, 3, 0, 4});
}

// Proportions are held between 0.55 and 0.85, so a square cover at height 560 gets 476. No
// picture, or one without a size, takes the default proportions: 560 gives 422 and 60 gives 46.
// Rounding half the width and doubling it keeps the result even, so half a card is a whole number
// in the layout.
double card_width(const recents::Picture& cover, double height) {
    double aspect = 256.0 / 339.0;
    if (cover && cover->width > 0 && cover->height > 0) {
        aspect = std::clamp(static_cast<double>(cover->width) / cover->height, 0.55, 0.85);
    }
    return 2 * std::round(height * aspect * 0.5);
}

// Pairs of record index and card height, hidden slots left out. A book can appear once per
// carousel: a single book gives (0, 680) and (0, 518). The heights have to stay equal to those in
// show_cards, or covers made from this list have the wrong size.
std::vector<std::pair<std::size_t, double>> card_slots(std::size_t count, std::size_t position) {
    std::vector<std::pair<std::size_t, double>> out;
    const auto three = three_cards(count, position);
    static constexpr double kThree[3] = {560, 680, 560};
    for (std::size_t i = 0; i < 3; ++i)
        if (three[i].shown) out.emplace_back(three[i].index, kThree[i]);
    const auto five = five_cards(count, position);
    static constexpr double kFive[5] = {350, 428, 518, 428, 350};
    for (std::size_t i = 0; i < 5; ++i)
        if (five[i].shown) out.emplace_back(five[i].index, kFive[i]);
    return out;
}

// Takes the same path as show_cards, so the cover is requested at the same size. The cover and its
// width are dropped; the call is made for its effect on the cover source.
void make_card_cover(const Recent& record, const recents::CoverSource& covers, double height) {
    double width = 0;
    (void)cover_for(record, covers, height, width);
}

// The flag sits on the cache and not on this call, so it is cleared again before later requests
// use the same cache. It ends false whatever it was before, and covers.cache must not be null.
void start_card_cover(const Recent& record, const recents::CoverSource& covers, double height) {
    covers.cache->set_halfway(true);
    make_card_cover(record, covers, height);
    covers.cache->set_halfway(false);
}

std::size_t list_covers(std::size_t count) { return std::min<std::size_t>(count, 4); }

void make_list_cover(const Recent& record, const recents::CoverSource& covers) {
    // The flag is set on a copy, which leaves the caller's cover source as it was.
    recents::CoverSource kept = covers;
    kept.fits_kept = true;
    std::vector<HomeCover> made;
    recents::home_cards(made, {record}, {recents::cover_shape(covers, {record})}, 1, 0, 0, kept);
}

void show_lists(Record& home, const std::vector<Recent>& records, std::size_t count, std::uint64_t total,
                const recents::CoverSource& covers) {
    // count may be larger than the list, and the smaller of the two keeps the indexing and the
    // iterator range below inside records.
    const std::size_t n = std::min(count, records.size());
    const std::size_t wanted = list_covers(n);
    // The first frame shows these: their fits are kept for the next start,
    // and their proportions come from the covers' headers, so a start with
    // the fits kept reads no whole cover.
    std::vector<recents::Shape> shapes;
    for (std::size_t i = 0; i < wanted; ++i) shapes.push_back(recents::cover_shape(covers, {records[i]}));
    const std::vector<Recent> firsts(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(wanted));
    std::vector<HomeCover> first, second;
    recents::CoverSource kept = covers;
    kept.fits_kept = true;
    recents::home_cards(first, firsts, shapes, 4, 0, 0, kept);
    recents::home_cards(second, firsts, shapes, 3, 0, 0, kept);
    // Reset before the two strips add to it, so the figure covers this call alone.
    home.rows_written = 0;
    write_strip(home.home_shelf_rows, std::move(first), home.rows_written);
    write_strip(home.home_book_rows, std::move(second), home.rows_written);
    home.home_lists_caption = orvell_records::stats::books_label(total);
    home.home_books_empty_text = kEmptyHint;
}

void show_cards(Record& home, const std::vector<Recent>& records, std::size_t count, std::size_t position,
                const recents::CoverSource& covers) {
    const std::size_t n = std::min(count, records.size());
    // Starts from an empty card, so a hidden slot carries no cover or title. Only a shown slot's
    // index is used to read records.
    const auto fill = [&](Card& card, const Slot& slot, double height) {
        card = Card{};
        card.shown = slot.shown;
        // Hidden cards keep the width of a cover without picture, so the
        // shown ones around them stay where they belong.
        if (!slot.shown) {
            card.width = card_width(nullptr, height);
            return;
        }
        card.cover = cover_for(records[slot.index], covers, height, card.width);
    };

    // left, centre, right
    std::array<Card, 3> carousel{};
    const auto three = three_cards(n, position);
    fill(carousel[0], three[0], 560);
    fill(carousel[1], three[1], 680);
    fill(carousel[2], three[2], 560);
    auto& [left, centre, right] = carousel;
    // A tap on the centre cover opens the book it shows.
    home.carousel_index = static_cast<int>(three[1].index);
    // The middle card is centred, and each side card is placed so that its own middle lies on the
    // centre card's edge. With default widths of 514 and 422, the left card starts 211 before the
    // centre card and the right one 303 after its start.
    centre.x = (kLayoutWidth - centre.width) / 2;
    left.x = centre.x - left.width / 2;
    right.x = centre.x + centre.width - right.width / 2;

    // far left, left, centre, right, far right
    std::array<Card, 5> w{};
    const auto five = five_cards(n, position);
    static constexpr double kHeights[5] = {350, 428, 518, 428, 350};
    for (std::size_t i = 0; i < 5; ++i) fill(w[i], five[i], kHeights[i]);
    // Each position builds on the neighbour nearer the middle, so the order runs from the centre
    // outwards on both sides. Widths must already be filled, for hidden cards as well.
    w[2].x = (kLayoutWidth - w[2].width) / 2;
    w[1].x = w[2].x - w[1].width / 2;
    w[0].x = w[1].x - w[0].width / 2;
    w[3].x = w[2].x + w[2].width - w[3].width / 2;
    w[4].x = w[3].x + w[3].width - w[4].width / 2;

    // The window's card 1 is right of the current book, 2 left of it, 3 the
    // book.
    const Card* const by_row[3] = {&right, &left, &centre};
    bool* const shown[3] = {&home.carousel_card_1_shown, &home.carousel_card_2_shown, &home.carousel_card_3_shown};
    float* const width[3] = {&home.carousel_card_1_width, &home.carousel_card_2_width, &home.carousel_card_3_width};
    float* const x[3] = {&home.carousel_card_1_x, &home.carousel_card_2_x, &home.carousel_card_3_x};
    for (std::size_t k = 0; k < 3; ++k) {
        home.carousel_cards[k] = by_row[k]->cover;
        *shown[k] = by_row[k]->shown;
        *width[k] = static_cast<float>(by_row[k]->width);
        *x[k] = static_cast<float>(by_row[k]->x);
    }
    // The wide carousel's cards 1 and 2 are right and left of the book, 3
    // the book, 4 and 5 the far right and far left. Its centre and inner
    // covers show by the carousel's flags (the same books); wide_card_1_shown
    // and wide_card_2_shown are the far right's and the far left's.
    const Card* const wide_row[5] = {&w[3], &w[1], &w[2], &w[4], &w[0]};
    float* const wide_width[5] = {&home.wide_card_1_width, &home.wide_card_2_width, &home.wide_card_3_width,
                                  &home.wide_card_4_width, &home.wide_card_5_width};
    float* const wide_x[5] = {&home.wide_card_1_x, &home.wide_card_2_x, &home.wide_card_3_x, &home.wide_card_4_x,
                              &home.wide_card_5_x};
    for (std::size_t k = 0; k < 5; ++k) {
        home.wide_cards[k] = wide_row[k]->cover;
        *wide_width[k] = static_cast<float>(wide_row[k]->width);
        *wide_x[k] = static_cast<float>(wide_row[k]->x);
    }
    home.wide_card_1_shown = w[4].shown;
    home.wide_card_2_shown = w[0].shown;
    home.home_books_empty_text = kEmptyHint;
}

void show_recent(Record& home, const orvell_records::prefs::HomePrefs& prefs, const std::vector<Recent>& records,
                 std::size_t position, const std::filesystem::path& data_dir, const recents::CoverSource& covers,
                 std::int64_t now, std::int64_t offset) {
    auto summary = orvell_records::stats::Summary::load(data_dir, records, now, offset);
    // The book has to be selected before card_text fills the lines from the summary.
    summary.select_book(data_dir, position);
    CardSlot stats;
    stats.key = "stats";
    summary.card_text(stats.lines,
                      static_cast<std::uint32_t>(static_cast<orvell_records::prefs::StatsCard::Kind>(prefs.stats_card)),
                      now, offset);
    stats.title = stats.lines.label.empty() ? "READING STATS" : stats.lines.label;
    // The first frame shows it too: its fit is kept beside the shelf's.
    recents::CoverSource kept = covers;
    kept.fits_kept = true;
    // A position past the list, as with no books at all, gives a null cover instead of reading
    // outside records.
    stats.cover = position < records.size() ? recents::card_cover(kept, {records[position]}) : nullptr;
    stats.kind = stats.lines.figure_size;
    // The kind for the book's cover applies only when there is a cover to draw; otherwise the kind
    // from the lines stays.
    if (stats.kind == 22 && stats.cover) stats.kind = 21;
    // 60 is the height used for the width, and 46 is what card_width gives at that height without
    // a picture.
    stats.cover_width = stats.cover ? card_width(stats.cover, 60) : 46;

    CardSlot weather;
    weather.key = "weather";
    // Both preferences may name the same card, in which case both sides show it. Returning a
    // reference is enough because side() copies what it needs while stats and weather are still
    // alive.
    const auto pick = [&](orvell_records::prefs::Card c) -> const CardSlot& {
        return c == orvell_records::prefs::Card::Stats ? stats : weather;
    };
    side(pick(prefs.card_left), home.left_card_kind, home.left_card_fraction, home.left_card_lines,
         home.left_card_width, home.left_card_picture,
         {&home.left_card_text_1, &home.left_card_text_2, &home.left_card_text_3, &home.left_card_text_4,
          &home.left_card_text_5, &home.left_card_text_6, &home.left_card_text_7, &home.left_card_text_8,
          &home.left_card_text_9});
    side(pick(prefs.card_right), home.right_card_kind, home.right_card_fraction, home.right_card_lines,
         home.right_card_width, home.right_card_picture,
         {&home.right_card_text_1, &home.right_card_text_2, &home.right_card_text_3, &home.right_card_text_4,
          &home.right_card_text_5, &home.right_card_text_6, &home.right_card_text_7, &home.right_card_text_8,
          &home.right_card_text_9});
}

// The batch object lives until the function returns, so the view's plain values and the covers set
// after it belong to the same batch. The view cannot carry the rows, cards and pictures, which are
// converted to the window's types here.
void write(const ui::MainWindowBase& w, const Record& home) {
    auto batch = w.batch();
    static_cast<const ui::HomeView&>(home).apply(w);

    std::vector<ui::BookRow> shelf, recent;
    for (const auto& c : home.home_shelf_rows) shelf.push_back(cover_row(c));
    for (const auto& c : home.home_book_rows) recent.push_back(cover_row(c));
    w.set_home_shelf_rows(std::move(shelf));
    w.set_home_book_rows(std::move(recent));
    w.set_carousel_card_1(card(home.carousel_cards[0]));
    w.set_carousel_card_2(card(home.carousel_cards[1]));
    w.set_carousel_card_3(card(home.carousel_cards[2]));
    w.set_wide_card_1(card(home.wide_cards[0]));
    w.set_wide_card_2(card(home.wide_cards[1]));
    w.set_wide_card_3(card(home.wide_cards[2]));
    w.set_wide_card_4(card(home.wide_cards[3]));
    w.set_wide_card_5(card(home.wide_cards[4]));
    w.set_left_card_picture(cover_picture(home.left_card_picture));
    w.set_right_card_picture(cover_picture(home.right_card_picture));
}

}  // namespace velmar_launcher::features::library::home
