/*
 * Fills the home window's model from the recent books: two strips, a carousel of three cards, a
 * wider one of five, and the stats and weather cards. Slots are chosen first, as indices into the
 * books; each shown slot then gets its cover and width, and positions are worked out from the
 * centre card outwards. Strip rows are compared with what the window already holds, so unchanged
 * ones are left alone.
 */
#include "velmar_launcher/home.h"

#include <algorithm>
#include <cmath>

namespace velmar_launcher::home {

namespace {

std::size_t wrap(std::size_t centre, std::ptrdiff_t step, std::size_t n) {
    const auto m = static_cast<std::ptrdiff_t>(n);
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again: centre 0, step -1 and n 5 give -1, then 4. n must not be 0.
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
    // A position past the last book shows the last one instead of failing.
    const std::size_t centre = std::min(position, n - 1);
    std::vector<std::size_t> seen;
    for (const std::size_t k : show_order) {
        const std::ptrdiff_t step = steps[k];
        Slot s;
        // Three or more books go round in a circle. With one or two, a step past either end leaves
        // its slot hidden.
        if (n >= 3) {
            s = {wrap(centre, step, n), true};
        } else {
            const auto at = static_cast<std::ptrdiff_t>(centre) + step;
            if (at >= 0 && at < static_cast<std::ptrdiff_t>(n)) s = {static_cast<std::size_t>(at), true};
        }
        // With three books and centre 0, five cards show 0, 2 and 1; the outer two would repeat 1
        // and 2 and are hidden. With four, the left outer card shows 2 and the right one, reached
        // later, is hidden.
        if (s.shown && std::find(seen.begin(), seen.end(), s.index) != seen.end()) s.shown = false;
        if (s.shown) seen.push_back(s.index);
        out[k] = s;
    }
    return out;
}

HomeCover cover_for(const Recent& r, const recents::CoverSource& covers, double height, double& width) {
    const recents::Picture full = recents::cover_image(covers, {r});
    // The width comes from the whole cover's shape and has to be known before the fit is asked
    // for; it is also handed back to the caller.
    width = card_width(full, height);
    HomeCover c;
    c.picture = recents::cover_or_placeholder(covers, {r}, true, width, height);
    if (!c.picture) c.picture = full;
    c.has_picture = c.picture != nullptr;
    c.width = width;
    c.title = r.title;
    c.progress = velmar_ui::stats::progress_label(r);
    return c;
}

// Replaces the strip whole when the number of rows differs; otherwise only rows that differ are
// written. written is added to, not reset, so that show_lists() can total both strips after
// setting it to 0.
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

}  // namespace

std::array<Slot, 3> three_cards(std::size_t count, std::size_t position) {
    return cards<3>(count, position, {-1, 0, 1}, {1, 0, 2});
}

std::array<Slot, 5> five_cards(std::size_t count, std::size_t position) {
    return cards<5>(count, position, {-2, -1, 0, 1, 2}, {2, 1, 3, 0, 4});
}

double card_width(const recents::Picture& cover, double height) {
    double aspect = 256.0 / 339.0;
    if (cover && cover->width > 0 && cover->height > 0) {
        aspect = std::clamp(static_cast<double>(cover->width) / cover->height, 0.55, 0.85);
    }
    // Rounding half the width keeps it even. At height 680 a 600 by 800 cover gives 255 and so
    // 510, and no cover gives 256.75, rounded to 257 and so 514.
    return 2 * std::round(height * aspect * 0.5);
}

void show_lists(HomeView& window, const std::vector<Recent>& records, std::size_t count, std::uint64_t total,
                const recents::CoverSource& covers) {
    // Bounding count by the records really held keeps every index and iterator below in range.
    const std::size_t n = std::min(count, records.size());
    const std::size_t wanted = std::min<std::size_t>(n, 4);
    std::vector<recents::Picture> pictures;
    for (std::size_t i = 0; i < wanted; ++i) pictures.push_back(recents::cover_image(covers, {records[i]}));
    const std::vector<Recent> firsts(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(wanted));
    std::vector<HomeCover> first, second;
    recents::home_cards(first, firsts, pictures, 4, 0, 0, covers);
    recents::home_cards(second, firsts, pictures, 3, 0, 0, covers);
    window.rows_written = 0;
    write_strip(window.first_strip, std::move(first), window.rows_written);
    write_strip(window.second_strip, std::move(second), window.rows_written);
    const std::string label = velmar_ui::stats::books_label(total);
    if (window.count_label != label) window.count_label = label;
    window.empty_hint = kEmptyHint;
}

void show_cards(HomeView& window, const std::vector<Recent>& records, std::size_t count, std::size_t position,
                const recents::CoverSource& covers) {
    const std::size_t n = std::min(count, records.size());
    const auto fill = [&](Card& card, const Slot& slot, double height) {
        // Starts from an empty card, so a slot that is now hidden keeps no cover or title from an
        // earlier call.
        card = Card{};
        card.shown = slot.shown;
        if (!slot.shown) return;
        card.cover = cover_for(records[slot.index], covers, height, card.width);
    };

    const auto three = three_cards(n, position);
    fill(window.carousel[0], three[0], 560);
    fill(window.carousel[1], three[1], 680);
    fill(window.carousel[2], three[2], 560);
    // Hidden cards keep the width of a cover without picture, so the shown
    // ones around them stay where they belong.
    for (auto& c : window.carousel) {
        if (!c.shown) c.width = card_width(nullptr, &c == &window.carousel[1] ? 680 : 560);
    }
    auto& [left, centre, right] = window.carousel;
    centre.x = (kLayoutWidth - centre.width) / 2;
    // Each neighbour is half behind the centre card. With the centre at 300 and 510 wide, side
    // cards 420 wide start at 90 and 600. The centre must be placed first, since both sides are
    // measured from it.
    left.x = centre.x - left.width / 2;
    right.x = centre.x + centre.width - right.width / 2;

    const auto five = five_cards(n, position);
    static constexpr double kHeights[5] = {350, 428, 518, 428, 350};
    for (std::size_t i = 0; i < 5; ++i) {
        fill(window.wide[i], five[i], kHeights[i]);
        if (!window.wide[i].shown) window.wide[i].width = card_width(nullptr, kHeights[i]);
    }
    auto& w = window.wide;
    w[2].x = (kLayoutWidth - w[2].width) / 2;
    // Works outwards, because each card's place is measured from the one nearer the centre; w[0]
    // before w[1] would use an old position.
    w[1].x = w[2].x - w[1].width / 2;
    w[0].x = w[1].x - w[0].width / 2;
    w[3].x = w[2].x + w[2].width - w[3].width / 2;
    w[4].x = w[3].x + w[3].width - w[4].width / 2;
    window.wide_count = static_cast<std::int32_t>(std::min(n, kCarouselBooks));
    window.empty_hint = kEmptyHint;
}

void show_recent(HomeView& window, const velmar_ui::prefs::HomePrefs& prefs, const std::vector<Recent>& records,
                 std::size_t position, const std::filesystem::path& data_dir, const recents::CoverSource& covers,
                 std::int64_t now, std::int64_t offset) {
    auto summary = velmar_ui::stats::Summary::load(data_dir, records, now, offset);
    // The book is chosen before the card's text is made, so that the text can speak of the book at
    // this position.
    summary.select_book(data_dir, position);
    CardSlot stats;
    stats.key = "stats";
    summary.card_text(stats.lines, static_cast<std::uint32_t>(static_cast<velmar_ui::prefs::StatsCard::Kind>(prefs.stats_card)),
                      now, offset);
    stats.title = stats.lines.label.empty() ? "READING STATS" : stats.lines.label;
    // With no book at this position the card has no cover, and its width is then 46, the same as a
    // 600 by 800 cover gives at height 60.
    stats.cover = position < records.size() ? recents::card_cover(covers, {records[position]}) : nullptr;
    stats.kind = stats.lines.figure_size;
    if (stats.kind == 22 && stats.cover) stats.kind = 21;
    stats.cover_width = stats.cover ? card_width(stats.cover, 60) : 46;

    CardSlot weather;
    weather.key = "weather";
    // Returns a copy, so both sides may show the same card. Any choice other than Stats gives the
    // weather card, of which only the key is set here.
    const auto pick = [&](velmar_ui::prefs::Card c) { return c == velmar_ui::prefs::Card::Stats ? stats : weather; };
    window.left_card = pick(prefs.card_left);
    window.right_card = pick(prefs.card_right);
}

// Idle means a carousel on the home page with nothing over it: an open popup, panel or notice
// makes this false, as does the home page without a carousel.
bool is_idle(const HomeView& window) {
    return window.current_page == "home" && (window.home_carousel || window.home_wide_carousel) &&
           !window.popup_open && window.open_panel.empty() && window.home_notice.empty();
}

void init_window(HomeView& window) { window.layout_dirty = true; }

}  // namespace velmar_launcher::home
