/*
 * Reads the dictionary and picks words from it. parse() ends with a non-empty, strictly ascending
 * list or an error. The binary search in contains() needs that order, and the remainders taken in
 * for_day() and random() need at least one word.
 */
#include "game/fivewords.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include <fmt/format.h>

#include "orvell_platform/text.h"
#include "velmar_ui/services/seeded_rng.h"

namespace velmar_fiveletters::fivewords {

namespace {

bool is_word(std::string_view s) {
    return s.size() == 5 && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

std::expected<WordList, std::string> WordList::parse(std::string_view text) {
    using orvell_platform::text::quoted;
    WordList list;
    std::uint32_t number = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        line = orvell_platform::text::trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (!is_word(line)) {
            return std::unexpected(fmt::format(
                "line {} of the word list is {}, and a word here is five lower-case letters", number, quoted(line)));
        }
        // Equal neighbours are refused too, so a word stands once in the list and for_day() cannot
        // give it twice in one stretch.
        if (!list.words_.empty() && !(line > std::string_view(list.words_.back()))) {
            return std::unexpected(fmt::format("the word list is out of order at line {}: {} comes after {}", number,
                                               quoted(line), quoted(list.words_.back())));
        }
        list.words_.emplace_back(line);
    }
    if (list.words_.empty()) return std::unexpected(std::string("the word list has no words in it at all"));
    return list;
}

bool WordList::contains(std::string_view word) const {
    return std::binary_search(words_.begin(), words_.end(), word,
                              [](std::string_view a, std::string_view b) { return a < b; });
}

std::string_view WordList::for_day(std::int64_t day) const {
    const std::uint64_t n = words_.size();
    std::uint64_t step = 1;
    if (n >= 3) {
        // A step that shares no factor with n visits every index once before it repeats. With 10
        // words the step starts at 6, shares 2 with 10 and moves to 7, so days 0, 1, 2 and 3 give
        // the indexes 0, 7, 4 and 1.
        step = n * 618 / 1000;
        while (std::gcd(step, n) != 1) {
            ++step;
            if (step >= n) step = 1;
        }
    }
    const std::int64_t sn = static_cast<std::int64_t>(n);
    // The remainder of a negative day is negative or zero in C++, hence the added sn: with 10
    // words, day -1 becomes 9.
    const std::uint64_t r = static_cast<std::uint64_t>(((day % sn) + sn) % sn);
    // r < n and step < n, and a list of five-byte words is far too short
    // for their product to pass 64 bits.
    return words_[(step * r) % n];
}

std::string_view WordList::random(std::uint64_t& state) const {
    if (words_.empty()) {
        std::fputs("velmar-fiveletters: a word list is never empty\n", stderr);
        std::abort();
    }
    velmar_ui::seeded::Rng rng{state};
    // The new state goes back to the caller for its next call, and the pick below uses that same
    // number.
    state = rng.next_u64();
    return words_[state % words_.size()];
}

}  // namespace velmar_fiveletters::fivewords
