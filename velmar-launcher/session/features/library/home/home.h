// Home's books on the window: the shelf and recent strips, the count of
// books, the carousel's three cards and the wide carousel's five, and the two
// reading-statistics cards, filled from the library's state into Home's
// record and written into the window in one batch.
//
// The record is the window's own (ui::HomeView, which the window's generator
// makes from this folder's rows) and beside it what that record does not
// hold: the covers of the strips and of the cards, and the side cards'
// pictures (their pixels shared with the window, not copied).
//
//     home::Record record;
//     home::show_lists(record, books.home_records, books.home_records.size(), books.books.size(), books.covers);
//     home::show_cards(record, books.home_records, books.home_records.size(), books.position, books.covers);
//     home::write(window, record);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "velmar_launcher/covers.h"
#include "orvell_platform/layout.h"
#include "orvell_records/prefs.h"
#include "orvell_records/stats.h"
#include "views/home_view.h"

namespace velmar_launcher::ui {
class MainWindowBase;
}

namespace velmar_launcher::features::library::home {

namespace recents = ::velmar_launcher::recents;
using orvell_records::recents::Recent;
using recents::HomeCover;

inline constexpr double kLayoutWidth = orvell_platform::kLayoutWidth;
inline constexpr std::size_t kCarouselBooks = 8;
inline constexpr const char* kEmptyHint = "Books you open appear here.";

// Home's record: the window's view record, and the covers beside it, each
// under the name of the window's row it goes to.
struct Record : ui::HomeView {
    std::vector<HomeCover> home_shelf_rows;  // the shelf of four (the first strip)
    std::vector<HomeCover> home_book_rows;   // the three recent books (the second strip)
    // The carousel's covers: card 1 right of the current book, 2 left of
    // it, 3 the book.
    std::array<HomeCover, 3> carousel_cards{};
    // The wide carousel's: 1 and 2 right and left of the book, 3 the book,
    // 4 and 5 the far right and far left.
    std::array<HomeCover, 5> wide_cards{};
    recents::Picture left_card_picture;
    recents::Picture right_card_picture;

    // How many strip rows the last show_lists wrote (rows that did not
    // change are left alone).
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

void show_lists(Record& home, const std::vector<Recent>& records, std::size_t count, std::uint64_t total,
                const recents::CoverSource& covers);
// How many books' covers show_lists draws, and one book's cover made in the
// cache (and kept) as show_lists asks it: a caller can make them ahead, one
// at a time.
std::size_t list_covers(std::size_t count);
void make_list_cover(const Recent& record, const recents::CoverSource& covers);
// The shown cards show_cards draws, as the record's index and the card's
// height, and one card's cover made in the cache as show_cards asks it: a
// caller can make them ahead, one at a time.
std::vector<std::pair<std::size_t, double>> card_slots(std::size_t count, std::size_t position);
void make_card_cover(const Recent& record, const recents::CoverSource& covers, double height);
// The first half of that cover's fit (its resample) made and kept aside in
// the cache for make_card_cover to finish: a carousel's big cover in two
// parts. The whole cover when it needs no fit.
void start_card_cover(const Recent& record, const recents::CoverSource& covers, double height);
void show_cards(Record& home, const std::vector<Recent>& records, std::size_t count, std::size_t position,
                const recents::CoverSource& covers);
// The statistics cards for the book at the position, read from data_dir.
void show_recent(Record& home, const orvell_records::prefs::HomePrefs& prefs, const std::vector<Recent>& records,
                 std::size_t position, const std::filesystem::path& data_dir, const recents::CoverSource& covers,
                 std::int64_t now, std::int64_t offset);

// The record written into the window in one batch: the view, and beside it
// the rows and cards that carry covers and the side cards' pictures.
void write(const ui::MainWindowBase& window, const Record& home);

}  // namespace velmar_launcher::features::library::home
