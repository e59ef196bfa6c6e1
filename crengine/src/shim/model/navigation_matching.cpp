// The match of a page's text with its chapter's: where the characters
// MuPDF drew on a page stand among the chapter's units, stepping over what
// only one side has. Pure work on two strings, apart from the page map that
// asks for it (navigation_pages.cpp), so that a change to how pages are
// matched stays in one file and can be read without MuPDF or the DOM.
#include "navigation_parts.h"

#include <algorithm>
#include <bit>
#include <string_view>

namespace crengine_shim::page_match {

namespace {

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
            // (The pair's first units are compared before the run is: most
            // pairs differ there, and a failed step tries some two hundred.)
            if (!backward) {
                const std::size_t left = s.size() - i;
                const std::size_t k = std::min<std::size_t>(3, left > di ? left - di : 0);
                if (k == 0 || j + dj >= t.size() || s[i + di] != t[j + dj] || !same_run(s, t, i + di, j + dj, k))
                    continue;
                i += di;
                j += dj;
                return true;
            }
            // Backward: the three units before s[i - di] and t[j - dj].
            if (di + 3 > i || dj + 3 > j || j - dj - 3 < lo) continue;
            if (s[i - di - 1] != t[j - dj - 1] || !same_run(s, t, i - di - 3, j - dj - 3, 3)) continue;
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

}  // namespace

std::uint32_t RunIndex::key(const char32_t* run, unsigned bits) {
    std::uint32_t h = 0;
    for (int k = 0; k < 4; ++k) h = (h + std::uint32_t(run[k])) * 0x9E3779B1u;
    return h >> (32 - bits);
}

RunIndex::RunIndex(const std::u32string& t) : units_(t.size()) {
    // Positions are kept in 32 bits; a text longer (never a chapter) is
    // searched along as before.
    if (t.size() < 4 || t.size() >= 0xFFFFFFFFu) return;
    const std::size_t places = t.size() - 3;
    // Two to four places a key: few to step over, and the keys' table half
    // the places' or less (a chapter's index takes some five bytes a unit).
    bits_ = std::clamp<unsigned>(unsigned(std::bit_width(places / 4)), 8, 22);
    first_.assign((std::size_t(1) << bits_) + 1, 0);
    std::vector<std::uint32_t> keys(places);
    for (std::size_t at = 0; at < places; ++at) ++first_[(keys[at] = key(t.data() + at, bits_)) + 1];
    for (std::size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
    at_.resize(places);
    std::vector<std::uint32_t> next(first_.begin(), first_.end() - 1);
    for (std::size_t at = 0; at < places; ++at) at_[next[keys[at]]++] = std::uint32_t(at);
}

bool RunIndex::find_all(const std::u32string& t, std::u32string_view pat, std::size_t from, std::size_t to,
                        std::size_t limit, std::vector<std::size_t>& out) const {
    if (first_.empty() || units_ != t.size() || pat.size() < 4 || to > t.size()) return false;
    if (to < pat.size()) return true;
    const std::uint32_t k = key(pat.data(), bits_);
    const auto begin = at_.begin() + std::ptrdiff_t(first_[k]), end = at_.begin() + std::ptrdiff_t(first_[k + 1]);
    const std::u32string_view all(t);
    for (auto it = std::lower_bound(begin, end, from); it != end && out.size() < limit; ++it) {
        if (*it + pat.size() > to) break;
        if (all.substr(*it, pat.size()) == pat) out.push_back(*it);
    }
    return true;
}

Anchor best_anchor(const std::u32string& s, const std::u32string& t, std::size_t lo, std::size_t hi, std::size_t guess,
                   std::optional<std::size_t> right_after, std::size_t window, const RunIndex* index) {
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
        if (!index || !index->find_all(t, pat, from, to, 8192, found)) {
            const std::u32string_view range = all.substr(0, to);
            for (std::size_t at = range.find(pat, from); at != std::u32string_view::npos && found.size() < 8192;
                 at = range.find(pat, at + 1))
                found.push_back(at);
        }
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

std::optional<Anchor> whole_anchor(const std::u32string& s, const std::u32string& t, std::size_t lo, std::size_t hi,
                                   std::size_t q, std::size_t window, bool right_after) {
    // The same bounds as best_anchor's, so that the place taken here is one
    // it looks at, and first among those of the page's first run.
    hi = std::min(hi, t.size());
    if (s.empty() || lo >= hi) return std::nullopt;
    const std::size_t guess = std::clamp(q, lo, hi);
    const std::size_t len = std::min<std::size_t>(16, s.size());
    const std::size_t from = std::max(lo, guess > window ? guess - window : 0);
    if (right_after) {
        // best_anchor adds where the page before stopped to the places of
        // the page's first run whenever its first three units agree there.
        if (q < from || !same_run(s, t, 0, q, std::min<std::size_t>(3, len))) return std::nullopt;
    } else {
        // The guess as the first place of that run, the nearest of all: the
        // run found right there, where the search starts.
        const std::size_t to = std::min(hi, guess + window + len);
        if (q != lo || from != q || q + len > to || !same_run(s, t, 0, q, len)) return std::nullopt;
    }
    // A place agrees with at most every unit of the page.
    if (agreement(s, t, 0, q) != s.size()) return std::nullopt;
    Anchor an;
    an.q = std::int64_t(q);
    an.score = s.size();
    return an;
}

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

}  // namespace crengine_shim::page_match
