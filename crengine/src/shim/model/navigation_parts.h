// What the navigation model's files share that its callers never see: the
// match of a page's drawn characters with its chapter's text
// (navigation_matching.cpp), which the page map (navigation_pages.cpp) runs
// for every page it places. The model's own state is BookNav's, in
// navigation_model.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace crengine_shim::page_match {

// Where each run of a chapter's units stands, by its first four units: a
// page's runs are looked for among the places that begin as they do, not
// along the whole chapter for every page and run. Made once for a chapter
// and kept while pages of it are matched (BookNav::run_index).
class RunIndex {
public:
    RunIndex() = default;
    explicit RunIndex(const std::u32string& t);
    // Adds every place at in [from, to - pat.size()] where t holds pat, in
    // order, to out, up to limit in all; false, adding none, when it cannot
    // tell (pat shorter than four units, t not the text it was made of).
    bool find_all(const std::u32string& t, std::u32string_view pat, std::size_t from, std::size_t to,
                  std::size_t limit, std::vector<std::size_t>& out) const;
    std::size_t units() const { return units_; }

private:
    static std::uint32_t key(const char32_t* run, unsigned bits);
    unsigned bits_ = 0;
    std::size_t units_ = 0;
    std::vector<std::uint32_t> first_;   // where each key's places begin in at_
    std::vector<std::uint32_t> at_;      // the places, by key, then in order
};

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
// index, when given, is t's.
Anchor best_anchor(const std::u32string& s, const std::u32string& t, std::size_t lo, std::size_t hi, std::size_t guess,
                   std::optional<std::size_t> right_after, std::size_t window, const RunIndex* index = nullptr);

// The place best_anchor would answer, found without its search, when the
// page agrees whole at q (every unit of s, none can agree more) and q is
// the place it prefers among those agreeing as much: where the page before
// stopped (right_after), or else the guess itself, q at lo. Whether another
// place agrees as much is not looked at: tied is false. None otherwise.
std::optional<Anchor> whole_anchor(const std::u32string& s, const std::u32string& t, std::size_t lo, std::size_t hi,
                                   std::size_t q, std::size_t window, bool right_after);

// Matches a page's units (s) with the chapter's (t), starting from an
// anchor: s[a] is t[q]. Writes the unit of every s it could match: forward
// with small steps and, within bounds, longer jumps over text the book has
// and MuPDF did not draw; backward before the anchor with small steps, no
// further back than lo.
void follow(const std::u32string& s, const std::u32string& t, std::size_t a, std::size_t q, std::size_t lo,
            std::vector<std::int64_t>& out);

}  // namespace crengine_shim::page_match
