// Position texts: a place of the model written as the text the reader keeps
// and read back, plain-text books' own numbering of paragraphs across their
// parts, and the order of two places. Nothing here depends on the layout.
#include "navigation_model.h"

#include <algorithm>
#include <cstdlib>

#include "loaders.h"

namespace crengine_shim {

std::string BookNav::text_of(const Place& p) {
    build();
    // A chapter's start is its fragment's: no need to parse it (a spine
    // that names a chapter of a megabyte 5,000 times has as many entries
    // in its contents). A chapter's later piece as such is where its first
    // text is, which takes its DOM.
    if (p.whole_chapter && book_.text_parts.empty() && book_.format == Format::Epub && p.chapter >= 0 &&
        p.chapter < int(chapters_.size()) && chapters_[std::size_t(p.chapter)].piece == 0)
        return fragment_prefix(p.chapter) + ".0";
    const ChapterDom* d = dom(p.chapter);
    if (!d) return {};
    if (!book_.text_parts.empty()) return text_book_text(*d, p);
    if (const Chapter& ch = chapters_[std::size_t(p.chapter)]; ch.pieced >= 0) {
        // A piece names its places as the whole chapter does; a piece as
        // such is where its first text is (the first piece's is the
        // chapter's start).
        if (p.whole_chapter && ch.piece == 0 && book_.format == Format::Epub) return d->prefix + ".0";
        DomPoint at = p.point;
        if (p.whole_chapter)
            at = ch.piece == 0 || d->units.empty() ? DomPoint{d->root, 0} : point_of_unit(*d, 0);
        return whole_position_text(book_.pieced[std::size_t(ch.pieced)].cut, ch.piece, *d, at);
    }
    if (p.whole_chapter && (book_.format == Format::Epub || book_.format == Format::Fixed)) return d->prefix + ".0";
    if (p.whole_chapter) return position_text(*d, {d->root, 0});
    return position_text(*d, p.point);
}

std::optional<Place> BookNav::place_of(const std::string& text) {
    build();
    auto path = parse_path(text);
    if (!path) return std::nullopt;
    const auto& steps = path->steps;
    if (!book_.text_parts.empty()) return text_book_place(*path);
    if (book_.format == Format::Fixed) dom(0);  // the pages become known
    if (book_.format == Format::Epub || book_.format == Format::Fixed) {
        if (steps.size() < 2 || steps[0].name != "body" || steps[0].index > 1 || steps[1].name != "DocFragment")
            return std::nullopt;
        const int n = int(steps[1].index ? steps[1].index : 1);
        if (steps[1].index == 0 && fragments_ > 1) return std::nullopt;
        // Every spine item is a fragment, numbered in order; a fixed-layout
        // book's pages too.
        int chapter = chapter_of_fragment(n);
        if (chapter < 0) return std::nullopt;
        const ChapterDom* d = dom(chapter);
        if (!d) return std::nullopt;
        if (steps.size() == 2) return Place{chapter, {d->root, 0}, true};
        std::vector<PathStep> in_chapter(steps.begin() + 2, steps.end());
        std::optional<std::uint32_t> offset = path->offset;
        if (const int pieced = chapters_[std::size_t(chapter)].pieced; pieced >= 0) {
            // The piece that holds the place, and the place in it.
            auto in = piece_path(book_.pieced[std::size_t(pieced)].cut, in_chapter, offset);
            if (!in || chapter + int(in->piece) >= int(chapters_.size())) return std::nullopt;
            chapter += int(in->piece);
            d = dom(chapter);
            if (!d) return std::nullopt;
            in_chapter = std::move(in->steps);
            offset = in->offset;
        }
        auto point = follow_path(*d, in_chapter, offset);
        if (!point) return std::nullopt;
        return Place{chapter, *point, false};
    }
    int chapter = 0;
    std::vector<PathStep> in_book = steps;
    std::optional<std::uint32_t> offset = path->offset;
    if (!chapters_.empty() && chapters_.front().pieced >= 0) {
        auto in = piece_path(book_.pieced.front().cut, in_book, offset);
        if (!in || in->piece >= chapters_.size()) return std::nullopt;
        chapter = int(in->piece);
        in_book = std::move(in->steps);
        offset = in->offset;
    }
    const ChapterDom* d = dom(chapter);
    if (!d) return std::nullopt;
    auto point = follow_path(*d, in_book, offset);
    if (!point) return std::nullopt;
    return Place{chapter, *point, false};
}

// A plain-text book's parts are chapters of our model, but its position
// texts name the paragraphs of the whole text, as when it was one file:
// "/html/body/p[N]/text().k", where the part's own DOM says
// "/body/DocFragment[n]/body/p[N - before]/text().k". The body holds only
// the paragraphs, so a point in the body itself counts them too.
std::string BookNav::text_book_text(const ChapterDom& d, const Place& p) {
    const std::size_t c = std::size_t(std::max(0, p.chapter));
    const std::uint32_t before = text_paragraphs_before(book_, c);
    // A part that begins inside a line: its first paragraph is the line
    // begun before it, its text the line's from carried on.
    const std::uint32_t carried = text_part_carried(book_, c);
    const std::uint32_t going_on = carried > 0 ? 1 : 0;
    if (d.empty()) return "/html/body.0";
    DomPoint at = p.point;
    if (p.whole_chapter) at = d.units.empty() ? DomPoint{d.root, 0} : point_of_unit(d, 0);
    const std::string own = position_text(d, at);
    // own: prefix, "/body", then "/p[k]..." or "/p..." or ".n".
    std::string_view rest = std::string_view(own).substr(std::min(own.size(), d.prefix.size() + 5));
    if (rest.starts_with(".")) {
        const auto n = std::uint32_t(std::atol(rest.data() + 1));
        return "/html/body." + std::to_string(before + n - std::min(n, going_on));
    }
    if (!rest.starts_with("/p")) return "/html/body" + std::string(rest);
    rest.remove_prefix(2);
    std::uint32_t k = 1;
    if (rest.starts_with("[")) {
        k = std::uint32_t(std::atol(rest.data() + 1));
        rest.remove_prefix(std::min(rest.size(), rest.find(']') + 1));
    }
    // "p[N]" wherever the text has more than one paragraph; asked of the
    // parts only as far as it takes to find a second one.
    const std::uint32_t n = before + k - std::min(k, going_on);
    bool many = n > 1 || text_paragraphs_before(book_, c + 1) > 1;
    for (std::size_t q = c + 2; !many && q <= book_.spine.size(); ++q) many = text_paragraphs_before(book_, q) > 1;
    const std::string step = many ? "/p[" + std::to_string(n) + "]" : "/p";
    if (k == 1 && going_on) {
        // The offset in the whole line; the paragraph's start is its text's.
        std::uint32_t off = 0;
        if (rest.starts_with("/text()."))
            off = std::uint32_t(std::atol(rest.data() + 8));
        else if (rest != ".0" && !rest.empty())
            return "/html/body" + step + std::string(rest);
        return "/html/body" + step + "/text()." + std::to_string(carried + off);
    }
    return "/html/body" + step + std::string(rest);
}

std::optional<Place> BookNav::text_book_place(const ParsedPath& path) {
    const auto& steps = path.steps;
    const int count = int(book_.spine.size());
    if (steps.size() < 2 || steps[0].name != "html" || steps[0].index > 1 || steps[1].name != "body" ||
        steps[1].index > 1 || count < 1)
        return std::nullopt;
    // The part holding paragraph n (from 1), the parts before it counted as
    // they are passed; the last one past the end.
    auto part_of = [&](std::uint32_t n) {
        int c = 0;
        while (c + 1 < count && text_paragraphs_before(book_, std::size_t(c) + 1) < n) ++c;
        return c;
    };
    if (steps.size() == 2) {
        const std::uint32_t n = path.offset.value_or(0);
        const int c = part_of(n + 1);
        const ChapterDom* d = dom(c);
        if (!d || d->empty()) return std::nullopt;
        // After paragraph n: in a part that begins inside a line, its first
        // child is that line's end (the line counted before the part), so
        // the children after it count one further on.
        const std::uint32_t before = text_paragraphs_before(book_, std::size_t(c));
        const std::uint32_t end = text_paragraphs_before(book_, std::size_t(c) + 1);
        const std::uint32_t going_on = text_part_carried(book_, std::size_t(c)) > 0 ? 1 : 0;
        const auto children = std::uint32_t(d->nodes[d->root].children.size());
        return Place{c, {d->root, std::min(children, std::min(n, end) - before + going_on)}, false};
    }
    if (steps[2].name != "p") return std::nullopt;
    const std::uint32_t n = steps[2].index ? steps[2].index : 1;
    int c = part_of(n);
    if (n > text_paragraphs_before(book_, std::size_t(c) + 1)) return std::nullopt;
    // A paragraph cut across parts: the last part it goes on into that
    // begins at or before the offset.
    std::optional<std::uint32_t> offset = path.offset;
    if (steps.size() == 4 && steps[3].name == "text()" && steps[3].index <= 1 && offset) {
        while (c + 1 < count && text_paragraphs_before(book_, std::size_t(c) + 1) == n) {
            const std::uint32_t carried = text_part_carried(book_, std::size_t(c) + 1);
            if (carried == 0 || carried > *offset) break;
            ++c;
        }
    }
    // A part that begins inside a line holds that line's end as its first
    // paragraph, so every paragraph of it is one further on in its DOM, and
    // only that first one's offset counts from where the part begins.
    const std::uint32_t before = text_paragraphs_before(book_, std::size_t(c));
    const std::uint32_t carried = text_part_carried(book_, std::size_t(c));
    const std::uint32_t going_on = carried > 0 ? 1 : 0;
    if (carried > 0 && n == before && offset) *offset -= std::min(*offset, carried);
    const ChapterDom* d = dom(c);
    if (!d) return std::nullopt;
    std::vector<PathStep> own{{"body", 0}, {"p", n - before + going_on}};
    own.insert(own.end(), steps.begin() + 3, steps.end());
    auto point = follow_path(*d, own, offset);
    if (!point) return std::nullopt;
    return Place{c, *point, false};
}

int BookNav::compare(const Place& a, const Place& b) {
    if (a.chapter != b.chapter) return a.chapter < b.chapter ? -1 : 1;
    if (a.whole_chapter || b.whole_chapter) return a.whole_chapter == b.whole_chapter ? 0 : a.whole_chapter ? -1 : 1;
    const ChapterDom* d = dom(a.chapter);
    if (!d) return 0;
    return compare_points(*d, a.point, b.point);
}

std::uint32_t BookNav::unit_of_place(const Place& p) {
    if (p.whole_chapter) return 0;
    const ChapterDom* d = dom(p.chapter);
    if (!d || d->empty()) return 0;
    return unit_of(*d, p.point);
}

}  // namespace crengine_shim
