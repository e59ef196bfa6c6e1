/*
 * Ranks entries against a typed query and lays the matches out as headed rows in a fixed band.
 * set_query grades and sorts the entries into results_, set_hits puts further matches after them,
 * and both end in lay_out, which rebuilds shown_, rows_ and left_out_. status_text, result_at and
 * show read that layout, so they reflect the latest of those two calls. open_result stands apart
 * and splits a chosen target into its path and number.
 */
#include "velmar_launcher/search.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <tuple>

#include "orvell_platform/text.h"
#include "orvell_formats/words.h"

namespace velmar_launcher::search {

namespace ptext = orvell_platform::text;

namespace {

constexpr std::int32_t kFirstRow = 440;
constexpr std::int32_t kHeadingHeight = 50;
constexpr std::int32_t kRowHeight = 104;
// The band from 440 to 980 holds one heading and four rows, ending at 440 + 50 + 4 * 104 = 906; a
// fifth row would end at 1010.
constexpr std::int32_t kBottom = 980;

bool letter_or_digit(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const auto u = static_cast<UChar32>(c);
    if (u_isUAlphabetic(u)) return true;
    const auto type = u_charType(u);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// The character that ends just before byte `at`.
char32_t before(std::string_view s, std::size_t at) {
    std::size_t start = at;
    do {
        // Steps back at least one byte, then over UTF-8 continuation bytes to the lead byte. The
        // position must be above zero, or the index would wrap; grade handles a match at zero
        // first.
        --start;
    } while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80);
    std::size_t i = start;
    return ptext::decode_utf8(s, i);
}

}  // namespace

std::string_view heading(Kind kind) noexcept {
    switch (kind) {
        case Kind::Books:
            return "Books";
        case Kind::Apps:
            return "Apps";
        case Kind::Settings:
            return "Settings";
        case Kind::InBooks:
            return "In Books";
    }
    return "";
}

std::optional<std::uint8_t> grade(const Entry& entry, std::string_view folded_query) {
    // An empty string is found at position 0 of any title, so without this test a blank query
    // would match every entry with the best grade.
    if (folded_query.empty()) return std::nullopt;
    const std::string title = orvell_formats::words::fold(entry.title);
    if (const auto at = title.find(folded_query); at != std::string::npos) {
        if (at == 0) return 0;
        // Lower grades are better. For "art", "Art of War" gets 0, "The Art" gets 1 because a
        // space precedes the match, and "Smart" gets 2. A match found just in the keywords gets 3.
        return letter_or_digit(before(title, at)) ? 2 : 1;
    }
    if (orvell_formats::words::fold(entry.keywords).find(folded_query) != std::string::npos) return 3;
    return std::nullopt;
}

void Search::set_query(std::string_view query) {
    query_ = std::string(query);
    error.reset();
    const std::string folded = orvell_formats::words::fold(ptext::trim(query));
    std::vector<std::tuple<Kind, std::uint8_t, std::size_t>> found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (auto g = grade(entries[i], folded)) found.emplace_back(entries[i].kind, *g, i);
    }
    // Tuples compare by kind, then grade, then index, so kinds stay together for the headings and
    // equal grades keep the order of entries.
    std::sort(found.begin(), found.end());
    results_.clear();
    for (const auto& [kind, g, i] : found) results_.push_back(entries[i]);
    // Hits and progress belong to the previous query, so they are dropped before the new layout is
    // built.
    hits_.clear();
    running.reset();
    finished = false;
    lay_out();
}

void Search::set_hits(std::vector<Entry> hits) {
    hits_ = std::move(hits);
    lay_out();
}

void Search::lay_out() {
    shown_ = results_;
    shown_.insert(shown_.end(), hits_.begin(), hits_.end());
    rows_.clear();
    left_out_ = 0;
    std::int32_t y = kFirstRow;
    std::optional<Kind> last;
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const Entry& e = shown_[i];
        if (e.kind != last) {
            // A heading is placed just when one row fits below it, so no heading stands alone at
            // the bottom. What does not fit is counted from this entry on.
            if (y + kHeadingHeight + kRowHeight > kBottom) {
                left_out_ = shown_.size() - i;
                return;
            }
            rows_.push_back({std::string(heading(e.kind)), {}, y, -1, true});
            y += kHeadingHeight;
            last = e.kind;
        }
        if (y + kRowHeight > kBottom) {
            left_out_ = shown_.size() - i;
            return;
        }
        // The fourth value is the index into shown_, which result_at uses to get back from a row
        // to its entry; headings carry -1.
        rows_.push_back({e.title, e.subtitle, y, static_cast<std::int32_t>(i), false});
        y += kRowHeight;
    }
}

std::string Search::status_text() const {
    // An error outranks progress, and progress outranks the messages about the query and its
    // results.
    if (error) return *error;
    if (running) {
        return "Looking inside your books, " + std::to_string(running->looked) + " of " +
               std::to_string(running->total) + ".";
    }
    const std::string_view trimmed = ptext::trim(query_);
    if (trimmed.empty()) return "Look through your books, your apps and your settings.";
    std::string out;
    if (shown_.empty()) {
        out = "Nothing here matches \u201C" + std::string(trimmed) + "\u201D.";
    } else if (left_out_ > 0) {
        out = std::to_string(left_out_) + " more. Refine your search.";
    }
    // The hint needs a query with at least one word in it, so one made up of punctuation alone may
    // match titles but does not offer the search inside books.
    if (!finished && books_to_search > 0 && !orvell_formats::words::words_of(trimmed).empty()) {
        out += out.empty() ? "Press Go to look inside your books." : " Press Go to look inside your books.";
    }
    return out;
}

const Entry* Search::result_at(std::size_t row) const {
    // Rejecting headings here keeps their -1 from being cast to a huge index. The returned pointer
    // goes into shown_ and is invalid after the next layout.
    if (row >= rows_.size() || rows_[row].heading) return nullptr;
    return &shown_[static_cast<std::size_t>(rows_[row].result)];
}

void Search::show(SearchView& window) const {
    window.search_rows = rows_;
    window.search_status = status_text();
    if (rows_.empty()) {
        window.search_status_y = 448;
    } else {
        const auto& last = rows_.back();
        window.search_status_y = last.y + (last.heading ? kHeadingHeight : kRowHeight) + 8;
    }
}

void open_result(const std::function<void(std::string_view, std::int32_t)>& page_opened, std::string_view target) {
    const auto hash = target.find('#');
    if (hash == std::string_view::npos) {
        page_opened(target, 0);
        return;
    }
    std::string_view anchor = target.substr(hash + 1);
    // std::from_chars accepts no leading plus sign, so it is removed first. "a.epub#+12" opens
    // "a.epub" with 12; an anchor that is not a number leaves n at 0.
    if (!anchor.empty() && anchor.front() == '+') anchor.remove_prefix(1);
    std::int32_t n = 0;
    std::from_chars(anchor.data(), anchor.data() + anchor.size(), n);
    page_opened(target.substr(0, hash), n);
}

}  // namespace velmar_launcher::search
