// The dictionary card's pages: each entry starts on a page of its own and
// takes at least one; the lines are wrapped to the window's width with the
// window's own text measure.
#include <algorithm>

#include "view/view.h"
#include "wikipedia/article.h"

namespace velmar_reader::view {

namespace {

using u32 = std::uint32_t;

u32 lines_per_page(const View& v) {
    const u32 l = v.geom().dict_lines();
    return l < 1 ? 1 : l;
}

u32 entry_pages(const Entry& e, u32 per_page) {
    return std::max<u32>(1, static_cast<u32>((e.lines.size() + per_page - 1) / per_page));
}

u32 wrap_width(u32 text_width, std::uint32_t style) {
    const u32 less = style == sheets::Line::Example ? 269 : 198;
    return text_width > less ? text_width - less : 0;
}

}  // namespace

u32 View::dict_pages() const {
    if (!dict_card) return 1;
    const u32 per = lines_per_page(*this);
    u32 total = 0;
    for (const Entry& e : dict_card->entries) total += entry_pages(e, per);
    return std::max<u32>(total, 1);
}

std::optional<std::pair<std::size_t, u32>> View::dict_locate() const {
    if (!dict_card) return std::nullopt;
    const u32 per = lines_per_page(*this);
    u32 first = 0;
    for (std::size_t i = 0; i < dict_card->entries.size(); ++i) {
        const u32 pages = entry_pages(dict_card->entries[i], per);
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
    if (at->first + 1 == dict_card->entries.size()) return 0;
    const u32 per = lines_per_page(*this);
    u32 first = 0;
    for (std::size_t i = 0; i <= at->first; ++i) first += entry_pages(dict_card->entries[i], per);
    return static_cast<std::int32_t>(first);
}

void prepare_dictionary(const DictMeasure& measure, View& view) {
    if (!view.dict_card) return;
    Lookup& card = *view.dict_card;
    const u32 w = view.width > kDictInset ? view.width - kDictInset : 0;
    if (card.wrapped_width == w) return;
    if (!card.unwrapped) {
        card.unwrapped.emplace();
        for (const Entry& e : card.entries) card.unwrapped->push_back(e.lines);
    }
    const std::size_t n = std::min(card.unwrapped->size(), card.entries.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<sheets::Line> wrapped;
        for (const sheets::Line& line : (*card.unwrapped)[i]) {
            const bool example = line.style == sheets::Line::Example;
            const wikipedia::Measure in_style = [&](std::string_view t) { return measure(t, example); };
            for (std::string& piece : wikipedia::wrap(line.text, in_style, wrap_width(w, line.style)))
                wrapped.push_back({std::move(piece), line.style, line.headword});
        }
        card.entries[i].lines = std::move(wrapped);
    }
    card.wrapped_width = w;
    card.page = std::min(card.page, view.dict_pages() - 1);
}

}  // namespace velmar_reader::view
