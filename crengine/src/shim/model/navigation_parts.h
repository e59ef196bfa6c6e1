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
#include <vector>

namespace crengine_shim::page_match {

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
                   std::optional<std::size_t> right_after, std::size_t window);

// Matches a page's units (s) with the chapter's (t), starting from an
// anchor: s[a] is t[q]. Writes the unit of every s it could match: forward
// with small steps and, within bounds, longer jumps over text the book has
// and MuPDF did not draw; backward before the anchor with small steps, no
// further back than lo.
void follow(const std::u32string& s, const std::u32string& t, std::size_t a, std::size_t q, std::size_t lo,
            std::vector<std::int64_t>& out);

}  // namespace crengine_shim::page_match
