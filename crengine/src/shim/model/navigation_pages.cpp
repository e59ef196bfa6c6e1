// The page map: which chapter a page belongs to, its place found from the
// characters MuPDF drew on it (matched by navigation_matching.cpp), the
// page of a place by a binary search over its chapter's pages, and the
// characters of the last pages for hit tests. All of it is forgotten at the
// next layout.
#include "navigation_model.h"

#include <algorithm>
#include <cstdlib>

#include "navigation_parts.h"

namespace crengine_shim {

using page_match::Anchor;
using page_match::best_anchor;
using page_match::follow;

namespace {

// How far from where a page should start its places are looked for before
// the whole chapter is.
constexpr std::size_t kAnchorWindow = std::size_t(1) << 16;

}  // namespace

std::shared_ptr<const page_match::RunIndex> BookNav::run_index(int chapter, const std::u32string& units) {
    // The first is the one used last; the other gives way to a chapter new.
    if (runs_[1].chapter == chapter) std::swap(runs_[0], runs_[1]);
    if (runs_[0].chapter != chapter || runs_[0].index->units() != units.size()) {
        runs_[1] = std::move(runs_[0]);
        runs_[0] = Runs{chapter, std::make_shared<const page_match::RunIndex>(units)};
    }
    return runs_[0].index;
}

int BookNav::page_chapter(mu_engine* mu, mu_doc* d, int page) {
    if (book_.format == Format::Fixed) return page;
    char err[MU_ERR_SIZE] = {0};
    int chapter = 0, in_chapter = 0;
    if (mu_page_location(mu, d, page, &chapter, &in_chapter, err) != 0) return -1;
    return chapter;
}

void BookNav::forget_layout() {
    pages_.clear();
    for (auto& dr : drawn_) dr = Drawn{};
}

bool BookNav::chapter_pages(mu_engine* mu, mu_doc* d, int chapter, int& first, int& count) {
    if (book_.format == Format::Fixed) {
        first = chapter;
        count = 1;
        return true;
    }
    char err[MU_ERR_SIZE] = {0};
    if (mu_page_from_location(mu, d, chapter, 0, &first, err) != 0) return false;
    if (mu_chapter_pages(mu, d, chapter, &count, err) != 0) return false;
    return count > 0;
}

PageMap& BookNav::map_page(mu_engine* mu, mu_doc* d, int page) {
    build();
    if (pages_.size() <= std::size_t(page)) pages_.resize(std::size_t(page) + 1);
    if (pages_[std::size_t(page)].done) return pages_[std::size_t(page)];
    PageMap m;
    m.done = true;
    char err[MU_ERR_SIZE] = {0};
    int chapter = 0, in_chapter = 0;
    if (book_.format == Format::Fixed) {
        chapter = page;
    } else if (mu_page_location(mu, d, page, &chapter, &in_chapter, err) != 0) {
        pages_[std::size_t(page)] = m;
        return pages_[std::size_t(page)];
    }
    m.chapter = chapter;
    mu_char* chars = nullptr;
    int n = 0;
    std::vector<DrawnUnit> units;
    if (mu_page_chars(mu, d, page, &chars, &n, err) == 0) {
        units.reserve(std::size_t(n));
        for (int k = 0; k < n; ++k)
            units.push_back({char32_t(chars[k].c), chars[k].x0, chars[k].y0, chars[k].x1, chars[k].y1, -1});
        std::free(chars);
    }
    const ChapterDom* dm = dom(chapter);
    if (dm && !dm->units.empty() && !units.empty()) {
        std::u32string s;
        std::vector<std::size_t> at;   // index in units of each of s
        std::vector<bool> line_start;  // whether each of s opens a drawn line
        s.reserve(units.size());
        at.reserve(units.size());
        line_start.reserve(units.size());
        bool opens = true;
        for (std::size_t k = 0; k < units.size(); ++k) {
            // A line below the one before: the glyph's top under the middle
            // of the glyph before.
            if (k > 0 && units[k].y0 > (units[k - 1].y0 + units[k - 1].y1) / 2) opens = true;
            if (!skipped_char(units[k].c)) {
                s += fold_char(units[k].c);
                at.push_back(k);
                line_start.push_back(opens);
                opens = false;
            }
        }
        const std::u32string& t = dm->units;
        // Made when first searched (a page placed whole where the one
        // before stopped needs none), and held here: the pages matched
        // first below may make others.
        std::shared_ptr<const page_match::RunIndex> held;
        auto runs = [&]() {
            if (!held) held = run_index(chapter, t);
            return held.get();
        };
        int p0 = page - in_chapter, count = 0, f = 0;
        if (!chapter_pages(mu, d, chapter, f, count)) count = in_chapter + 1;
        // Known neighbours bound where this page can lie.
        std::size_t lo = 0, hi = t.size(), guess = 0;
        std::optional<std::size_t> right_after;  // where the page before stopped
        auto bounds = [&]() {
            lo = 0, hi = t.size();
            right_after.reset();
            double pb = p0, fb = 0, pa = p0 + count, fa = double(t.size());
            for (int q = page - 1; q >= p0; --q) {
                if (std::size_t(q) >= pages_.size() || !pages_[std::size_t(q)].done) break;
                const PageMap& b = pages_[std::size_t(q)];
                if (b.first < 0) continue;  // it drew nothing of the chapter
                lo = std::size_t(b.last + 1 > b.first ? b.first + 1 : b.first);
                pb = q, fb = double(b.first);
                right_after = std::size_t(b.last + 1);
                break;
            }
            if (!right_after)
                for (int q = page - 1; q >= p0; --q)
                    if (std::size_t(q) < pages_.size() && pages_[std::size_t(q)].done &&
                        pages_[std::size_t(q)].first >= 0) {
                        lo = std::size_t(pages_[std::size_t(q)].last + 1 > pages_[std::size_t(q)].first
                                             ? pages_[std::size_t(q)].first + 1
                                             : pages_[std::size_t(q)].first);
                        pb = q, fb = double(pages_[std::size_t(q)].first);
                        break;
                    }
            // Whether the page ends right where the next known text starts
            // (the next page, or the chapter's end for its last page).
            bool right_before = page + 1 == p0 + count;
            for (int q = page + 1; q < p0 + count; ++q)
                if (std::size_t(q) < pages_.size() && pages_[std::size_t(q)].done &&
                    pages_[std::size_t(q)].first >= 0) {
                    hi = std::size_t(pages_[std::size_t(q)].first);
                    pa = q, fa = double(pages_[std::size_t(q)].first);
                    right_before = q == page + 1;
                    break;
                }
            // The page goes on where the one before it stopped, or ends
            // where the one after it starts; without either, as far into
            // the chapter as its place among the known pages says.
            if (right_after)
                guess = *right_after;
            else if (right_before)
                guess = std::max(lo, hi > s.size() ? hi - s.size() : 0);
            else
                guess = std::size_t(std::max(0.0, fb + (fa - fb) * (page - pb) / std::max(1.0, pa - pb)));
        };
        bounds();
        std::vector<std::int64_t> map(s.size(), -1);
        bool anchored = false;
        // How much of a page must agree for its place to be taken without
        // looking further.
        const std::size_t strong = std::max<std::size_t>(3, s.size() * 3 / 5);
        const bool pictures_only = s.find_first_not_of(U'\uFFFC') == std::u32string::npos;
        auto anchor = [&]() {
            // A page that agrees whole where the page before stopped, or
            // where the chapter's first page should start, is placed there
            // without a search of the places its runs stand at: none agrees
            // more, and that one is preferred among those agreeing as much.
            // (Whether another agrees as much is asked below only of a page
            // without a page before it known, past the chapter's first
            // page, or of a short page or one of pictures.)
            if (right_after) {
                if (auto whole = page_match::whole_anchor(s, t, lo, hi + 24, *right_after, kAnchorWindow, true))
                    return *whole;
            } else if ((page == p0 || chaining_) && s.size() >= 8 && !pictures_only) {
                if (auto whole = page_match::whole_anchor(s, t, lo, hi + 24, guess, kAnchorWindow, false))
                    return *whole;
            }
            Anchor an = best_anchor(s, t, lo, hi + 24, guess, right_after, kAnchorWindow, runs());
            // The bounds and the guess come from the pages matched before:
            // where the page agrees nowhere well between them it is looked
            // for in the whole chapter, so that a page matched at a wrong
            // place does not take the pages after it along.
            if (an.score < strong) {
                Anchor wide = best_anchor(s, t, 0, t.size(), guess, right_after, t.size(), runs());
                if (wide.score > an.score) an = wide;
            }
            return an;
        };
        Anchor an = anchor();
        // Text that repeats whole, a page's worth of it, agrees as much at
        // more than one place, and a guess would pick one of them: the pages
        // before it are matched first, in order, so that it goes on where
        // they stopped. Bounded: past that many pages the guess stands.
        if (an.q >= 0 && an.tied && !right_after && !chaining_ && page > p0) {
            int r = page - 1;
            while (r > p0 && !(std::size_t(r - 1) < pages_.size() && pages_[std::size_t(r - 1)].done)) --r;
            if (page - r <= kChainedPages && !(std::size_t(r) < pages_.size() && pages_[std::size_t(r)].done)) {
                chaining_ = true;
                for (int k = r; k < page; ++k) map_page(mu, d, k);
                chaining_ = false;
                bounds();
                an = anchor();
            }
        }
        // A page of a few units (a footnote mark, a page number) or of
        // pictures only (object replacement characters all look alike)
        // agrees wherever such a run stands: it is placed only where it is
        // the one such place, or where the page before stopped.
        if (an.q >= 0 && an.tied && (s.size() < 8 || pictures_only) &&
            !(right_after && an.q - std::int64_t(an.a) == std::int64_t(*right_after))) {
            an.q = -1;
            // The rest of a table cell the page before began: a row split
            // between pages draws its other cells on the first page, so its
            // text lies among the units the page before spans and skipped.
            // The last such place before where that page stopped.
            if (right_after && !pictures_only) {
                const std::size_t hit = std::u32string_view(t).rfind(s, *right_after);
                if (hit != std::u32string_view::npos && hit >= lo) {
                    an.a = 0;
                    an.q = std::int64_t(hit);
                    an.score = s.size();
                }
            }
        }
        if (an.q >= 0 && an.score >= std::min<std::size_t>(s.size(), 12)) {
            follow(s, t, an.a, std::size_t(an.q), std::size_t(an.q) < lo ? 0 : lo, map);
            anchored = true;
        }
        // A page of numbered items has no long run in common with the
        // chapter, as MuPDF draws each item's number ("12.") before it and
        // the book does not hold them. The page without those numbers is
        // anchored where it agrees best, as any page is, then followed with
        // them. Only a number that opens a drawn line is one: an item's own
        // text may end in digits ("Chapter 21" before "22.").
        if (!anchored) {
            std::u32string bare;
            std::vector<std::size_t> from;     // index in s of each of bare
            std::vector<std::size_t> numbers;  // index in s of each number's units
            for (std::size_t k = 0; k < s.size();) {
                if (line_start[k]) {
                    // "12.", "xiv." or "ab." (a list of more than 26 in
                    // letters), as MuPDF writes decimal, roman and alphabetic
                    // numbers.
                    std::size_t e = k;
                    bool digits = true, roman = true;
                    while (e < s.size() && e - k < 6 &&
                           ((s[e] >= U'0' && s[e] <= U'9') || (s[e] >= U'a' && s[e] <= U'z'))) {
                        digits = digits && s[e] <= U'9';
                        roman = roman && std::u32string_view(U"ivxlcdm").find(s[e]) != std::u32string_view::npos;
                        ++e;
                    }
                    const bool letters =
                        e - k <= 3 && std::all_of(s.begin() + std::ptrdiff_t(k), s.begin() + std::ptrdiff_t(e),
                                                  [](char32_t c) { return c >= U'a' && c <= U'z'; });
                    if (e > k && e < s.size() && s[e] == U'.' && (digits || roman || letters)) {
                        for (; k <= e; ++k) numbers.push_back(k);
                        continue;
                    }
                }
                bare += s[k];
                from.push_back(k++);
            }
            if (bare.size() < s.size()) {
                const std::size_t strong_bare = std::max<std::size_t>(3, bare.size() * 3 / 5);
                Anchor bn = best_anchor(bare, t, lo, hi + 24, guess, right_after, kAnchorWindow, runs());
                if (bn.score < strong_bare) {
                    Anchor wide = best_anchor(bare, t, 0, t.size(), guess, right_after, t.size(), runs());
                    if (wide.score > bn.score) bn = wide;
                }
                if (bn.q >= 0 && bn.score >= std::min<std::size_t>(bare.size(), 12) && !(bn.tied && bare.size() < 8)) {
                    follow(s, t, from[bn.a], std::size_t(bn.q), std::size_t(bn.q) < lo ? 0 : lo, map);
                    anchored = true;
                }
            }
            // Else a shorter run of it found once near where the page can
            // lie. (Bounded, so a page that matches nothing stays cheap.)
            const std::size_t from_t = std::max(lo, guess > kAnchorWindow ? guess - kAnchorWindow : 0);
            const std::size_t end = std::min({t.size(), hi + 10, guess + kAnchorWindow});
            for (std::size_t a = 0; !anchored && a + 10 <= bare.size() && a < 256 && from_t < end; a += 2) {
                const std::u32string_view pat = std::u32string_view(bare).substr(a, 10);
                const std::u32string_view range = std::u32string_view(t).substr(from_t, end - from_t);
                const auto one = range.find(pat);
                if (one == std::u32string_view::npos || range.find(pat, one + 1) != std::u32string_view::npos) continue;
                follow(s, t, from[a], from_t + one, lo, map);
                anchored = true;
            }
            // The numbers are MuPDF's alone, though a digit of one may meet
            // the same digit ending the item before.
            for (std::size_t k : numbers) map[k] = -1;
        }
        for (std::size_t k = 0; k < s.size(); ++k) {
            units[at[k]].unit = map[k];
            if (map[k] < 0) continue;
            if (m.first < 0 || map[k] < m.first) m.first = map[k];
            if (map[k] > m.last) m.last = map[k];
        }
    }
    Drawn& slot = drawn_[drawn_next_];
    drawn_next_ = (drawn_next_ + 1) % 3;
    slot.page = page;
    slot.units = std::move(units);
    pages_[std::size_t(page)] = m;
    return pages_[std::size_t(page)];
}

const std::vector<DrawnUnit>* BookNav::drawn(mu_engine* mu, mu_doc* d, int page) {
    for (auto& dr : drawn_)
        if (dr.page == page) return &dr.units;
    if (std::size_t(page) < pages_.size()) pages_[std::size_t(page)].done = false;
    map_page(mu, d, page);
    for (auto& dr : drawn_)
        if (dr.page == page) return &dr.units;
    return nullptr;
}

std::optional<Place> BookNav::page_place(mu_engine* mu, mu_doc* d, int page) {
    build();
    const PageMap& m = map_page(mu, d, page);
    if (m.chapter < 0) return std::nullopt;
    const ChapterDom* dm = dom(m.chapter);
    if (!dm) return std::nullopt;
    if (m.first >= 0) return Place{m.chapter, point_of_page_unit(*dm, std::uint32_t(m.first)), false};
    // A page without text of its own: right after what the pages before
    // it drew, or the chapter itself.
    int first = 0, count = 0;
    if (chapter_pages(mu, d, m.chapter, first, count))
        for (int q = page - 1; q >= first && q >= page - 3; --q) {
            const PageMap& b = map_page(mu, d, q);
            if (b.last < 0) continue;
            // After the chapter's last text (a page its closing margins
            // spilled onto): the end of that text, which leads to the
            // chapter's last page.
            if (std::size_t(b.last + 1) >= dm->units.size())
                return Place{m.chapter, point_of_unit(*dm, std::uint32_t(dm->units.size())), false};
            // Elsewhere (a page MuPDF left empty ahead of a page break, one
            // whose text matched nothing): the point right after the last
            // character the page before drew, which is not where the next
            // page starts, and which leads back here (place_page).
            return Place{m.chapter, point_after_unit(*dm, std::uint32_t(b.last)), false};
        }
    return Place{m.chapter, {dm->root, 0}, true};
}

std::optional<int> BookNav::place_page(mu_engine* mu, mu_doc* d, const Place& p) {
    build();
    int first = 0, count = 0;
    if (!chapter_pages(mu, d, p.chapter, first, count)) return std::nullopt;
    // A fixed book's chapter is one page: every place in it is there, and
    // its characters, a run of the page of their own, would say nothing
    // more (a mark near the page shown is asked at every turn).
    if (p.whole_chapter || book_.format == Format::Fixed) return first;
    const std::int64_t u = unit_of_place(p);
    // The end of the chapter's text is on its last page, whether or not
    // that page draws any of it.
    if (const ChapterDom* dm = dom(p.chapter); dm && !dm->units.empty() && u >= std::int64_t(dm->units.size()))
        return first + count - 1;
    int lo = first, hi = first + count - 1, answer = first;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        // A page that drew nothing of the chapter gives way to the next one
        // that did.
        // (A few only: a chapter whose pages match nothing must stay cheap.)
        int probe = mid;
        while (probe <= hi && probe < mid + 8 && map_page(mu, d, probe).first < 0) ++probe;
        if (probe > hi || probe >= mid + 8) {
            hi = mid - 1;
            continue;
        }
        if (map_page(mu, d, probe).first <= u) {
            answer = probe;
            lo = probe + 1;
        } else {
            hi = mid - 1;
        }
    }
    // A page that drew nothing of its own is where the point right after
    // the last character of the page before it lies (page_place), whether
    // the next page starts right there or further on.
    if (const ChapterDom* dm = dom(p.chapter); dm && !dm->units.empty()) {
        // (Before the next unit's own place: the next page's first
        // character is that page's, even in the same text.)
        const bool before_next = compare_points(*dm, p.point, point_of_unit(*dm, std::uint32_t(u))) < 0;
        auto after = [&](int before) {
            const PageMap& b = map_page(mu, d, before);
            return before_next && b.last >= 0 && within_after_unit(*dm, p.point, std::uint32_t(b.last));
        };
        const int last = first + count - 1;
        if (answer < last && map_page(mu, d, answer + 1).first < 0 && after(answer)) return answer + 1;
        if (map_page(mu, d, answer).first == u) {
            int e = answer;
            while (e > first && e > answer - 3 && map_page(mu, d, e - 1).first < 0) --e;
            if (e < answer && e > first && after(e - 1)) return e;
        }
    }
    return answer;
}

}  // namespace crengine_shim
