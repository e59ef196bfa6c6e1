// The dictionary card's pages: each entry starts on a page of its own and
// takes at least one; the lines are wrapped to the window's width with the
// window's own text measure.
#include <algorithm>

#include "orvell_platform/text.h"
#include "view/view.h"
#include "wikipedia/article.h"

namespace velmar_reader::view {

namespace {

using u32 = std::uint32_t;
namespace text = orvell_platform::text;


u32 lines_per_page(const View& v) {
    const u32 l = v.geom().dict_lines();
    return l < 1 ? 1 : l;
}

bool still_wrapping(const Lookup& card, std::size_t i) {
    return i < card.wrapping.size() && card.wrapping[i].has_value();
}

// An entry's pages; one whose lines are not all wrapped yet counts the
// pages it has and the one being filled.
u32 entry_pages(const Lookup& card, std::size_t i, u32 per_page) {
    const std::size_t n = card.entries[i].lines.size();
    if (still_wrapping(card, i)) return static_cast<u32>(n / per_page) + 1;
    return std::max<u32>(1, static_cast<u32>((n + per_page - 1) / per_page));
}

u32 wrap_width(u32 text_width, std::uint32_t style) {
    const u32 less = style == sheets::Line::Example ? 269 : 198;
    return text_width > less ? text_width - less : 0;
}

std::size_t skip_spaces(std::string_view t, std::size_t i) {
    while (i < t.size()) {
        std::size_t next = i;
        if (!text::is_unicode_space(text::decode_utf8(t, next))) break;
        i = next;
    }
    return i;
}

std::size_t word_end(std::string_view t, std::size_t i) {
    while (i < t.size()) {
        std::size_t next = i;
        if (text::is_unicode_space(text::decode_utf8(t, next))) break;
        i = next;
    }
    return i;
}

// Greedy wrapping of one line of text into the pieces wikipedia::wrap makes
// of it (as many words as still fit, a word too wide alone cut character by
// character), from where `at` stands until `most` more pieces are made or
// the text ends; whether it ended. The same pieces come out however the
// work is split.
bool wrap_some(std::string_view t, WrapAt& at, const wikipedia::Measure& measure, double width, std::size_t most,
               std::vector<std::string>& out) {
    const std::size_t had = out.size();
    while (out.size() - had < most) {
        if (at.splitting) {
            const std::size_t end = word_end(t, at.at);
            while (at.at < end && out.size() - had < most) {
                std::size_t next = at.at;
                text::decode_utf8(t, next);
                const std::string_view ch = t.substr(at.at, next - at.at);
                if (!at.current.empty() && measure(at.current + std::string(ch)) > width) {
                    out.push_back(std::move(at.current));
                    at.current.clear();
                    // The character waits for the next call when this was
                    // the last piece asked for.
                    if (out.size() - had >= most) return false;
                }
                at.current += ch;
                at.at = next;
            }
            if (at.at < end) return false;
            at.splitting = false;
            continue;
        }
        const std::size_t from = skip_spaces(t, at.at);
        if (from >= t.size()) {
            at.at = t.size();
            if (!at.current.empty()) out.push_back(std::move(at.current));
            at.current.clear();
            return true;
        }
        // How many of the next words still fit after the piece: searched
        // from the last line's count, stepping by doubling away from it,
        // then halving, which asks the measure two or three times a line of
        // a text of like words where adding word after word asks it once a
        // word. A text grows with every word, so this is the count word
        // after word would find.
        std::vector<std::pair<std::size_t, std::size_t>> words;  // [start, end)
        std::size_t scanned = from;
        const auto have = [&](std::size_t k) {
            while (words.size() < k && scanned < t.size()) {
                const std::size_t start = skip_spaces(t, scanned);
                if (start >= t.size()) {
                    scanned = t.size();
                    break;
                }
                const std::size_t end = word_end(t, start);
                words.emplace_back(start, end);
                scanned = end;
            }
            return std::min(k, words.size());
        };
        const auto candidate = [&](std::size_t k) {
            std::string c = at.current;
            for (std::size_t j = 0; j < k; ++j) {
                if (!c.empty()) c += ' ';
                c.append(t.substr(words[j].first, words[j].second - words[j].first));
            }
            return c;
        };
        const auto fit = [&](std::size_t k) { return measure(candidate(k)) <= width; };
        std::size_t fits = 0, fails = 0;  // fails: 0 while no count is known to fail
        const std::size_t first = have(std::max<std::size_t>(at.guess, 1));
        if (fit(first)) {
            fits = first;
            for (std::size_t step = 1;; step *= 2) {
                const std::size_t n = have(fits + step);
                if (n == fits) break;  // every word left fits
                if (!fit(n)) {
                    fails = n;
                    break;
                }
                fits = n;
            }
        } else {
            fails = first;
            for (std::size_t step = 1; step < fails; step *= 2) {
                const std::size_t n = fails - step;
                if (fit(n)) {
                    fits = n;
                    break;
                }
                fails = n;
            }
        }
        while (fails > fits + 1) {
            const std::size_t mid = fits + (fails - fits) / 2;
            if (fit(mid))
                fits = mid;
            else
                fails = mid;
        }
        if (fits > 0) {
            at.current = candidate(fits);
            at.at = words[fits - 1].second;
            at.guess = fits;
        }
        if (fails == 0) continue;  // the text's end comes next
        // The next word does not fit beside the piece: the piece is done,
        // and a word too wide alone is cut character by character.
        if (!at.current.empty()) {
            out.push_back(std::move(at.current));
            at.current.clear();
            at.at = words[fits].first;
            continue;
        }
        at.at = words[fits].first;
        at.splitting = true;
    }
    return false;
}

// Wraps entry i's lines on until it has `need` lines, its lines end (its
// wrapping is then done) or it reaches its most pages (its last line then
// says it goes on).
void wrap_more(const DictMeasure& measure, Lookup& card, std::size_t i, std::size_t need, u32 text_width,
               u32 per_page) {
    if (!still_wrapping(card, i)) return;
    Entry& e = card.entries[i];
    WrapAt& at = *card.wrapping[i];
    const auto& source = (*card.unwrapped)[i];
    const std::size_t most = std::size_t{kEntryPagesMost} * per_page;
    while (e.lines.size() < need && at.line < source.size()) {
        if (e.lines.size() + 1 >= most) {
            e.lines.push_back({std::string(kEntryGoesOn), sheets::Line::Plain, false});
            card.wrapping[i].reset();
            return;
        }
        const sheets::Line& line = source[at.line];
        const bool example = line.style == sheets::Line::Example;
        const wikipedia::Measure in_style = [&](std::string_view t) { return measure(t, example); };
        std::vector<std::string> pieces;
        const std::size_t room = std::min(need, most - 1) - e.lines.size();
        const bool ended = wrap_some(line.text, at, in_style, wrap_width(text_width, line.style), room, pieces);
        for (std::string& piece : pieces) e.lines.push_back({std::move(piece), line.style, line.headword});
        if (ended) at = WrapAt{at.line + 1, 0, {}, false, at.guess};
    }
    if (at.line >= source.size()) card.wrapping[i].reset();
}

u32 first_page_of(const Lookup& card, std::size_t entry, u32 per_page) {
    u32 first = 0;
    for (std::size_t i = 0; i < entry && i < card.entries.size(); ++i) first += entry_pages(card, i, per_page);
    return first;
}

}  // namespace

u32 View::dict_pages() const {
    if (!dict_card) return 1;
    const u32 per = lines_per_page(*this);
    u32 total = 0;
    for (std::size_t i = 0; i < dict_card->entries.size(); ++i) total += entry_pages(*dict_card, i, per);
    return std::max<u32>(total, 1);
}

std::optional<std::pair<std::size_t, u32>> View::dict_locate() const {
    if (!dict_card) return std::nullopt;
    const u32 per = lines_per_page(*this);
    u32 first = 0;
    for (std::size_t i = 0; i < dict_card->entries.size(); ++i) {
        const u32 pages = entry_pages(*dict_card, i, per);
        if (dict_card->page < first + pages) return std::pair{i, dict_card->page - first};
        first += pages;
    }
    return std::nullopt;
}

std::string View::dict_headword() const {
    const auto at = dict_locate();
    return at ? dict_card->entries[at->first].headword : std::string();
}

std::string View::dict_answering() const {
    const auto at = dict_locate();
    return at ? dict_card->entries[at->first].name : std::string();
}

std::vector<sheets::Line> View::dict_page_lines() const {
    const auto at = dict_locate();
    if (!at) return {};
    const auto& lines = dict_card->entries[at->first].lines;
    const auto [from, to] = page_slice(lines.size(), lines_per_page(*this), at->second);
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::int32_t View::dict_next_answer() const {
    if (!dict_card || dict_card->entries.size() < 2) return -1;
    const auto at = dict_locate();
    if (!at) return -1;
    const u32 per = lines_per_page(*this);
    // While the entry is still being wrapped its end is not known: the
    // answer is a page no step within the entry reaches (its most pages
    // past its start), which page_dictionary takes as the next answer.
    if (still_wrapping(*dict_card, at->first))
        return static_cast<std::int32_t>(first_page_of(*dict_card, at->first, per) + kEntryPagesMost);
    if (at->first + 1 == dict_card->entries.size()) return 0;
    return static_cast<std::int32_t>(first_page_of(*dict_card, at->first + 1, per));
}

void page_dictionary(View& view, u32 page) {
    if (!view.dict_card) return;
    Lookup& card = *view.dict_card;
    const auto at = view.dict_locate();
    if (at && still_wrapping(card, at->first) && static_cast<std::int32_t>(page) == view.dict_next_answer()) {
        card.answer = (at->first + 1) % card.entries.size();
        return;
    }
    card.page = std::min(page, view.dict_pages() - 1);
}


void prepare_dictionary(const DictMeasure& measure, View& view) {
    if (!view.dict_card) return;
    Lookup& card = *view.dict_card;
    const u32 w = view.width > kDictInset ? view.width - kDictInset : 0;
    const u32 per = lines_per_page(view);
    const std::size_t n = card.entries.size();
    if (card.wrapped_width != w) {
        if (!card.unwrapped) {
            card.unwrapped.emplace();
            for (const Entry& e : card.entries) card.unwrapped->push_back(e.lines);
        }
        // Every entry starts over; each is wrapped below only as far as the
        // page needs, so a long entry costs what its shown pages cost.
        card.wrapping.assign(n, std::nullopt);
        for (std::size_t i = 0; i < std::min(card.unwrapped->size(), n); ++i) {
            card.entries[i].lines.clear();
            card.wrapping[i] = WrapAt{};
        }
        card.wrapped_width = w;
    }
    if (card.answer) {
        const std::size_t to = std::min(*card.answer, n);
        for (std::size_t i = 0; i < to; ++i) wrap_more(measure, card, i, SIZE_MAX, w, per);
        card.page = first_page_of(card, to, per);
        card.answer.reset();
    }
    // The page's entry gets its page and one line more, so that whether a
    // next page follows is known; an entry before it still being wrapped
    // (a page asked for past it) is wrapped on first.
    for (;;) {
        const auto at = view.dict_locate();
        const std::size_t i = at ? at->first : n;
        std::size_t open = 0;
        while (open < i && !still_wrapping(card, open)) ++open;
        if (open < i && open < n) {
            wrap_more(measure, card, open, card.entries[open].lines.size() + per, w, per);
            continue;
        }
        if (!at) break;
        const std::size_t need = std::size_t{at->second + 1} * per + 1;
        if (!still_wrapping(card, i) || card.entries[i].lines.size() >= need) break;
        wrap_more(measure, card, i, need, w, per);
    }
    card.page = std::min(card.page, view.dict_pages() - 1);
}

}  // namespace velmar_reader::view
