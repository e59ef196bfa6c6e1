// The match of a page's characters with its chapter's text, on chapters of
// Debian's own documents as the engine parses them: the index of a
// chapter's runs finds every place a search along the chapter finds, in the
// same order and within the same bounds, and a page placed whole where the
// page before stopped (or at its chapter's start) without the search is
// placed where the search places it, and only then.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dom.h"
#include "navigation_parts.h"

using namespace crengine_shim;
using page_match::Anchor;
using page_match::RunIndex;

namespace {

// The window the page map looks within first.
constexpr std::size_t kWindow = std::size_t(1) << 16;

std::u32string chapter_units(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_chapter(bytes, DomKind::Html, "").units;
}

// Chapters of real documents, each well past a few pages of units.
std::vector<std::u32string> real_chapters() {
    std::vector<std::u32string> out;
    for (const char* name : {"autopkgtest.html", "debconf_specification.html", "copyright-format-1.0.html"}) {
        const std::string path = std::string("/usr/share/doc/debian-policy/") + name;
        if (!std::filesystem::exists(path)) continue;
        std::u32string t = chapter_units(path);
        if (t.size() > 6000) out.push_back(std::move(t));
    }
    return out;
}

std::vector<std::size_t> searched(const std::u32string& t, std::u32string_view pat, std::size_t from, std::size_t to,
                                  std::size_t limit) {
    std::vector<std::size_t> out;
    const std::u32string_view range = std::u32string_view(t).substr(0, to);
    for (std::size_t at = range.find(pat, from); at != std::u32string_view::npos && out.size() < limit;
         at = range.find(pat, at + 1))
        out.push_back(at);
    return out;
}

void same_anchor(const Anchor& a, const Anchor& b, const std::string& what) {
    EXPECT_EQ(a.a, b.a) << what;
    EXPECT_EQ(a.q, b.q) << what;
    EXPECT_EQ(a.score, b.score) << what;
}

}  // namespace

TEST(PageMatch, TheRunsIndexFindsEveryPlaceASearchAlongFinds) {
    std::vector<std::u32string> texts = real_chapters();
    if (texts.empty()) GTEST_SKIP() << "debian-policy is not installed";
    // A line of one letter (a run at every place, past the limit), and a
    // pattern written out again and again.
    texts.push_back(std::u32string(20000, U'a'));
    std::u32string pattern;
    for (int k = 0; k < 3000; ++k) pattern += U"abcdefg";
    texts.push_back(pattern);
    std::mt19937 random(7);
    for (const auto& t : texts) {
        const RunIndex index(t);
        ASSERT_EQ(index.units(), t.size());
        for (int n = 0; n < 300; ++n) {
            const std::size_t len = 4 + random() % 13;
            const std::size_t p = random() % (t.size() - len);
            std::u32string pat = t.substr(p, len);
            if (n % 10 == 9) pat[len / 2] = U'\u2603';  // a run the text does not hold
            const std::size_t near = p > 300 ? p - 300 : 0;
            struct Bounds {
                std::size_t from, to, limit;
            };
            for (const Bounds b : {Bounds{0, t.size(), 8192}, Bounds{near, p + len, 8192}, Bounds{near, p + len - 1, 8192},
                                   Bounds{p, p + len, 1}, Bounds{p + 1, t.size(), 3}, Bounds{p + len, p, 8192},
                                   Bounds{near, std::min(t.size(), p + 2 * len), 2}}) {
                std::vector<std::size_t> found;
                ASSERT_TRUE(index.find_all(t, pat, b.from, b.to, b.limit, found));
                EXPECT_EQ(found, searched(t, pat, b.from, b.to, b.limit))
                    << "a run of " << len << " at " << p << ", looked for in [" << b.from << ", " << b.to << ") up to "
                    << b.limit;
            }
        }
        // What it cannot tell it says so, and adds nothing.
        std::vector<std::size_t> found;
        EXPECT_FALSE(index.find_all(t, std::u32string_view(t).substr(0, 3), 0, t.size(), 8192, found));
        EXPECT_FALSE(index.find_all(t + U"x", std::u32string_view(t).substr(0, 8), 0, t.size(), 8192, found));
        EXPECT_TRUE(found.empty());
    }
}

TEST(PageMatch, APagePlacedWholeIsPlacedWhereTheSearchPlacesIt) {
    std::vector<std::u32string> chapters = real_chapters();
    if (chapters.empty()) GTEST_SKIP() << "debian-policy is not installed";
    // A chapter holding one page's text three times: the page agrees whole
    // at each.
    const std::u32string page = chapters.front().substr(2000, 1500);
    chapters.push_back(page + page + page);
    int placed_whole = 0;
    for (const auto& t : chapters) {
        const RunIndex index(t);
        // The chapter as pages of 1,500 units, and each page as MuPDF may
        // draw it: as the book holds it, a unit short, with a unit of its
        // own inside, or with a number of a list item before it.
        for (std::size_t start = 0; start + 1500 <= t.size(); start += 1500) {
            const std::u32string plain = t.substr(start, 1500);
            struct Drawn {
                const char* what;
                std::u32string s;
                bool whole;  // whether it agrees whole where it starts
            };
            std::u32string short_one = plain, changed = plain;
            short_one.erase(700, 1);
            changed[700] = U'\u2603';
            const std::vector<Drawn> drawn = {
                {"as the book holds it", plain, true},
                {"a unit short", short_one, true},
                {"a unit changed", changed, false},
                {"after a list item's number", U"12." + plain, false},
            };
            for (const auto& d : drawn) {
                const std::string what = std::string(d.what) + ", the page at " + std::to_string(start);
                // Where the page before stopped: right here, a little aside,
                // or nowhere known, the chapter's start the guess.
                for (std::size_t ra : {start, start + 5}) {
                    const std::size_t lo = start > 1500 ? start - 1499 : 0;
                    const std::size_t hi = t.size() + 24;
                    const Anchor searched_along = page_match::best_anchor(d.s, t, lo, hi, ra, ra, kWindow);
                    const Anchor with_index = page_match::best_anchor(d.s, t, lo, hi, ra, ra, kWindow, &index);
                    same_anchor(with_index, searched_along, what + ", searched with the index");
                    EXPECT_EQ(with_index.tied, searched_along.tied) << what;
                    const auto whole = page_match::whole_anchor(d.s, t, lo, hi, ra, kWindow, true);
                    EXPECT_EQ(whole.has_value(), d.whole && ra == start) << what << ", after " << ra;
                    if (!whole) continue;
                    same_anchor(*whole, searched_along, what + ", placed whole");
                    ++placed_whole;
                }
                if (start == 0 || t.size() == 3 * page.size()) {
                    const Anchor searched_along = page_match::best_anchor(d.s, t, start, t.size(), start, std::nullopt, kWindow);
                    const auto whole = page_match::whole_anchor(d.s, t, start, t.size(), start, kWindow, false);
                    EXPECT_EQ(whole.has_value(), d.whole) << what << ", from its guess";
                    if (whole) same_anchor(*whole, searched_along, what + ", placed whole at its guess");
                }
            }
        }
    }
    EXPECT_GT(placed_whole, 20);
}
