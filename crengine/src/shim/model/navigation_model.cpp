#include "navigation_model.h"

#include <algorithm>
#include <optional>
#include <cstdlib>

#include "loaders.h"
#include "orvell_formats/epub.h"
#include "xml.h"

namespace crengine_shim {

namespace {

const Entry* find_entry(const Book& book, const std::string& name) {
    for (const auto& e : book.entries)
        if (e.name == name) return &e;
    return nullptr;
}

// The package document's name, its manifest (name -> media type,
// properties) and the name of its NCX.
struct Package {
    std::string opf;
    std::string version;                                     // the package document's version attribute
    std::vector<std::pair<std::string, std::string>> ids;    // name, manifest id
    std::vector<std::pair<std::string, std::string>> media;  // name, media type
    std::string ncx, nav;
};

Package read_package(const Book& book) {
    Package p;
    const Entry* container = find_entry(book, std::string(orvell_formats::epub::kContainerPath));
    if (!container) return p;
    p.opf = orvell_formats::epub::package_path(entry_bytes(book, *container)).value_or("");
    const Entry* opf = find_entry(book, p.opf);
    if (!opf) return p;
    const std::string dir = dir_of_name(p.opf);
    std::string toc_id;
    struct Item {
        std::string id, name, media, props;
    };
    std::vector<Item> items;
    xml::Scanner s(entry_bytes(book, *opf));
    xml::Token t;
    while (s.next(t)) {
        if (t.kind != xml::Kind::Start) continue;
        auto n = xml::local_name(t.name);
        if (n == "item")
            items.push_back({xml::attr(t, "id"), join_path(dir, xml::attr(t, "href")), xml::attr(t, "media-type"),
                             xml::attr(t, "properties")});
        else if (n == "spine")
            toc_id = xml::attr(t, "toc");
        else if (n == "package")
            p.version = xml::attr(t, "version");
    }
    for (const auto& i : items) {
        p.media.emplace_back(i.name, i.media);
        p.ids.emplace_back(i.name, i.id);
        if (!toc_id.empty() && i.id == toc_id) p.ncx = i.name;
        if (p.ncx.empty() && i.media == "application/x-dtbncx+xml") p.ncx = i.name;
        if ((" " + i.props + " ").find(" nav ") != std::string::npos) p.nav = i.name;
    }
    return p;
}

// Looks for pat in t[lo, hi) and answers the occurrence closest to guess.
std::int64_t find_near(const std::u32string& t, std::size_t lo, std::size_t hi, std::u32string_view pat,
                       std::size_t guess) {
    hi = std::min(hi, t.size());
    if (pat.empty() || lo >= hi || hi - lo < pat.size()) return -1;
    guess = std::clamp(guess, lo, hi);
    const std::u32string_view all(t);
    // The last window is the whole range (a fixed 2^40 does not fit a 32-bit size_t).
    for (std::size_t w : {std::size_t(2048), std::size_t(32768), hi - lo}) {
        std::size_t a = guess > lo + w ? guess - w : lo;
        std::size_t b = std::min(hi, guess + w + pat.size());
        auto window = all.substr(a, b - a);
        std::int64_t best = -1;
        std::size_t best_d = 0;
        for (std::size_t at = window.find(pat); at != std::u32string_view::npos; at = window.find(pat, at + 1)) {
            std::size_t pos = a + at;
            std::size_t d = pos > guess ? pos - guess : guess - pos;
            if (best < 0 || d < best_d) best = std::int64_t(pos), best_d = d;
            if (pos > guess) break;  // later ones are farther still
        }
        if (best >= 0) return best;
        if (a == lo && b == hi) break;
    }
    return -1;
}

// How far from where a page should start its places are looked for before
// the whole chapter is.
constexpr std::size_t kAnchorWindow = std::size_t(1) << 16;

// Whether s[i, i + k) is t[j, j + k).
bool same_run(const std::u32string& s, const std::u32string& t, std::size_t i, std::size_t j, std::size_t k) {
    if (i + k > s.size() || j + k > t.size()) return false;
    for (std::size_t m = 0; m < k; ++m)
        if (s[i + m] != t[j + m]) return false;
    return true;
}

// One small step over what only one side has (a marker or a number only
// MuPDF drew, a few characters only the book has), forward from s[i] and
// t[j] or, backward, before them: the nearest pair from which three units
// agree again. False when there is none within a few units.
bool small_step(const std::u32string& s, const std::u32string& t, std::size_t& i, std::size_t& j, bool backward,
                std::size_t lo = 0) {
    for (std::size_t d = 1; d <= 24; ++d)
        for (std::size_t di = 0; di <= std::min<std::size_t>(d, 8); ++di) {
            const std::size_t dj = d - di;
            if (!backward) {
                const std::size_t left = s.size() - i;
                const std::size_t k = std::min<std::size_t>(3, left > di ? left - di : 0);
                if (k == 0 || !same_run(s, t, i + di, j + dj, k)) continue;
                i += di;
                j += dj;
                return true;
            }
            // Backward: the three units before s[i - di] and t[j - dj].
            if (di + 3 > i || dj + 3 > j || j - dj - 3 < lo) continue;
            if (!same_run(s, t, i - di - 3, j - dj - 3, 3)) continue;
            i -= di;
            j -= dj;
            return true;
        }
    return false;
}

// How many of the page's units s agree with the chapter's t when s[a] is
// t[q], forward from there and backward before it, stepping over what
// only one side has but never jumping far. A page's whole text agrees at
// its own place; a run of its first characters may also stand elsewhere
// (the same words again, a procedure written out twice, a contents list),
// its whole text almost never does.
std::size_t agreement(const std::u32string& s, const std::u32string& t, std::size_t a, std::size_t q) {
    std::size_t n = 0;
    std::size_t i = a, j = q;
    int misses = 0;
    while (i < s.size() && j < t.size()) {
        if (s[i] == t[j]) {
            ++n, ++i, ++j;
            misses = 0;
        } else if (!small_step(s, t, i, j, false)) {
            ++i;
            if (++misses > 24) break;  // not this place
        }
    }
    i = a, j = q, misses = 0;
    while (i > 0 && j > 0) {
        if (s[i - 1] == t[j - 1]) {
            ++n, --i, --j;
            misses = 0;
        } else if (!small_step(s, t, i, j, true)) {
            --i;
            if (++misses > 24) break;
        }
    }
    return n;
}

// Where a page's text lies in the chapter: s[a] is t[q]; score is how much
// of it agrees there, tied whether another place agrees as much.
struct Anchor {
    std::size_t a = 0;
    std::int64_t q = -1;
    std::size_t score = 0;
    bool tied = false;
};

// The place in t[lo, hi) where the page's text s agrees the most: the
// places looked at are where one of a few runs of it stands (its first
// units, and runs from further in, in case its first are what only MuPDF
// drew), at most a few dozen for each run, the nearest to where the page
// should start (guess) first, within window of it. Among places that agree
// as much, the one where the page before stopped (right_after), else the
// nearest to guess.
Anchor best_anchor(const std::u32string& s, const std::u32string& t, std::size_t lo, std::size_t hi, std::size_t guess,
                   std::optional<std::size_t> right_after, std::size_t window) {
    Anchor best;
    hi = std::min(hi, t.size());
    if (s.empty() || lo >= hi) return best;
    guess = std::clamp(guess, lo, hi);
    std::vector<std::size_t> offsets{0};
    for (std::size_t a : {std::size_t(8), std::size_t(24), s.size() / 3, s.size() * 2 / 3})
        if (a + 12 <= s.size() && std::find(offsets.begin(), offsets.end(), a) == offsets.end()) offsets.push_back(a);
    struct Candidate {
        std::size_t a, q;
    };
    std::vector<Candidate> candidates;
    std::vector<std::int64_t> starts;  // q - a of each, to look at each place once
    bool cut = false;                  // places of a run were left unlooked at
    const std::u32string_view all(t);
    for (std::size_t a : offsets) {
        const std::size_t len = std::min<std::size_t>(16, s.size() - a);
        const std::u32string_view pat = std::u32string_view(s).substr(a, len);
        const std::size_t from = std::max(lo, guess > window ? guess - window : 0);
        const std::size_t to = std::min(hi, guess + window + len);
        if (from >= to) continue;
        std::vector<std::size_t> found;
        const std::u32string_view range = all.substr(0, to);
        for (std::size_t at = range.find(pat, from); at != std::u32string_view::npos && found.size() < 8192;
             at = range.find(pat, at + 1))
            found.push_back(at);
        const std::size_t want = guess + a;
        auto distance = [&](std::size_t x) { return x > want ? x - want : want - x; };
        std::sort(found.begin(), found.end(), [&](std::size_t x, std::size_t y) { return distance(x) < distance(y); });
        if (found.size() > 48) {
            found.resize(48);
            cut = true;
        }
        // Where the page before stopped is always looked at.
        if (right_after && *right_after + a >= from &&
            same_run(s, t, a, *right_after + a, std::min<std::size_t>(3, len)))
            found.push_back(*right_after + a);
        for (std::size_t q : found) {
            const std::int64_t start = std::int64_t(q) - std::int64_t(a);
            if (std::find(starts.begin(), starts.end(), start) != starts.end()) continue;
            starts.push_back(start);
            candidates.push_back({a, q});
        }
    }
    std::int64_t best_start = 0;
    auto better = [&](std::size_t score, std::int64_t start) {
        if (score != best.score) return score > best.score;
        const bool here = right_after && start == std::int64_t(*right_after);
        const bool there = right_after && best_start == std::int64_t(*right_after);
        if (here != there) return here;
        auto d = [&](std::int64_t x) {
            return x > std::int64_t(guess) ? x - std::int64_t(guess) : std::int64_t(guess) - x;
        };
        return d(start) < d(best_start);
    };
    std::vector<std::pair<std::size_t, std::int64_t>> scores;
    for (const auto& c : candidates) {
        const std::size_t score = agreement(s, t, c.a, c.q);
        const std::int64_t start = std::int64_t(c.q) - std::int64_t(c.a);
        scores.emplace_back(score, start);
        if (best.q < 0 || better(score, start)) {
            best.a = c.a;
            best.q = std::int64_t(c.q);
            best.score = score;
            best_start = start;
        }
    }
    // Another place agreeing as much (not the same one reached through
    // another run of the page, a unit or two aside).
    for (const auto& [score, start] : scores)
        if (score >= best.score && (start > best_start ? start - best_start : best_start - start) > 3) best.tied = true;
    // A place among those left unlooked at (a run that repeats more often
    // than that, a line of one pattern) may agree more.
    best.tied = best.tied || cut;
    return best;
}

// Matches a page's units (s) with the chapter's (t), starting from an
// anchor: s[a] is t[q]. Writes the unit of every s it could match: forward
// with small steps and, within bounds, longer jumps over text the book has
// and MuPDF did not draw; backward before the anchor with small steps, no
// further back than lo.
void follow(const std::u32string& s, const std::u32string& t, std::size_t a, std::size_t q, std::size_t lo,
            std::vector<std::int64_t>& out) {
    std::size_t i = a, j = q;
    int long_tries = 0;
    while (i < s.size()) {
        if (j < t.size() && s[i] == t[j]) {
            out[i++] = std::int64_t(j++);
            continue;
        }
        const std::size_t left = s.size() - i;
        bool moved = j < t.size() && small_step(s, t, i, j, false);
        if (!moved && left > 6 && long_tries < 8) {
            // Text the book has and MuPDF did not draw: look further on,
            // within bounds, so a page that matches nothing stays cheap.
            auto at = find_near(t, j, std::min(t.size(), j + (std::size_t(1) << 16)),
                                std::u32string_view(s).substr(i, std::min<std::size_t>(12, left)), j);
            if (at >= 0) {
                j = std::size_t(at);
                moved = true;
            } else {
                ++long_tries;
            }
        }
        if (!moved) ++i;  // drawn only by MuPDF
    }
    // Before the anchor.
    std::size_t bi = a, bj = q;
    int misses = 0;
    while (bi > 0 && bj > lo) {
        if (s[bi - 1] == t[bj - 1]) {
            out[--bi] = std::int64_t(--bj);
            misses = 0;
        } else if (!small_step(s, t, bi, bj, true, lo)) {
            --bi;
            if (++misses > 24) break;
        }
    }
}

}  // namespace

void BookNav::build() {
    if (built_) return;
    built_ = true;
    if (book_.format == Format::Epub) {
        // Every item of the spine is a fragment of the book, whatever its
        // media type (an item that is not HTML is an empty one), as the
        // engine builds books since its DOM version 20240114: so every page
        // has a position of its own.
        for (const auto& c : book_.spine) {
            Chapter ch;
            ch.name = c.name;
            ch.pieced = c.pieced;
            ch.piece = c.piece;
            // A chapter in pieces is one fragment, as it was laid out whole.
            if (c.pieced < 0 || c.piece == 0) {
                ++fragments_;
                fragment_first_.push_back(int(chapters_.size()));
            }
            ch.fragment = fragments_;
            // A file the spine names twice is found as its first item.
            chapter_of_name_.try_emplace(c.name, int(chapters_.size()));
            chapters_.push_back(std::move(ch));
        }
    } else if (book_.format == Format::Fixed) {
        // Pages are added as they are known (dom()).
    } else if (!book_.pieced.empty()) {
        // An HTML page or a FictionBook in pieces: its pieces.
        for (const auto& c : book_.spine) {
            Chapter ch;
            ch.name = c.name;
            ch.pieced = c.pieced;
            ch.piece = c.piece;
            chapter_of_name_.try_emplace(c.name, int(chapters_.size()));
            chapters_.push_back(std::move(ch));
        }
    } else {
        chapters_.emplace_back();
    }
}

int BookNav::chapter_of_fragment(int fragment) {
    build();
    if (book_.format == Format::Fixed) return fragment >= 1 && fragment <= int(chapters_.size()) ? fragment - 1 : -1;
    return fragment >= 1 && std::size_t(fragment) <= fragment_first_.size() ? fragment_first_[std::size_t(fragment) - 1]
                                                                             : -1;
}

std::optional<Place> BookNav::pieced_id(int first, const std::string& id) {
    const PiecedChapter& cut = book_.pieced[std::size_t(chapters_[std::size_t(first)].pieced)].cut;
    for (const std::uint32_t k : cut.pieces_of_id(id)) {
        const int c = first + int(k);
        if (c >= int(chapters_.size())) break;
        if (const ChapterDom* d = dom(c))
            if (auto it = d->ids.find(id); it != d->ids.end()) return Place{c, {it->second, 0}, false};
    }
    return std::nullopt;
}

std::optional<Place> BookNav::id_in(int chapter, const std::string& id) {
    if (chapter < 0 || chapter >= int(chapters_.size())) return std::nullopt;
    if (chapters_[std::size_t(chapter)].pieced >= 0) return pieced_id(chapter, id);
    const ChapterDom* d = dom(chapter);
    if (!d) return std::nullopt;
    auto it = d->ids.find(id);
    if (it == d->ids.end()) return std::nullopt;
    return Place{chapter, {it->second, 0}, false};
}

int BookNav::chapter_named(const std::string& name) {
    build();
    const auto it = chapter_of_name_.find(name);
    return it == chapter_of_name_.end() ? -1 : it->second;
}

const Entry* BookNav::entry_named(const std::string& name) {
    // The entries stay as the book was read; an index that no longer names
    // its entry (the book read further since) is made again.
    auto it = entry_of_name_.find(name);
    if (it == entry_of_name_.end() || it->second >= book_.entries.size() || book_.entries[it->second].name != name) {
        entry_of_name_.clear();
        for (std::size_t k = 0; k < book_.entries.size(); ++k) entry_of_name_.try_emplace(book_.entries[k].name, k);
        it = entry_of_name_.find(name);
        if (it == entry_of_name_.end()) return nullptr;
    }
    return &book_.entries[it->second];
}

int BookNav::chapter_count() {
    build();
    if (book_.format == Format::Fixed) return fixed_.count ? std::max(0, fixed_.count()) : 0;
    return int(chapters_.size());
}

int BookNav::page_chapter(mu_engine* mu, mu_doc* d, int page) {
    if (book_.format == Format::Fixed) return page;
    char err[MU_ERR_SIZE] = {0};
    int chapter = 0, in_chapter = 0;
    if (mu_page_location(mu, d, page, &chapter, &in_chapter, err) != 0) return -1;
    return chapter;
}

std::string BookNav::chapter_bytes(int chapter) {
    std::string out;
    switch (book_.format) {
        case Format::Epub:
            if (const Entry* e = entry_named(chapters_[std::size_t(chapter)].name)) out = entry_copy(book_, *e);
            break;
        case Format::Txt:
            if (!book_.entries.empty()) out = book_.entries.front().bytes;
            break;
        case Format::Html:
        case Format::Fb2:
            if (chapters_[std::size_t(chapter)].pieced >= 0) {
                if (const Entry* e = entry_named(chapters_[std::size_t(chapter)].name)) out = entry_copy(book_, *e);
            } else if (!book_.entries.empty()) {
                out = book_.entries.front().bytes;
            } else {
                read_file(path_, out);
            }
            break;
        case Format::Fixed:
            if (fixed_.xhtml) out = fixed_.xhtml(chapter);
            break;
    }
    return out;
}

std::string BookNav::fragment_prefix(int chapter) const {
    if (book_.format != Format::Epub && book_.format != Format::Fixed) return {};
    int n = chapters_[std::size_t(chapter)].fragment;
    if (n == 0) {
        // Not a fragment of the book: its place is the next one's.
        for (std::size_t k = std::size_t(chapter); k < chapters_.size() && n == 0; ++k) n = chapters_[k].fragment;
        if (n == 0) n = fragments_;
    }
    return "/body/DocFragment" + (fragments_ > 1 ? "[" + std::to_string(n) + "]" : std::string());
}

const ChapterDom* BookNav::dom(int chapter) {
    build();
    if (book_.format == Format::Fixed) {
        const int pages = chapter_count();
        if (chapter < 0 || chapter >= pages) return nullptr;
        if (int(chapters_.size()) < pages) {
            for (int k = int(chapters_.size()); k < pages; ++k) {
                Chapter ch;
                ch.fragment = k + 1;
                chapters_.push_back(std::move(ch));
            }
            fragments_ = pages;
        }
    }
    if (chapter < 0 || chapter >= int(chapters_.size())) return nullptr;
    Chapter& ch = chapters_[std::size_t(chapter)];
    if (ch.dom) parsed_.erase({ch.used, chapter});
    ch.used = ++clock_;
    if (ch.dom) parsed_.insert({ch.used, chapter});
    if (!ch.dom) {
        const std::string prefix = fragment_prefix(chapter);
        DomKind kind = DomKind::Html;
        if (book_.format == Format::Epub || book_.format == Format::Fixed)
            kind = DomKind::Xhtml;
        else if (book_.format == Format::Fb2)
            kind = DomKind::Fb2;
        std::string bytes =
            ch.fragment == 0 && book_.format == Format::Epub ? std::string() : xml::to_utf8(chapter_bytes(chapter));
        ch.dom = std::make_unique<ChapterDom>(parse_chapter(bytes, kind, prefix));
        parsed_.insert({ch.used, chapter});
        parsed_units_ += ch.dom->units.size();
        // Keep memory bounded: drop the chapters used longest ago. The
        // chapter asked for just before this one stays too: a range from it
        // into this one holds places in both.
        while (parsed_units_ > kept_units_ && !parsed_.empty()) {
            const auto [used, oldest] = *parsed_.begin();
            if (oldest == chapter || used + 1 >= clock_) break;
            Chapter& old = chapters_[std::size_t(oldest)];
            parsed_.erase(parsed_.begin());
            parsed_units_ -= old.dom->units.size();
            old.dom.reset();
        }
    }
    return ch.dom.get();
}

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
        auto anchor = [&]() {
            Anchor an = best_anchor(s, t, lo, hi + 24, guess, right_after, kAnchorWindow);
            // The bounds and the guess come from the pages matched before:
            // where the page agrees nowhere well between them it is looked
            // for in the whole chapter, so that a page matched at a wrong
            // place does not take the pages after it along.
            if (an.score < strong) {
                Anchor wide = best_anchor(s, t, 0, t.size(), guess, right_after, t.size());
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
        const bool pictures_only = s.find_first_not_of(U'\uFFFC') == std::u32string::npos;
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
                Anchor bn = best_anchor(bare, t, lo, hi + 24, guess, right_after, kAnchorWindow);
                if (bn.score < strong_bare) {
                    Anchor wide = best_anchor(bare, t, 0, t.size(), guess, right_after, t.size());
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
    if (p.whole_chapter) return first;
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

std::string BookNav::engine_href(int chapter, const std::string& href) {
    build();
    if (book_.format != Format::Epub || chapter < 0 || chapter >= int(chapters_.size())) return href;
    if (href.find("://") != std::string::npos || href.starts_with("data:image/")) return href;
    if (href.empty()) return href;
    // Named by the book's chapter (its fragment): a chapter in pieces is one.
    const int own = chapters_[std::size_t(chapter)].fragment - 1;
    if (href[0] == '#') return "#_doc_fragment_" + std::to_string(own) + "_ " + href.substr(1);
    auto hash = href.find('#');
    std::string file = hash == std::string::npos ? href : href.substr(0, hash);
    std::string id = hash == std::string::npos ? std::string() : href.substr(hash + 1);
    const std::string dir = dir_of_name(chapters_[std::size_t(chapter)].name);
    const std::string name = join_path(dir, file);
    if (const int k = chapter_named(name); k >= 0)
        return "#_doc_fragment_" + std::to_string(chapters_[std::size_t(k)].fragment - 1) +
               (id.empty() ? std::string() : "_ " + id);
    return dir + href;
}

std::optional<Place> BookNav::link_target(const std::string& href) {
    build();
    if (href.size() < 2 || href[0] != '#') return std::nullopt;
    std::string rest = href.substr(1);
    if (book_.format == Format::Epub) {
        const std::string tag = "_doc_fragment_";
        if (rest.starts_with(tag)) {
            std::size_t k = tag.size();
            std::size_t e = k;
            while (e < rest.size() && std::isdigit(static_cast<unsigned char>(rest[e]))) ++e;
            if (e > k) {
                // The book's chapter (its fragment, from 0).
                const int chapter = chapter_of_fragment(std::atoi(rest.substr(k, e - k).c_str()) + 1);
                if (chapter >= 0 && e - k < 10) {
                    const ChapterDom* d = dom(chapter);
                    if (!d) return std::nullopt;
                    if (e == rest.size()) return Place{chapter, {d->root, 0}, true};
                    if (rest.compare(e, 2, "_ ") == 0) return id_in(chapter, rest.substr(e + 2));
                }
                return std::nullopt;
            }
        }
        // An id as the book wrote it: the first chapter that carries it.
        for (int c = 0; c < int(chapters_.size()); ++c) {
            if (chapters_[std::size_t(c)].piece > 0) continue;  // asked of the chapter's first piece
            if (auto at = id_in(c, rest)) return at;
        }
        return std::nullopt;
    }
    return id_in(0, rest);
}

std::optional<Place> BookNav::resolve_href(const std::string& base_dir, const std::string& href) {
    auto hash = href.find('#');
    std::string file = hash == std::string::npos ? href : href.substr(0, hash);
    std::string id = hash == std::string::npos ? std::string() : href.substr(hash + 1);
    const std::string name = join_path(base_dir, file);
    if (const int k = chapter_named(name); k >= 0) {
        const ChapterDom* d = dom(k);
        if (!d) return std::nullopt;
        if (!id.empty())
            if (auto at = id_in(k, id)) return at;
        return Place{k, {d->root, 0}, true};
    }
    return std::nullopt;
}

void BookNav::read_toc() {
    if (toc_read_) return;
    toc_read_ = true;
    build();
    // A plain-text book has no contents: its parts are no chapters of its own.
    if (!book_.text_parts.empty()) return;
    if (book_.format == Format::Epub) {
        Package pkg = read_package(book_);
        // The NCX: its navMap, and its pageList, for what is still missing.
        auto read_ncx = [&]() {
            const Entry* ncx = pkg.ncx.empty() ? nullptr : find_entry(book_, pkg.ncx);
            if (ncx && (toc_.empty() || page_list_.empty())) {
                const bool want_toc = toc_.empty(), want_pages = page_list_.empty();
                const std::string dir = dir_of_name(pkg.ncx);
                xml::Scanner s(entry_bytes(book_, *ncx));
                xml::Token t;
                int depth = 0;
                bool in_map = false, in_pages = false, in_text = false;
                std::size_t text_from = 0;
                std::string label, src;
                auto flush = [&](bool page) {
                    if (page) {
                        if (want_pages)
                            if (auto pl = resolve_href(dir, src)) page_list_.push_back({collapse(label), *pl});
                    } else if ((!src.empty() || !label.empty()) && want_toc) {
                        toc_.push_back({std::max(1, depth), collapse(label), src, resolve_href(dir, src)});
                    }
                    label.clear();
                    src.clear();
                };
                while (s.next(t)) {
                    auto n = t.kind == xml::Kind::Start || t.kind == xml::Kind::End ? xml::local_name(t.name) : "";
                    if (t.kind == xml::Kind::Start) {
                        if (n == "navmap")
                            in_map = true;
                        else if (n == "pagelist")
                            in_pages = true;
                        else if (n == "navpoint" && in_map) {
                            if (depth > 0 && (!src.empty() || !label.empty())) flush(false);
                            label.clear();
                            src.clear();
                            ++depth;
                        } else if (n == "pagetarget" && in_pages) {
                            label.clear();
                            src.clear();
                        } else if (n == "text" && !t.self_closing) {
                            in_text = true;
                            text_from = t.end;
                        } else if (n == "content") {
                            src = xml::attr(t, "src");
                        }
                    } else if (t.kind == xml::Kind::End) {
                        if (n == "text" && in_text) {
                            if (label.empty())
                                label = xml::unescape(
                                    std::string_view(entry_bytes(book_, *ncx)).substr(text_from, t.begin - text_from));
                            in_text = false;
                        } else if (n == "navpoint" && in_map) {
                            if (!src.empty() || !label.empty()) flush(false);
                            --depth;
                        } else if (n == "pagetarget" && in_pages) {
                            flush(true);
                        } else if (n == "navmap") {
                            in_map = false;
                        } else if (n == "pagelist") {
                            in_pages = false;
                        }
                    }
                }
            }
        };
        // The EPUB 3 navigation document, for what is still missing.
        auto read_nav = [&]() {
            const Entry* nav = pkg.nav.empty() ? nullptr : find_entry(book_, pkg.nav);
            if (nav && (toc_.empty() || page_list_.empty())) {
                const bool want_toc = toc_.empty(), want_pages = page_list_.empty();
                const std::string dir = dir_of_name(pkg.nav);
                xml::Scanner s(entry_bytes(book_, *nav));
                xml::Token t;
                std::string kind;  // "toc", "page-list" or other, inside a nav
                int nav_depth = 0, ol = 0;
                bool in_a = false;
                std::size_t a_from = 0;
                std::string href;
                while (s.next(t)) {
                    if (t.kind == xml::Kind::Start && !t.self_closing) {
                        auto n = xml::local_name(t.name);
                        if (n == "nav") {
                            ++nav_depth;
                            std::string type = " " + xml::attr(t, "type") + " ";
                            kind = type.find(" toc ") != std::string::npos         ? "toc"
                                   : type.find(" page-list ") != std::string::npos ? "page-list"
                                                                                   : "other";
                        } else if (n == "ol" && nav_depth) {
                            ++ol;
                        } else if ((n == "a" || n == "span") && nav_depth && !in_a) {
                            in_a = true;
                            a_from = t.end;
                            href = xml::attr(t, "href");
                        }
                    } else if (t.kind == xml::Kind::End) {
                        auto n = xml::local_name(t.name);
                        if ((n == "a" || n == "span") && in_a) {
                            in_a = false;
                            // The label's inner markup goes; its text stays.
                            std::string inner(
                                std::string_view(entry_bytes(book_, *nav)).substr(a_from, t.begin - a_from));
                            std::string text;
                            xml::Scanner is(inner);
                            xml::Token it;
                            while (is.next(it))
                                if (it.kind == xml::Kind::Text)
                                    text += xml::unescape(inner.substr(it.begin, it.end - it.begin));
                            if (kind == "toc" && want_toc)
                                toc_.push_back({std::max(1, ol), collapse(text), href,
                                                href.empty() ? std::nullopt : resolve_href(dir, href)});
                            else if (kind == "page-list" && want_pages && !href.empty())
                                if (auto pl = resolve_href(dir, href)) page_list_.push_back({collapse(text), *pl});
                        } else if (n == "ol" && nav_depth) {
                            --ol;
                        } else if (n == "nav") {
                            --nav_depth;
                            kind.clear();
                        }
                    }
                }
            }
        };
        // An EPUB 3 book's navigation document is read first (tools keep it
        // current and may leave an old NCX beside it), an EPUB 2 book's NCX.
        if (pkg.version.starts_with("3")) {
            read_nav();
            read_ncx();
        } else {
            read_ncx();
            read_nav();
        }
        // Without any contents: the spine's items, by their identifiers
        // (each file's first, found without a walk of the manifest).
        if (toc_.empty()) {
            std::unordered_map<std::string_view, std::string_view> id_of;
            for (const auto& [name, item] : pkg.ids)
                if (!item.empty()) id_of.emplace(name, item);
            for (std::size_t k = 0; k < chapters_.size(); ++k) {
                if (!chapters_[k].fragment || chapters_[k].piece > 0) continue;
                const auto id = id_of.find(chapters_[k].name);
                toc_.push_back({1, id == id_of.end() ? std::string() : std::string(id->second), chapters_[k].name,
                                Place{int(k), {}, true}});
            }
        }
    } else if (book_.format == Format::Fb2) {
        // Sections with a title, by their depth; the other bodies (notes)
        // at the top level. A book in pieces is walked piece by piece: the
        // elements a piece opens again (a body, its sections) were counted
        // in the piece they began in, and their titles lie there.
        int bodies = 0;
        for (int chapter = 0; chapter < int(chapters_.size()); ++chapter) {
            const ChapterDom* d = dom(chapter);
            if (!d || d->empty()) continue;
            const Chapter& ch = chapters_[std::size_t(chapter)];
            const std::vector<std::uint32_t> again =
                ch.pieced >= 0 ? opened_again(book_.pieced[std::size_t(ch.pieced)].cut, ch.piece, *d)
                               : std::vector<std::uint32_t>{};
            std::vector<std::pair<std::uint32_t, int>> walk{{d->root, 0}};
            while (!walk.empty()) {
                auto [id, depth] = walk.back();
                walk.pop_back();
                const DomNode& n = d->nodes[id];
                if (!n.element || n.hidden) continue;
                int next = depth;
                if (n.name == "body") {
                    if (std::find(again.begin(), again.end(), id) == again.end()) ++bodies;
                    next = 0;
                }
                if (n.name == "section" || (n.name == "body" && bodies > 1)) {
                    next = depth + 1;
                    for (auto c : n.children)
                        if (d->nodes[c].element && d->nodes[c].name == "title") {
                            auto title = u32_to_utf8(element_text(*d, c, U' '));
                            toc_.push_back({std::max(1, next), collapse(title), text_of(Place{chapter, {id, 0}, false}),
                                            Place{chapter, {id, 0}, false}});
                            break;
                        }
                }
                for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) walk.push_back({*it, next});
            }
        }
    }
    if (book_.format == Format::Fixed && fixed_.outline) toc_ = fixed_.outline();
    if (toc_.empty() && book_.format != Format::Epub) headings_toc();
}

void BookNav::headings_toc() {
    int top = 7;
    std::vector<TocItem> items;
    for (int c = 0; c < int(chapters_.size()); ++c) {
        const ChapterDom* d = dom(c);
        if (!d || d->empty()) continue;
        for (std::uint32_t id = 0; id < d->nodes.size(); ++id) {
            const DomNode& n = d->nodes[id];
            if (!n.element || n.hidden || n.name.size() != 2 || n.name[0] != 'h' || n.name[1] < '1' || n.name[1] > '6')
                continue;
            std::string title = collapse(u32_to_utf8(element_text(*d, id, U' ')));
            if (title.empty()) continue;
            int level = n.name[1] - '0';
            top = std::min(top, level);
            items.push_back({level, title, text_of(Place{c, {id, 0}, false}), Place{c, {id, 0}, false}});
        }
    }
    for (auto& i : items) i.level = i.level - top + 1;
    toc_ = std::move(items);
}

const std::vector<TocItem>& BookNav::toc() {
    read_toc();
    return toc_;
}

const std::vector<PageItem>& BookNav::page_list() {
    read_toc();
    return page_list_;
}

}  // namespace crengine_shim
