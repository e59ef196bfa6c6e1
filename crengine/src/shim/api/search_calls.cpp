// The search of the open book's text: cre_find at once and cre_find_step
// a part at a time within its budget. It reads our own model of the
// book's text (dom.h), composed (NFC) on both sides, block by block, so a
// match may run across inline elements but not across paragraphs, and its
// places are the text's as written.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "hyphenate.h"
#include "shim.h"

namespace crengine_shim {

namespace {

// A text composed (NFC), as the search compares texts: a book written
// decomposed (a letter, then its accents) and a search typed composed meet.
// at, when given, holds the place of each character and is made to hold,
// for each composed one, the place of the first it was made from. Only the
// stretches between two of the normal form's boundaries that are not
// composed already are made again.
void compose(std::u32string& s, std::vector<DomPoint>* at) {
    auto composed_already = [](char32_t c) {
        return u_getIntPropertyValue(UChar32(c), UCHAR_NFC_QUICK_CHECK) == UNORM_YES;
    };
    if (std::all_of(s.begin(), s.end(), composed_already)) return;
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(error);
    if (U_FAILURE(error)) return;
    std::u32string out;
    std::vector<DomPoint> out_at;
    out.reserve(s.size());
    if (at) out_at.reserve(at->size());
    for (std::size_t b = 0; b < s.size();) {
        std::size_t e = b + 1;
        while (e < s.size() && !nfc->hasBoundaryBefore(UChar32(s[e]))) ++e;
        if (std::all_of(s.begin() + std::ptrdiff_t(b), s.begin() + std::ptrdiff_t(e), composed_already)) {
            out.append(s, b, e - b);
            if (at) out_at.insert(out_at.end(), at->begin() + std::ptrdiff_t(b), at->begin() + std::ptrdiff_t(e));
        } else {
            icu::UnicodeString piece;
            for (std::size_t k = b; k < e; ++k) piece.append(UChar32(s[k]));
            error = U_ZERO_ERROR;
            const icu::UnicodeString made = nfc->normalize(piece, error);
            const icu::UnicodeString& taken = U_SUCCESS(error) ? made : piece;
            for (std::int32_t k = 0; k < taken.length(); k = taken.moveIndex32(k, 1)) {
                out += char32_t(taken.char32At(k));
                if (at) out_at.push_back((*at)[b]);
            }
        }
        b = e;
    }
    s = std::move(out);
    if (at) *at = std::move(out_at);
}

// A walk over a chapter's nodes, left where it stopped: what is still to
// be visited, the last first (each with whether the walk is leaving it).
struct ChapterWalk {
    std::vector<std::pair<std::uint32_t, bool>> todo;
    bool begun = false;
};

// Every match of a folded pattern in a chapter, in document order. Text is
// searched block by block, with whitespace as one space, so a match may
// run across inline elements but not across paragraphs. With a deadline
// (not 0) the walk stops between two blocks once it has passed, at least
// one block walked, and walk holds where it goes on; whether the chapter
// was walked to its end.
bool chapter_matches(const ChapterDom& dom, const std::u32string& pattern, std::vector<DomPoint>& out,
                     ChapterWalk& walk, std::uint64_t deadline) {
    std::u32string buf;
    std::vector<DomPoint> at;
    bool flushed = false;
    auto flush = [&]() {
        flushed = true;
        while (!buf.empty() && buf.back() == ' ') {
            buf.pop_back();
            at.pop_back();
        }
        compose(buf, &at);
        for (char32_t& c : buf) c = fold_char(c);
        const std::u32string_view view(buf);
        for (std::size_t k = view.find(pattern); k != std::u32string_view::npos;
             k = view.find(pattern, k + pattern.size()))
            out.push_back(at[k]);
        buf.clear();
        at.clear();
    };
    if (!walk.begun) {
        walk.todo.assign(1, {dom.root, false});
        walk.begun = true;
    }
    auto& todo = walk.todo;
    while (!todo.empty()) {
        // Nothing gathered is left behind here: the next step begins as
        // this walk would have gone on.
        if (deadline != 0 && buf.empty() && std::exchange(flushed, false) && steady_micros() >= deadline)
            return false;
        auto [id, leaving] = todo.back();
        todo.pop_back();
        const DomNode& n = dom.nodes[id];
        if (n.hidden) continue;
        if (n.element) {
            if (block_element(n.name) || n.name == "br") flush();
            if (!leaving) {
                todo.push_back({id, true});
                for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) todo.push_back({*it, false});
            }
            continue;
        }
        for (std::uint32_t i = 0; i < n.text.size(); ++i) {
            char32_t c = n.text[i];
            if (c == 0xAD || c == 0x200B || c == 0xFEFF || c == 0x200C || c == 0x200D) continue;
            if (is_space_char(c) || c == 0xA0) {
                if (buf.empty() || buf.back() == ' ') continue;
                c = ' ';
            }
            buf += c;
            at.push_back({id, i});
        }
    }
    flush();
    return true;
}

// The block element around a point (the chapter's top for none).
std::uint32_t block_of(const ChapterDom& dom, std::uint32_t node) {
    for (std::uint32_t cur = node; cur != kNoNode; cur = dom.nodes[cur].parent)
        if (dom.nodes[cur].element && block_element(dom.nodes[cur].name)) return cur;
    return dom.root;
}

}  // namespace

