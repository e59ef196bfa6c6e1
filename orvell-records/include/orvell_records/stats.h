// Reading statistics: the sessions-log reader, the summary loaded from the
// reader's files, and the texts of Home's statistics card.
//
// All times are whole seconds. "now" is UTC seconds since 1970 and "offset"
// the seconds east of UTC; a local day is floor((time + offset) / 86400),
// and weeks start on Monday.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_records/recents.h"
#include "orvell_records/speed.h"
#include "orvell_records/store.h"

namespace orvell_records::stats {

using Sitting = store::Sitting;

// The sittings of a sessions log, in file order; lines it does not
// understand are skipped.
std::vector<Sitting> sittings_of(std::string_view text);
// The value of one "session" line: "PAGES SECONDS" or "STARTED PAGES SECONDS".
std::optional<Sitting> numbers_of(std::string_view value);

// The texts and figures one statistics card draws.
struct CardLines {
    std::string figure;   // the big figure
    std::string heading;  // the line under it
    std::string line;     // phrases joined by " · "
    std::string note;
    std::string label;   // the small label of the figure
    std::string detail;  // the caller's own line
    // What the card shows beside the figure: 20 day bars, 22 book glyph,
    // 23 statistics glyph, 24 the book card; 0 the empty week card.
    std::uint32_t figure_size = 0;
    float progress = 0.0f;        // 0 to 1
    std::array<float, 7> bars{};  // oldest day first, 0 to 1

    bool operator==(const CardLines&) const = default;
};

struct Summary {
    bool dated = false;              // the log holds a sitting with a start time
    std::uint64_t week_seconds = 0;  // dated sittings started this week
    std::uint64_t read_pages = 0;    // reader.conf totals
    std::uint64_t read_seconds = 0;
    std::uint64_t read_sessions = 0;
    std::uint64_t books_read = 0;
    std::uint64_t books_finished = 0;
    std::vector<Sitting> sittings;
    std::vector<recents::Recent> books;
    std::size_t selected = 0;
    speed::Speed record;  // the selected book's reading record

    // From dir's "sessions.read" and "reader.conf" and the books given.
    static Summary load(const std::filesystem::path& dir, const std::vector<recents::Recent>& books, std::int64_t now,
                        std::int64_t offset);
    void select_book(const std::filesystem::path& dir, std::size_t index);
    // One book's reading record; all zero when it cannot be read.
    static speed::Speed book_record(const std::filesystem::path& dir, std::string_view digest);

    // Fills the card for page 0 (the week), 1 (the selected book) or any
    // other (the year).
    void card_text(CardLines& card, std::uint32_t page, std::int64_t now, std::int64_t offset) const;
};

// "New", "Finished" or "{percent}% Read".
std::string progress_label(const recents::Recent& book);
// The reading-time sentence: this week's when dated, else the all-time total.
std::string duration_text(const Summary& summary);

// The week card and the book card.
CardLines week_lines(const Summary& summary, std::int64_t now, std::int64_t offset);
CardLines book_lines(const Summary& summary, const recents::Recent& book, std::string_view detail);
// Days in a row with reading, ending today or yesterday.
std::uint64_t streak_days(const std::vector<Sitting>& sittings, std::int64_t now, std::int64_t offset);
// Both phrases with " · " between them, or the one that is not empty.
std::string join(std::string_view first, std::string_view second);
// "1 BOOK", else the count and " BOOKS".
std::string books_label(std::uint64_t count);

}  // namespace orvell_records::stats
