// What the Home page shows of the library: the carousel of covers around
// the current book, two strips of covers, the count of books and the two
// reading-statistics cards, written into the main window's Home properties.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "velmar_launcher/covers.h"
#include "orvell_records/prefs.h"
#include "orvell_records/stats.h"

namespace velmar_launcher::home {

using recents::HomeCover;
using velmar_ui::recents::Recent;

inline constexpr double kLayoutWidth = 1264;
inline constexpr std::size_t kCarouselBooks = 8;
inline constexpr const char* kEmptyHint = "Books you open appear here.";

// One card of a carousel.
struct Card {
    HomeCover cover;
    double x = 0;
    double width = 0;
    bool shown = false;

    bool operator==(const Card&) const = default;
};

// One of the two statistics card slots at Home's foot.
struct CardSlot {
    std::string key;  // "stats" or "weather"
    std::string title;
    velmar_ui::stats::CardLines lines;
    std::uint32_t kind = 0;  // the card's glyph kind; 21 for the book's cover
    recents::Picture cover;
    double cover_width = 46;

    bool operator==(const CardSlot&) const = default;
};

// The main window's Home properties these pushes write and read.
struct HomeView {
    std::vector<HomeCover> first_strip;
    std::vector<HomeCover> second_strip;
    std::string count_label;
    std::string empty_hint;
    // left, centre, right
    std::array<Card, 3> carousel{};
    // far left, left, centre, right, far right
    std::array<Card, 5> wide{};
    std::int32_t wide_count = 0;
    CardSlot left_card;
    CardSlot right_card;

    // Read by is_idle.
    std::string current_page = "home";
    bool home_carousel = false;
    bool home_wide_carousel = false;
    bool popup_open = false;
    std::string home_notice;
    std::string open_panel;
    // Set by init_window: the time-dependent bindings are re-evaluated.
    bool layout_dirty = false;
    // How many strip rows were written by the last show_lists (rows that did
    // not change are left alone).
    std::size_t rows_written = 0;
};

// Which record each card shows, and whether it is shown: the centre is the
// position clamped among the first eight; three or more books wrap around;
// a missing or repeated neighbour is hidden.
struct Slot {
    std::size_t index = 0;
    bool shown = false;
};
std::array<Slot, 3> three_cards(std::size_t count, std::size_t position);  // left, centre, right
std::array<Slot, 5> five_cards(std::size_t count, std::size_t position);   // -2 .. +2

// The even width of a card `height` high for a cover picture (256/339
// without one).
double card_width(const recents::Picture& cover, double height);

void show_lists(HomeView& window, const std::vector<Recent>& records, std::size_t count, std::uint64_t total,
                const recents::CoverSource& covers);
void show_cards(HomeView& window, const std::vector<Recent>& records, std::size_t count, std::size_t position,
                const recents::CoverSource& covers);
// The statistics cards for the book at the position, read from data_dir.
void show_recent(HomeView& window, const velmar_ui::prefs::HomePrefs& prefs, const std::vector<Recent>& records,
                 std::size_t position, const std::filesystem::path& data_dir, const recents::CoverSource& covers,
                 std::int64_t now, std::int64_t offset);
// Home on top, a carousel layout, no overlay, panel or notice.
bool is_idle(const HomeView& window);
void init_window(HomeView& window);

}  // namespace velmar_launcher::home
