// The search page's state: books, apps and settings pages matched while the
// user types, graded and laid out in one column with a heading per kind,
// and the status line under them. The search inside the books' text is run
// by the session core, which hands its progress and hits to this state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_launcher::search {

enum class Kind : std::uint8_t { Books = 0, Apps = 1, Settings = 2, InBooks = 3 };
std::string_view heading(Kind kind) noexcept;

// One thing that can be found.
struct Entry {
    std::string title;
    std::string subtitle;
    std::string keywords;
    std::string target;  // a book's path, an app's id, or a page key with an optional "#anchor"
    Kind kind = Kind::Books;

    bool operator==(const Entry&) const = default;
};

struct ResultRow {
    std::string title;
    std::string subtitle;
    std::int32_t y = 0;
    std::int32_t result = -1;  // index into the shown results; -1 for a heading
    bool heading = false;

    bool operator==(const ResultRow&) const = default;
};

// The main window's search page properties this state writes.
struct SearchView {
    std::vector<ResultRow> search_rows;
    std::string search_status;
    std::int32_t search_status_y = 448;
};

// How far the inside-books search has got.
struct InsideProgress {
    std::uint32_t looked = 0;
    std::uint32_t total = 0;
};

// 0 at the start of the title, 1 at the start of a later word, 2 inside a
// word, 3 in the keywords only; none when it does not match.
std::optional<std::uint8_t> grade(const Entry& entry, std::string_view folded_query);

class Search {
public:
    std::vector<Entry> entries;
    std::optional<std::string> error;  // shown instead of every other status
    std::optional<InsideProgress> running;
    bool finished = false;              // the inside-books search has finished
    std::uint32_t books_to_search = 0;  // books the inside-books search could look in

    void set_query(std::string_view query);
    // The inside-books hits so far (kind InBooks), laid out after the results.
    void set_hits(std::vector<Entry> hits);

    std::string status_text() const;
    // The entry shown on that row; none for a heading or out of range.
    const Entry* result_at(std::size_t row) const;
    void show(SearchView& window) const;

    const std::string& query() const noexcept { return query_; }
    const std::vector<ResultRow>& rows() const noexcept { return rows_; }
    std::size_t left_out() const noexcept { return left_out_; }

private:
    void lay_out();

    std::string query_;
    std::vector<Entry> results_;
    std::vector<Entry> hits_;
    std::vector<Entry> shown_;
    std::vector<ResultRow> rows_;
    std::size_t left_out_ = 0;
};

// Opens the page a target names: the key up to the first "#", the anchor
// after it (0 without one).
void open_result(const std::function<void(std::string_view, std::int32_t)>& page_opened, std::string_view target);

}  // namespace velmar_launcher::search