// Where a search in steps stopped inside a chapter: the chapter, its walk
// and what the search held there (its from position and the matches seen
// in the from position's block and after), for the search it was: its
// book, its folded text and its way.
struct FindCursor {
    const Document* document = nullptr;
    std::u32string pattern;
    bool forward = true;
    int chapter = -1;
    // The chapter's nodes when the walk stopped: a chapter parsed again
    // since (let go in between) is walked again from its top.
    std::size_t nodes = 0;
    ChapterWalk walk;
    std::optional<Place> start;
    std::optional<Place> window_edge;
    std::vector<Place> seen;
};

namespace {

// The search of cre_find and cre_find_step: matches are taken from the
// block of the from position on (or from the book's end, backwards), up to
// 32 of them, chapter by chapter; the answer is the first that lies past the
// from position. A search in steps begins at the from position's chapter
// (resume -1) and goes on at the chapter `resume` the call before named;
// with a deadline (not 0) it stops once the deadline has passed, at least
// one block searched, and `next` names the chapter the next call goes on
// at (-1 when the call answered). Going forward it stops between two
// blocks, in the midst of a chapter, or before a chapter whose text would
// take the rest of its budget to parse, and the view keeps where (its
// find_cursor), so that a step takes about its budget however long the
// chapter; backwards it stops between two chapters. Every match past the
// from position's chapter lies past the position, so a call that goes on
// at a chapter's top needs only the chapter: the first match it meets is
// the answer, as the window of 32 was not full when the from position's
// chapter ended.
int find_in_chapters(cre_view* v, const char* function, const char* text, const char* from, bool forward, int resume,
                     std::uint64_t deadline, int& next, char* buf, size_t size, size_t* needed) {
    next = -1;
    // A cursor serves only the step that goes on from it.
    const std::shared_ptr<FindCursor> cursor = std::exchange(v->find_cursor, nullptr);
    if (!text || !*text) return record(v, CRE_ERR_ARG, "no search text given");
    // The search reads our own model of the book's text: a book being
    // counted is searched as it is, and only a book opened unlaid, whose
    // fixed pages are known once it is laid out, is laid out for it.
    if (!v->document->mu)
        if (int rc = check_render(v, function); rc != 0) return rc;
    BookNav& nav = nav_of(*v->document);
    const int chapters = nav.chapter_count();
    if (resume >= chapters || resume < -1) return record(v, CRE_ERR_ARG, "no chapter %d to go on at", resume);
    std::u32string pattern, typed = utf8_to_u32(text);
    compose(typed, nullptr);
    for (char32_t c : typed) {
        // What the text's side leaves out (the joiners of a Sinhala
        // conjunct, a soft hyphen), this side does too.
        if (c == 0xAD || c == 0x200B || c == 0xFEFF || c == 0x200C || c == 0x200D) continue;
        if (is_space_char(c) || c == 0xA0) {
            if (!pattern.empty() && pattern.back() != ' ') pattern += ' ';
            continue;
        }
        pattern += fold_char(c);
    }
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    constexpr std::size_t kWindow = 32;
    std::vector<Place> seen;
    std::optional<Place> start;
    std::optional<Place> window_edge;
    // The walk the first chapter goes on with, when this call goes on where
    // the step before stopped inside it.
    std::optional<ChapterWalk> walk_on;
    std::size_t walk_nodes = 0;
    if (resume >= 0 && cursor && cursor->document == v->document.get() && cursor->chapter == resume &&
        cursor->forward == forward && cursor->pattern == pattern) {
        start = cursor->start;
        window_edge = cursor->window_edge;
        seen = cursor->seen;
        walk_on = cursor->walk;
        walk_nodes = cursor->nodes;
    } else if (from && *from) {
        // Going on without the place the step before stopped at (or at a
        // chapter's top past the from position's chapter), the from
        // position still tells the matches already answered.
        Place p;
        if (int rc = resolve(v, from, p); rc != 0) return rc;
        start = p;
        const ChapterDom* dom = nav.dom(start->chapter);
        if (dom && !dom->empty()) {
            std::uint32_t block = block_of(*dom, point_in(*dom, *start).node);
            DomPoint edge =
                forward ? DomPoint{block, 0} : DomPoint{block, std::uint32_t(dom->nodes[block].children.size())};
            window_edge = Place{start->chapter, edge, false};
        }
    }
    // The first chapter this call searches, then on in the search's way.
    int first = forward ? 0 : chapters - 1;
    if (resume >= 0)
        first = resume;
    else if (start)
        first = std::clamp(start->chapter, 0, std::max(0, chapters - 1));
    // Where this call stops before a chapter's top: going forward the view
    // keeps the call's state there, so that the next step may stop inside
    // that chapter too.
    const auto stop_before = [&](int c) {
        next = c;
        if (!forward) return 0;
        auto left = std::make_shared<FindCursor>();
        left->document = v->document.get();
        left->pattern = std::move(pattern);
        left->forward = forward;
        left->chapter = c;
        left->start = start;
        left->window_edge = window_edge;
        left->seen = std::move(seen);
        v->find_cursor = std::move(left);
        return 0;
    };
    bool searched_one = false;
    for (int c = first; c >= 0 && c < chapters && !pattern.empty() && seen.size() < kWindow; c += forward ? 1 : -1) {
        const bool fresh = !nav.parsed(c);
        const std::uint64_t source = fresh ? nav.source_size(c) : 0;
        if (deadline != 0 && searched_one) {
            const std::uint64_t now = steady_micros();
            if (now >= deadline) return stop_before(c);
            // A chapter whose text, at the pace of the parses before, would
            // take the step past its budget to read is left to the next
            // step: a key waits for a step, and the parse does not stop.
            if (source > 0 && v->find_parse_bytes > 0 &&
                double(source) * double(v->find_parse_micros) / double(v->find_parse_bytes) > double(deadline - now))
                return stop_before(c);
        }
        const std::uint64_t parse_from = fresh ? steady_micros() : 0;
        const ChapterDom* dom = nav.dom(c);
        if (fresh && source > 0) {
            v->find_parse_micros += steady_micros() - parse_from;
            v->find_parse_bytes += source;
        }
        if (!dom || dom->empty()) continue;
        searched_one = true;
        ChapterWalk walk;
        bool may_stop = forward;
        if (c == first && resume >= 0) {
            // A chapter a step stopped inside, whose place is gone (another
            // search's step came between, or the chapter was let go), is
            // searched whole: the search moves on whatever comes between.
            // A walk not begun (the step stopped before the chapter) goes
            // with any parse of it.
            if (walk_on && (!walk_on->begun || walk_nodes == dom->nodes.size()))
                walk = std::move(*walk_on);
            else
                may_stop = false;
        }
        std::vector<DomPoint> found;
        // Backwards a chapter's matches are taken from its end, so it is
        // searched whole.
        const bool whole = chapter_matches(*dom, pattern, found, walk, may_stop ? deadline : 0);
        if (!forward) std::reverse(found.begin(), found.end());
        for (const auto& m : found) {
            Place p{c, m, false};
            if (window_edge && c == window_edge->chapter) {
                int o = nav.compare(p, *window_edge);
                if (forward ? o < 0 : o > 0) continue;
            }
            seen.push_back(p);
            if (seen.size() >= kWindow) break;
        }
        // Past the from position's chapter the first match is the answer.
        for (const auto& p : seen) {
            if (start) {
                int o = nav.compare(p, *start);
                if (forward ? o <= 0 : o >= 0) continue;
            }
            return put_text(v, nav.text_of(p), buf, size, needed);
        }
        if (!whole && seen.size() < kWindow) {
            auto left = std::make_shared<FindCursor>();
            left->document = v->document.get();
            left->pattern = std::move(pattern);
            left->forward = forward;
            left->chapter = c;
            left->nodes = dom->nodes.size();
            left->walk = std::move(walk);
            left->start = start;
            left->window_edge = window_edge;
            left->seen = std::move(seen);
            v->find_cursor = std::move(left);
            next = c;
            return 0;
        }
    }
    if (seen.empty() && !start && resume < 0)
        return record(v, CRE_ERR_NOTFOUND, "nothing in this book matches %s", text);
    return record(v, CRE_ERR_NOTFOUND, "no further match for %s", text);
}

}  // namespace

}  // namespace crengine_shim

using namespace crengine_shim;

extern "C" {

int cre_find(cre_view* v, const char* text, const char* from, int forward, char* buf, size_t size, size_t* needed) {
    return guarded(v, "cre_find", Needs::Document, [&] {
        int next = -1;
        return find_in_chapters(v, "cre_find", text, from, forward != 0, -1, 0, next, buf, size, needed);
    });
}

int cre_find_step(cre_view* v, const char* text, const char* from, int forward, int budget_ms, int* chapter, char* buf,
                  size_t size, size_t* needed) {
    return guarded(v, "cre_find_step", Needs::Document, [&] {
        if (!chapter) return record(v, CRE_ERR_ARG, "no chapter slot given");
        // A call that fails on its way leaves no chapter to go on at.
        const int resume = std::exchange(*chapter, -1);
        const std::uint64_t deadline = steady_micros() + std::uint64_t(std::max(budget_ms, 0)) * 1000;
        int next = -1;
        const int rc =
            find_in_chapters(v, "cre_find_step", text, from, forward != 0, resume, deadline, next, buf, size, needed);
        *chapter = next;
        return rc;
    });
}

}  // extern "C"
