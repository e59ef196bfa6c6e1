// Positions, navigation and text of the C interface, checked on sample
// books made by pandoc and calibre (and FictionBook from pandoc): every
// page's position leads back to that page before and after a relayout,
// positions order as pages do, contents pages never go back, the word
// under each character contains it, and search finds what grep finds.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "helpers.h"
#include "shim.h"

using namespace crengine_test;

namespace {

std::string text_of(const std::function<int(char*, size_t, size_t*)>& call) {
    size_t need = 0;
    call(nullptr, 0, &need);
    std::string out(need, '\0');
    if (need == 0 || call(out.data(), out.size(), &need) != 0) return "<error>";
    out.resize(need - 1);
    return out;
}

struct Book {
    View v;
    std::string path;
    explicit Book(const std::string& file, int w = 600, int h = 800) {
        path = file.starts_with('/') ? file : books() + file;
        cre_set_page_size(v, w, h);
        cre_set_font_size(v, 22);
        cre_set_margins(v, 20, 20, 20, 20);
        open_ok = cre_open_file(v, path.c_str()) == 0;
    }
    bool open_ok = false;
    int pages() const {
        int n = 0;
        cre_page_count(v, &n);
        return n;
    }
    int current() const {
        int n = 0;
        cre_current_page(v, &n);
        return n;
    }
    std::string position() const {
        return text_of([&](char* b, size_t s, size_t* n) { return cre_get_position(v, b, s, n); });
    }
    int page_of(const std::string& pos) const {
        int p = 0;
        return cre_position_page(v, pos.c_str(), &p) == 0 ? p : -1;
    }
    int compare(const std::string& a, const std::string& b) const {
        int o = 99;
        EXPECT_EQ(cre_compare_positions(v, a.c_str(), b.c_str(), &o), 0) << v.error();
        return o;
    }
    std::vector<std::string> page_positions() const {
        std::vector<std::string> out;
        for (int p = 1; p <= pages(); ++p) {
            EXPECT_EQ(cre_go_to_page(v, p), 0);
            out.push_back(position());
        }
        return out;
    }
};

class SampleBooks : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Books, SampleBooks,
                         ::testing::Values("sample-pandoc.epub", "sample-calibre.epub", "sample.fb2"));

void expect_round_trip(Book& b, const char* when) {
    const int n = b.pages();
    ASSERT_GT(n, 10) << when;
    for (int p = 1; p <= n; ++p) {
        ASSERT_EQ(cre_go_to_page(b.v, p), 0);
        std::string pos = b.position();
        ASSERT_NE(pos, "<error>") << when << " page " << p << ": " << b.v.error();
        EXPECT_EQ(b.page_of(pos), p) << when << " " << pos;
        ASSERT_EQ(cre_go_to_page(b.v, p == 1 ? n : 1), 0);
        ASSERT_EQ(cre_go_to_position(b.v, pos.c_str()), 0) << b.v.error();
        EXPECT_EQ(b.current(), p) << when << " " << pos;
    }
}

TEST_P(SampleBooks, EveryPagePositionLeadsBackBeforeAndAfterARelayout) {
    Book b(GetParam());
    ASSERT_TRUE(b.open_ok) << b.v.error();
    expect_round_trip(b, "first layout");

    // The reading place survives a relayout to another size: the page now
    // shown holds the place that was shown before.
    ASSERT_EQ(cre_go_to_page(b.v, b.pages() / 2), 0);
    const std::string kept = b.position();
    ASSERT_EQ(cre_set_page_size(b.v, 480, 640), 0);
    const int now = b.current();
    EXPECT_LE(b.compare(b.position(), kept), 0);
    if (now < b.pages()) {
        ASSERT_EQ(cre_go_to_page(b.v, now + 1), 0);
        EXPECT_GT(b.compare(b.position(), kept), 0);
    }
    expect_round_trip(b, "after relayout");
    // A font change keeps the positions' meaning too.
    ASSERT_EQ(cre_set_font_size(b.v, 30), 0);
    EXPECT_EQ(b.page_of(kept) >= 1, true);
    expect_round_trip(b, "after a font change");
}

TEST_P(SampleBooks, PositionsOrderAsPagesDo) {
    Book b(GetParam());
    ASSERT_TRUE(b.open_ok) << b.v.error();
    auto pos = b.page_positions();
    for (std::size_t i = 0; i + 1 < pos.size(); ++i) {
        EXPECT_LT(b.compare(pos[i], pos[i + 1]), 0) << pos[i] << " " << pos[i + 1];
        EXPECT_GT(b.compare(pos[i + 1], pos[i]), 0);
    }
    EXPECT_EQ(b.compare(pos[3], pos[3]), 0);
    EXPECT_LT(b.compare(pos.front(), pos.back()), 0);
}

TEST_P(SampleBooks, ContentsPagesNeverGoBack) {
    Book b(GetParam());
    ASSERT_TRUE(b.open_ok) << b.v.error();
    int count = 0;
    ASSERT_EQ(cre_toc_count(b.v, &count), 0) << b.v.error();
    ASSERT_GE(count, 5);
    int last_page = 0;
    std::string last_pos;
    for (int i = 0; i < count; ++i) {
        int level = 0, page = 0;
        char title[256], pos[512];
        size_t tn = 0, pn = 0;
        ASSERT_EQ(cre_toc_entry(b.v, i, &level, title, sizeof title, &tn, &page, pos, sizeof pos, &pn), 0)
            << b.v.error();
        EXPECT_GE(level, 1);
        EXPECT_GE(page, last_page) << title;
        EXPECT_GE(page, 1) << title;
        EXPECT_EQ(b.page_of(pos), page) << pos;
        if (!last_pos.empty()) {
            EXPECT_LE(b.compare(last_pos, pos), 0) << last_pos << " " << pos;
        }
        last_page = page;
        last_pos = pos;
    }
    // The contents name the chapters by their headings.
    char title[256];
    size_t tn = 0;
    bool chapter_three = false;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(cre_toc_entry(b.v, i, nullptr, title, sizeof title, &tn, nullptr, nullptr, 0, nullptr), 0);
        chapter_three = chapter_three || std::string(title).find("Chapter 3") != std::string::npos;
    }
    EXPECT_TRUE(chapter_three);
}

TEST_P(SampleBooks, WordUnderEveryCharacterHoldsIt) {
    Book b(GetParam());
    ASSERT_TRUE(b.open_ok) << b.v.error();
    using namespace crengine_shim;
    int checked = 0;
    for (int p = 1; p <= b.pages(); p += 3) {
        ASSERT_EQ(cre_go_to_page(b.v, p), 0);
        Document& d = *b.v.v->document;
        const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page);
        ASSERT_NE(units, nullptr);
        Placement pl = placement(b.v.v);
        int chapter = 0, in_chapter = 0;
        char err[MU_ERR_SIZE];
        mu_page_location(engine().mu, d.mu, d.current_page, &chapter, &in_chapter, err);
        for (std::size_t k = 0; k < units->size(); k += 7) {
            const DrawnUnit& u = (*units)[k];
            if (u.unit < 0 || u.c >= 0x80 || !std::isalpha(int(u.c))) continue;
            int x = int(pl.dx + (u.x0 + u.x1) / 2 * pl.scale), y = int(pl.dy + (u.y0 + u.y1) / 2 * pl.scale);
            char s[512], e[512], w[256];
            size_t sn = 0, en = 0, wn = 0;
            ASSERT_EQ(cre_word_at(b.v, x, y, s, sizeof s, &sn, e, sizeof e, &en, w, sizeof w, &wn), 0)
                << b.v.error() << " at " << x << "," << y;
            std::string word = w;
            std::string lower;
            for (char c : word) lower += char(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_NE(lower.find(char(u.c | 0x20)), std::string::npos) << word << " " << char(u.c);
            const ChapterDom* dom = nav_of(d).dom(chapter);
            std::string at = nav_of(d).text_of({chapter, point_of_unit(*dom, std::uint32_t(u.unit)), false});
            EXPECT_LE(b.compare(s, at), 0) << s << " " << at;
            EXPECT_GT(b.compare(e, at), 0) << e << " " << at;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

// Occurrences of a word, case ignored, in the book's text as grep sees it:
// the markup of its text files dropped, the heads of HTML files left out.
int grep_count(const std::string& book, const std::string& word) {
    std::string cmd;
    if (book.ends_with(".epub"))
        cmd = "unzip -p '" + book +
              "' '*.xhtml' '*.html' -x '*nav.xhtml' 2>/dev/null | perl -0pe 's/<head.*?<\\/head>//gs'";
    else
        cmd = "perl -0pe 's/<description.*?<\\/description>//gs; s/<binary.*?<\\/binary>//gs' '" + book + "'";
    cmd += " | perl -0pe 's/<[^>]*>/ /g' | grep -o -i '" + word + "' | wc -l";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    int n = -1;
    if (std::fscanf(p, "%d", &n) != 1) n = -1;
    ::pclose(p);
    return n;
}

// One search for a word, a call at a time: by cre_find, or by cre_find_step
// with no time (a block a call forward, a chapter backwards; steps counts
// the calls) or with `budget` ms a call. Its matches so far; failed when a
// call fails otherwise than with no match.
struct Search {
    const Book& b;
    const char* word;
    bool forward;
    bool in_steps;
    std::vector<std::string> out;
    std::string from;
    int chapter = -1;
    int steps = 0;
    bool over = false, failed = false;
    int budget = 0;
    // One call; whether the search goes on.
    bool call() {
        char at[512] = {0};
        size_t n = 0;
        const int rc = in_steps ? cre_find_step(b.v, word, from.c_str(), forward, budget, &chapter, at, sizeof at, &n)
                                : cre_find(b.v, word, from.c_str(), forward, at, sizeof at, &n);
        ++steps;
        if (rc == CRE_ERR_NOTFOUND) {
            over = true;
            return false;
        }
        if (rc != 0) {
            ADD_FAILURE() << rc << " " << b.v.error();
            over = failed = true;
            return false;
        }
        if (chapter >= 0) {
            EXPECT_STREQ(at, "") << "a step that goes on answers nothing";
            return true;
        }
        out.push_back(at);
        from = at;
        return true;
    }
};

// Every match of a word in turn, towards the book's end or its start;
// empty with a failure when a call fails otherwise than with no match.
std::vector<std::string> all_matches(const Book& b, const char* word, bool forward, bool in_steps,
                                     int* steps = nullptr, int budget = 0) {
    Search s{b, word, forward, in_steps, {}, {}};
    s.budget = budget;
    for (int calls = 0; calls < 200000 && s.call(); ++calls) {
    }
    if (steps) *steps = s.steps;
    if (!s.over) ADD_FAILURE() << "the search never ended";
    return s.failed || !s.over ? std::vector<std::string>{} : s.out;
}

TEST_P(SampleBooks, SearchInStepsFindsWhatTheWholeSearchFinds) {
    Book b(GetParam());
    ASSERT_TRUE(b.open_ok) << b.v.error();
    for (const char* word : {"orchard", "Footnote", "emphasis", "Chapter", "zebra"}) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(std::string(word) + (forward ? " forward" : " backward"));
            const auto whole = all_matches(b, word, forward, false);
            int steps = 0;
            EXPECT_EQ(all_matches(b, word, forward, true, &steps), whole);
            // A step with no time left searches a block forward, a chapter
            // backwards: a word the book lacks takes a step for each (the
            // FictionBook is one chapter of many blocks).
            if (whole.empty() && (forward || std::string(GetParam()).ends_with(".epub"))) {
                EXPECT_GT(steps, 2);
            }
        }
    }
    // Searches in steps taken in turn, each stopped inside a chapter while
    // another goes on (its place there lost): each finds what it finds
    // alone, and ends.
    {
        const auto chapter_whole = all_matches(b, "Chapter", true, false);
        const auto lacking_whole = all_matches(b, "zebra", true, false);
        const auto emphasis_whole = all_matches(b, "emphasis", true, false);
        Search chapter{b, "Chapter", true, true, {}, {}}, lacking{b, "zebra", true, true, {}, {}},
            emphasis{b, "emphasis", true, true, {}, {}};
        for (int calls = 0; calls < 200000 && !(chapter.over && lacking.over && emphasis.over); ++calls) {
            for (Search* s : {&chapter, &lacking, &emphasis})
                if (!s->over) (void)s->call();
        }
        EXPECT_TRUE(chapter.over && lacking.over && emphasis.over);
        EXPECT_EQ(chapter.out, chapter_whole);
        EXPECT_EQ(lacking.out, lacking_whole);
        EXPECT_EQ(emphasis.out, emphasis_whole);
    }
    // A chapter to go on at past the book is refused, and a failed step
    // leaves none.
    int chapter = 100000;
    char at[64];
    size_t n = 0;
    EXPECT_EQ(cre_find_step(b.v, "orchard", nullptr, 1, 0, &chapter, at, sizeof at, &n), CRE_ERR_ARG);
    EXPECT_EQ(chapter, -1);
    EXPECT_EQ(cre_find_step(b.v, "orchard", nullptr, 1, 0, nullptr, at, sizeof at, &n), CRE_ERR_ARG);
}

// Steps with a little time each stop wherever their time runs out: in
// the midst of a chapter, and before a long chapter the time left would
// not parse. Wherever they stop, a real book's matches are those of the
// whole search, in its order: many to a chapter (past the window of 32),
// a few, and none.
TEST(Positions, SearchInStepsOfALittleTimeFindsWhatTheWholeSearchFindsInARealBook) {
    const std::string policy = "/usr/share/doc/debian-policy/policy.epub";
    if (!std::filesystem::exists(policy)) GTEST_SKIP() << "needs Debian's policy manual (debian-policy)";
    Book b(policy);
    ASSERT_TRUE(b.open_ok) << b.v.error();
    for (const char* word : {"package", "Standards-Version", "zqxjkvw"}) {
        SCOPED_TRACE(word);
        const auto whole = all_matches(b, word, true, false);
        if (std::string(word) != "zqxjkvw") {
            EXPECT_GT(whole.size(), 10u);
        }
        // Searched in steps on a book of its own, whose chapters are not
        // parsed yet: the steps meet each chapter's parse.
        Book fresh(policy);
        ASSERT_TRUE(fresh.open_ok) << fresh.v.error();
        int steps = 0;
        EXPECT_EQ(all_matches(fresh, word, true, true, &steps, 2), whole);
    }
}

TEST_P(SampleBooks, SearchFindsWhatGrepFinds) {
    if (!have("unzip") || !have("perl")) GTEST_SKIP() << "needs unzip and perl";
    Book b(GetParam());
    ASSERT_TRUE(b.open_ok) << b.v.error();
    for (const char* word : {"orchard", "Footnote", "emphasis", "candle", "Chapter 4", "zebra"}) {
        int expected = grep_count(b.path, word);
        ASSERT_GE(expected, 0);
        int found = 0;
        std::string from;
        std::set<std::string> seen;
        for (;;) {
            char out[512];
            size_t n = 0;
            int rc = cre_find(b.v, word, from.c_str(), 1, out, sizeof out, &n);
            if (rc != 0) {
                EXPECT_EQ(rc, CRE_ERR_NOTFOUND);
                break;
            }
            ASSERT_TRUE(seen.insert(out).second) << "the same match twice: " << out;
            if (!from.empty()) {
                EXPECT_GT(b.compare(out, from), 0);
            }
            from = out;
            ++found;
            ASSERT_LT(found, 10000);
        }
        EXPECT_EQ(found, expected) << word;
        if (expected == 0) {
            char out[64];
            size_t n = 0;
            EXPECT_EQ(cre_find(b.v, word, nullptr, 1, out, sizeof out, &n), CRE_ERR_NOTFOUND);
            EXPECT_EQ(b.v.error(), std::string("nothing in this book matches ") + word);
        } else {
            // Backwards from the last match finds the one before it.
            char out[512];
            size_t n = 0;
            ASSERT_EQ(cre_find(b.v, word, nullptr, 0, out, sizeof out, &n), 0);
            EXPECT_EQ(out, from);
            if (expected > 1) {
                char prev[512];
                ASSERT_EQ(cre_find(b.v, word, from.c_str(), 0, prev, sizeof prev, &n), 0);
                EXPECT_LT(b.compare(prev, from), 0);
            } else {
                EXPECT_EQ(cre_find(b.v, word, from.c_str(), 0, out, sizeof out, &n), CRE_ERR_NOTFOUND);
                EXPECT_EQ(b.v.error(), std::string("no further match for ") + word);
            }
        }
    }
}

TEST(Positions, GrammarOfAnEpubChapter) {
    Book b("sample-pandoc.epub");
    ASSERT_TRUE(b.open_ok) << b.v.error();
    int version = 0;
    ASSERT_EQ(cre_position_version(b.v, &version), 0);
    EXPECT_EQ(version, 20240114);
    ASSERT_EQ(cre_go_to_page(b.v, 1), 0);
    // The title page is the first of six fragments.
    EXPECT_TRUE(b.position().starts_with("/body/DocFragment[1]/body/")) << b.position();
    // Chapter 1 starts at its heading, inside its section.
    const std::string heading = "/body/DocFragment[2]/body/section[1]/h1/text().0";
    ASSERT_GE(b.page_of(heading), 1) << b.v.error();
    EXPECT_EQ(text_of([&](char* o, size_t s, size_t* n) { return cre_position_text(b.v, heading.c_str(), o, s, n); }),
              "Chapter 1");
    ASSERT_EQ(cre_go_to_position(b.v, heading.c_str()), 0);
    EXPECT_EQ(b.position(), heading);
    // Steps count the elements of their own name (the chapter's body holds
    // its section and the footnotes' section).
    const std::string part = "/body/DocFragment[2]/body/section[1]/section[1]/section/h3/text().5";
    EXPECT_EQ(text_of([&](char* o, size_t s, size_t* n) { return cre_position_text(b.v, part.c_str(), o, s, n); }),
              "Book 1.1.1");
    EXPECT_EQ(text_of([&](char* o, size_t s, size_t* n) {
                  return cre_range_text(b.v, part.c_str(),
                                        "/body/DocFragment[2]/body/section[1]/section[1]/section/h3/text().8", o, s, n);
              }),
              "1.1");
    // A fragment as such, and places that are not in the book.
    EXPECT_EQ(b.page_of("/body/DocFragment[3].0"), b.page_of("/body/DocFragment[3]/body/section[1]/h1/text().0"));
    for (const char* bad : {"/body/DocFragment[9].0", "/body/DocFragment[2]/body/p[40]/text().0", "garbage",
                            "/body/DocFragment[2]/body/section[1]/h1/text()[2]/b.0"}) {
        int p = 0;
        EXPECT_EQ(cre_position_page(b.v, bad, &p), CRE_ERR_NOTFOUND) << bad;
        EXPECT_EQ(b.v.error(), std::string("that position is not in this document: ") + bad);
    }
    // A text node counted with whitespace-only ones this model drops: the
    // place is its element's start.
    EXPECT_EQ(b.page_of("/body/DocFragment[2]/body/section[1]/h1/text()[2].3"), b.page_of(heading));
    EXPECT_EQ(
        b.compare("/body/DocFragment[2]/body/section[1]/h1/text()[2].3", "/body/DocFragment[2]/body/section[1]/h1.0"),
        0);
    int p = 0;
    EXPECT_EQ(cre_position_page(b.v, "", &p), CRE_ERR_ARG);
    EXPECT_EQ(b.v.error(), "no position given");
}

TEST(Positions, FictionBookPaths) {
    Book b("sample.fb2");
    ASSERT_TRUE(b.open_ok) << b.v.error();
    std::string pos = b.position();
    EXPECT_TRUE(pos.starts_with("/FictionBook/body")) << pos;
    const std::string title = "/FictionBook/body/section[2]/title/p/text().0";
    EXPECT_EQ(text_of([&](char* o, size_t s, size_t* n) { return cre_position_text(b.v, title.c_str(), o, s, n); }),
              "Chapter 2");
}

TEST(Positions, FootnoteLinkAndItsTarget) {
    Book b("sample-pandoc.epub");
    ASSERT_TRUE(b.open_ok) << b.v.error();
    using namespace crengine_shim;
    // Find the footnote mark "1" after "A remark" on chapter 1's first page.
    ASSERT_EQ(cre_go_to_position(b.v, "/body/DocFragment[2]/body/section[1]/p/a/text().0"), 0) << b.v.error();
    Document& d = *b.v.v->document;
    const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page);
    const ChapterDom* dom = nav_of(d).dom(1);
    Placement pl = placement(b.v.v);
    int x = -1, y = -1;
    for (const auto& u : *units)
        if (u.unit >= 0 && dom->nodes[dom->nodes[dom->unit_node[std::size_t(u.unit)]].parent].name == "a") {
            x = int(pl.dx + (u.x0 + u.x1) / 2), y = int(pl.dy + (u.y0 + u.y1) / 2);
            break;
        }
    ASSERT_GE(x, 0);
    char rec[1024];
    size_t n = 0;
    ASSERT_EQ(cre_link_at(b.v, x, y, rec, sizeof rec, &n), 0) << b.v.error();
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < n;) {
        fields.emplace_back(rec + i);
        i += fields.back().size() + 1;
    }
    ASSERT_EQ(fields.size(), 3u + 4u * 3u);
    EXPECT_EQ(fields[0], "#_doc_fragment_1_ fn1");
    EXPECT_EQ(fields[1], "noteref");
    EXPECT_EQ(fields[2], "0");
    EXPECT_EQ(fields[4], "li");
    EXPECT_EQ(fields[5], "footnote");
    EXPECT_EQ(fields[8], "ol");
    EXPECT_EQ(fields[12], "section");
    EXPECT_EQ(fields[14], "footnotes footnotes-end-of-document");
    EXPECT_EQ(text_of([&](char* o, size_t s, size_t* k) { return cre_position_text(b.v, fields[3].c_str(), o, s, k); }),
              "Footnote 1 says something about the silver.↩︎");
    // Following it lands on the note's page.
    ASSERT_EQ(cre_go_to_link(b.v, fields[0].c_str()), 0) << b.v.error();
    EXPECT_EQ(b.current(), b.page_of(fields[3]));
    EXPECT_EQ(cre_go_to_link(b.v, "#_doc_fragment_1_ nothing"), CRE_ERR_NOTFOUND);
    EXPECT_EQ(b.v.error(), "this book has no rendered location at #_doc_fragment_1_ nothing");
    EXPECT_EQ(cre_go_to_link(b.v, "https://example.org/"), CRE_ERR_ARG);
    EXPECT_EQ(cre_go_to_link(b.v, "#"), CRE_ERR_ARG);
}

TEST(Positions, SelectionBoxesAndTheirRoom) {
    Book b("sample-pandoc.epub");
    ASSERT_TRUE(b.open_ok) << b.v.error();
    ASSERT_EQ(cre_go_to_page(b.v, 3), 0);
    std::string start = b.position();
    ASSERT_EQ(cre_go_to_page(b.v, 4), 0);
    std::string next = b.position();
    ASSERT_EQ(cre_go_to_page(b.v, 3), 0);
    int count = 0;
    // The whole page: one box a line.
    ASSERT_EQ(cre_select(b.v, start.c_str(), next.c_str(), nullptr, 0, &count), CRE_ERR_RANGE);
    ASSERT_GT(count, 5);
    std::vector<int> rects(std::size_t(count) * 4);
    int two[8];
    int c2 = 0;
    EXPECT_EQ(cre_select(b.v, start.c_str(), next.c_str(), two, 2, &c2), CRE_ERR_RANGE);
    EXPECT_EQ(c2, count);
    EXPECT_EQ(b.v.error(), "room for 2 rectangles, " + std::to_string(count) + " are needed");
    ASSERT_EQ(cre_select(b.v, next.c_str(), start.c_str(), rects.data(), count, &c2), 0);
    EXPECT_EQ(std::vector<int>(two, two + 8), std::vector<int>(rects.begin(), rects.begin() + 8));
    for (int i = 0; i < count; ++i) {
        EXPECT_GE(rects[std::size_t(i) * 4], 0);
        EXPECT_GT(rects[std::size_t(i) * 4 + 2], 0);
        EXPECT_LE(rects[std::size_t(i) * 4 + 1] + rects[std::size_t(i) * 4 + 3], 800);
        if (i > 0) {
            EXPECT_GT(rects[std::size_t(i) * 4 + 1], rects[std::size_t(i - 1) * 4 + 1]);
        }
    }
    // A range on another page has no box here.
    ASSERT_EQ(cre_select(b.v, next.c_str(), next.c_str(), nullptr, 0, &count), 0);
    EXPECT_EQ(count, 0);
}

// A heading selected on its page has boxes there and nowhere else, also on
// the pages of the chapters after it.
TEST(Positions, SelectionBoxesOnlyOnTheRangesPage) {
    Book b("sample-pandoc.epub", 1264, 1680);
    ASSERT_EQ(cre_set_font_size(b.v, 40), 0);
    ASSERT_TRUE(b.open_ok) << b.v.error();
    char at[512];
    size_t n = 0;
    ASSERT_EQ(cre_find(b.v, "Section 1.2", nullptr, 1, at, sizeof at, &n), 0) << b.v.error();
    const std::string start = at;
    // The end of the heading's text: the same text node, 11 letters on.
    const std::string end = start.substr(0, start.rfind('.')) + ".11";
    const int page = b.page_of(start);
    ASSERT_GT(page, 0);
    ASSERT_LT(page, b.pages() - 8) << "chapters must follow the heading's";
    for (int p = 1; p <= b.pages(); ++p) {
        ASSERT_EQ(cre_go_to_page(b.v, p), 0);
        int count = -1;
        ASSERT_EQ(cre_select(b.v, start.c_str(), end.c_str(), nullptr, 0, &count), p == page ? CRE_ERR_RANGE : 0)
            << "page " << p << ": " << b.v.error();
        EXPECT_EQ(count, p == page ? 1 : 0) << "page " << p;
    }
}

// An EPUB made here from the bodies of its chapters, by MuPDF's ZIP writer.
std::string epub_of_chapters(const TempDir& d, const std::vector<std::string>& bodies) {
    std::vector<std::pair<std::string, std::string>> files{
        {"mimetype", "application/epub+zip"},
        {"META-INF/container.xml",
         "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
         "<rootfiles><rootfile full-path=\"content.opf\" media-type=\"application/oebps-package+xml\"/>"
         "</rootfiles></container>"}};
    std::string manifest, spine;
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        const std::string id = "c" + std::to_string(k);
        manifest += "<item id=\"" + id + "\" href=\"" + id + ".xhtml\" media-type=\"application/xhtml+xml\"/>";
        spine += "<itemref idref=\"" + id + "\"/>";
        files.push_back(
            {id + ".xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + bodies[k] + "</body></html>"});
    }
    files.push_back({"content.opf",
                     "<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" "
                     "version=\"2.0\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                     "<dc:title>Again</dc:title></metadata><manifest>" +
                         manifest + "</manifest><spine>" + spine + "</spine></package>"});
    View make;  // starts the engine for its ZIP writer
    auto* mu = crengine_shim::engine().mu;
    mu_zip* z = nullptr;
    char err[MU_ERR_SIZE];
    EXPECT_EQ(mu_zip_new(mu, &z, err), 0);
    for (const auto& [member, bytes] : files)
        EXPECT_EQ(
            mu_zip_add(mu, z, member.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), err),
            0);
    const unsigned char* bytes = nullptr;
    size_t len = 0;
    EXPECT_EQ(mu_zip_finish(mu, z, &bytes, &len, err), 0);
    std::string path = d.file("again.epub", std::string(reinterpret_cast<const char*>(bytes), len));
    mu_zip_drop(mu, z);
    return path;
}

// Every 23rd letter drawn on the given pages, visited in that order: the
// word under it lies on the shown page, its one box is there around the
// letter, and the pages beside it have none. Answers how many were seen.
int expect_words_on_their_pages(View& v, const std::vector<int>& order) {
    using namespace crengine_shim;
    int pages = 0;
    EXPECT_EQ(cre_page_count(v, &pages), 0);
    int checked = 0;
    for (int p : order) {
        EXPECT_EQ(cre_go_to_page(v, p), 0);
        Document& doc = *v.v->document;
        const std::vector<DrawnUnit> units = *nav_of(doc).drawn(engine().mu, doc.mu, doc.current_page);
        const Placement pl = placement(v.v);
        for (std::size_t k = 0; k < units.size(); k += 23) {
            const DrawnUnit& u = units[k];
            if (u.unit < 0 || u.c >= 0x80 || !std::isalpha(int(u.c))) continue;
            const int x = int(pl.dx + (u.x0 + u.x1) / 2 * pl.scale), y = int(pl.dy + (u.y0 + u.y1) / 2 * pl.scale);
            char s[512], e[512], w[64];
            size_t sn = 0, en = 0, wn = 0;
            EXPECT_EQ(cre_word_at(v, x, y, s, sizeof s, &sn, e, sizeof e, &en, w, sizeof w, &wn), 0) << v.error();
            int page = 0;
            EXPECT_EQ(cre_position_page(v, s, &page), 0) << v.error();
            EXPECT_EQ(page, p) << w << " at " << s;
            std::array<int, 8> rects{};
            int count = 0;
            EXPECT_EQ(cre_select(v, s, e, rects.data(), 2, &count), 0) << v.error();
            EXPECT_EQ(count, 1) << w << " at " << s << " on page " << p;
            EXPECT_TRUE(rects[0] <= x && x < rects[0] + rects[2] && rects[1] <= y && y < rects[1] + rects[3])
                << w << " at " << s << " on page " << p;
            for (int q : {p - 1, p + 1}) {
                if (q < 1 || q > pages) continue;
                EXPECT_EQ(cre_go_to_page(v, q), 0);
                EXPECT_EQ(cre_select(v, s, e, nullptr, 0, &count), 0) << w << " at " << s << " seen on page " << q;
                EXPECT_EQ(count, 0);
            }
            EXPECT_EQ(cre_go_to_page(v, p), 0);
            ++checked;
        }
    }
    return checked;
}

void set_page(View& v) {
    cre_set_page_size(v, 600, 800);
    cre_set_font_size(v, 22);
    cre_set_margins(v, 20, 20, 20, 20);
}

// Books of the same heading and the same words over and over: every page
// fits its chapter's text at many places, whichever page is shown first.
TEST(Positions, RepeatedWordsStayOnTheirPage) {
    TempDir d;
    std::string words;
    for (int w = 0; w < 30; ++w) words += "alpha beta gamma delta ";
    // Several chapters, the reader opening in the middle of the book.
    {
        std::string body;
        for (int s = 0; s < 6; ++s) {
            body += "<h2>Section</h2>";
            for (int p = 0; p < 4; ++p) body += "<p>" + words + "</p>";
        }
        View v;
        set_page(v);
        ASSERT_EQ(cre_open_file(v, epub_of_chapters(d, {body, body, body}).c_str()), 0) << v.error();
        int pages = 0;
        ASSERT_EQ(cre_page_count(v, &pages), 0);
        ASSERT_GT(pages, 20);
        std::vector<int> order;
        for (int p = pages / 2; p <= pages; ++p) order.push_back(p);
        for (int p = 1; p < pages / 2; ++p) order.push_back(p);
        EXPECT_GT(expect_words_on_their_pages(v, order), 500);
    }
    // One chapter longer than the pages matched ahead of a page, the
    // reader going back from its end.
    {
        std::string text;
        for (int p = 0; p < 400; ++p) text += (p % 10 == 0 ? "Chapter\n\n" : "") + words + "\n\n";
        View v;
        set_page(v);
        ASSERT_EQ(cre_open_file(v, d.file("again.txt", text).c_str()), 0) << v.error();
        int pages = 0;
        ASSERT_EQ(cre_page_count(v, &pages), 0);
        ASSERT_GT(pages, 200);
        EXPECT_GT(expect_words_on_their_pages(v, {pages, pages - 1, pages - 2}), 50);
    }
}

// A long press anywhere on a page: a point far from any ink is on no word,
// and a word answered lies on the shown page, its box around the point.
// Walked over every page of a book whose first page is a picture alone and
// whose second holds a big title, and of the sample book at the reader's
// page size.
TEST(Positions, WordAtAPointIsOnTheShownPageOrNone) {
    struct Case {
        const char* book;
        int w, h, font;
    };
    for (const Case c : {Case{"small.epub", 1264, 1680, 40}, Case{"sample-pandoc.epub", 1264, 1680, 40},
                         Case{"sample-pandoc.epub", 600, 800, 22}}) {
        SCOPED_TRACE(std::string(c.book) + " at " + std::to_string(c.w) + "x" + std::to_string(c.h));
        Book b(c.book, c.w, c.h);
        ASSERT_EQ(cre_set_font_size(b.v, c.font), 0);
        ASSERT_TRUE(b.open_ok) << b.v.error();
        // A point this far from any ink is blank: further than a glyph's box
        // (which spans its font's whole height, a heading's too) reaches
        // beyond the glyph's ink.
        constexpr int kStep = 16;
        const int kClear = 2 * c.font;
        std::vector<unsigned char> px(std::size_t(c.w) * std::size_t(c.h));
        int blank = 0, words = 0;
        for (int p = 1; p <= b.pages(); ++p) {
            ASSERT_EQ(cre_go_to_page(b.v, p), 0);
            ASSERT_EQ(cre_render_page(b.v, px.data(), px.size(), c.w, c.h, c.w), 0) << b.v.error();
            // Inked pixels summed over the rectangles from the page's corner,
            // so that the square around a point is looked at cheaply.
            std::vector<int> ink(std::size_t(c.w + 1) * std::size_t(c.h + 1), 0);  // summed area
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    ink[std::size_t(y + 1) * std::size_t(c.w + 1) + std::size_t(x + 1)] =
                        (px[std::size_t(y) * std::size_t(c.w) + std::size_t(x)] < 160) +
                        ink[std::size_t(y) * std::size_t(c.w + 1) + std::size_t(x + 1)] +
                        ink[std::size_t(y + 1) * std::size_t(c.w + 1) + std::size_t(x)] -
                        ink[std::size_t(y) * std::size_t(c.w + 1) + std::size_t(x)];
            auto inked = [&](int x, int y) {
                const std::size_t x0 = std::size_t(std::max(0, x - kClear)),
                                  x1 = std::size_t(std::min(c.w, x + kClear));
                const std::size_t y0 = std::size_t(std::max(0, y - kClear)),
                                  y1 = std::size_t(std::min(c.h, y + kClear));
                const std::size_t W = std::size_t(c.w + 1);
                return ink[y1 * W + x1] - ink[y0 * W + x1] - ink[y1 * W + x0] + ink[y0 * W + x0] > 0;
            };
            for (int y = kStep / 2; y < c.h; y += kStep)
                for (int x = kStep / 2; x < c.w; x += kStep) {
                    char s[512], e[512], w[256];
                    size_t sn = 0, en = 0, wn = 0;
                    const int rc = cre_word_at(b.v, x, y, s, sizeof s, &sn, e, sizeof e, &en, w, sizeof w, &wn);
                    if (!inked(x, y)) {
                        ++blank;
                        EXPECT_EQ(rc, CRE_ERR_NOTFOUND)
                            << "page " << p << " at " << x << "," << y << ": " << (rc == 0 ? w : b.v.error());
                    }
                    if (rc != 0) continue;
                    ++words;
                    EXPECT_EQ(b.page_of(s), p) << w << " at " << x << "," << y << " from " << s;
                    std::array<int, 16> rects{};
                    int count = 0;
                    ASSERT_EQ(cre_select(b.v, s, e, rects.data(), 4, &count), 0) << b.v.error();
                    bool around = false;
                    for (int k = 0; k < std::min(count, 4); ++k)
                        around = around || (rects[std::size_t(4 * k)] - 1 <= x &&
                                            x <= rects[std::size_t(4 * k)] + rects[std::size_t(4 * k + 2)] + 1 &&
                                            rects[std::size_t(4 * k + 1)] - 1 <= y &&
                                            y <= rects[std::size_t(4 * k + 1)] + rects[std::size_t(4 * k + 3)] + 1);
                    EXPECT_TRUE(around) << w << " at " << x << "," << y << " on page " << p << ": " << count
                                        << " boxes, the first at " << rects[0] << "," << rects[1];
                }
        }
        EXPECT_GT(blank, 1000);
        EXPECT_GT(words, 100);
        // And a point on a letter gives the word holding it, on this page.
        std::vector<int> order;
        for (int p = 1; p <= b.pages(); ++p) order.push_back(p);
        EXPECT_GT(expect_words_on_their_pages(b.v, order), 5);
    }
}

TEST(Positions, ContentsAndPagesOfTheNavigation) {
    Book b("sample-pandoc.epub");
    ASSERT_TRUE(b.open_ok) << b.v.error();
    int count = 0;
    ASSERT_EQ(cre_toc_count(b.v, &count), 0);
    std::vector<int> levels;
    for (int i = 0; i < count; ++i) {
        int level = 0;
        ASSERT_EQ(cre_toc_entry(b.v, i, &level, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr), 0);
        levels.push_back(level);
    }
    EXPECT_NE(std::find(levels.begin(), levels.end(), 3), levels.end());
    EXPECT_EQ(cre_toc_entry(b.v, count, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr), CRE_ERR_NOTFOUND);
    EXPECT_EQ(b.v.error(), "toc entry " + std::to_string(count) + " of " + std::to_string(count));
    // Another call first: the contents are built again.
    char title[8];
    size_t tn = 0;
    ASSERT_EQ(cre_get_title(b.v, title, sizeof title, &tn), CRE_ERR_RANGE);
    EXPECT_EQ(tn, 12u);
    EXPECT_EQ(cre_toc_entry(b.v, 0, nullptr, title, 1, &tn, nullptr, nullptr, 0, nullptr), CRE_ERR_RANGE);
    EXPECT_EQ(text_of([&](char* o, size_t s, size_t* n) { return cre_get_author(b.v, o, s, n); }), "Test Author");
    EXPECT_EQ(text_of([&](char* o, size_t s, size_t* n) { return cre_get_language(b.v, o, s, n); }), "en");
    int pages = 0;
    EXPECT_EQ(cre_page_list_count(b.v, &pages), 0);
    EXPECT_EQ(pages, 0);
    int pct = -1;
    ASSERT_EQ(cre_go_to_page(b.v, b.pages()), 0);
    ASSERT_EQ(cre_percent_read(b.v, &pct), 0);
    EXPECT_EQ(pct, 10000);
}

TEST(Positions, NeedAnOpenBook) {
    View v;
    int n = 0;
    EXPECT_EQ(cre_position_page(v, "/body/DocFragment.0", &n), CRE_ERR_STATE);
    EXPECT_EQ(v.error(), "no document is open");
    EXPECT_EQ(cre_get_position(nullptr, nullptr, 0, nullptr), CRE_ERR_ARG);
    char b[4];
    size_t k = 0;
    EXPECT_EQ(cre_word_at(v, 1, 1, b, 4, &k, nullptr, 0, nullptr, b, 4, &k), CRE_ERR_STATE);
}

}  // namespace

namespace {

TEST(PositionTexts, MalformedTextsNameNothing) {
    using namespace crengine_shim;
    for (const char* bad :
         {"", "body", "/", "//", "/a[0]", "/a[", "/a[1", "/a.x", "/a.1.2", "/a[1]x", "/a/.3", "/a/text()[99999999999]"})
        EXPECT_FALSE(parse_path(bad)) << bad;
    auto ok = parse_path("/body/DocFragment[3]/body/p[4]/text()[2].17");
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->steps.size(), 5u);
    EXPECT_EQ(ok->steps[3].name, "p");
    EXPECT_EQ(ok->steps[3].index, 4u);
    EXPECT_EQ(ok->steps[4].name, "text()");
    EXPECT_EQ(ok->steps[4].index, 2u);
    EXPECT_EQ(ok->offset, 17u);
}

TEST(PositionTexts, TheEnginesWhitespaceAndCounting) {
    using namespace crengine_shim;
    auto dom = parse_chapter(
        "<html><body>\n  <div>\n <p>  Two  \t words\n here</p>\n text <b>bold</b>\n"
        "<p>x</p>  </div><pre> a\n  b</pre></body></html>",
        DomKind::Xhtml, "/body/DocFragment[2]");
    // The first p: the block's leading whitespace is kept inside the text
    // (it is not whitespace only), runs are one space.
    auto p = follow_path(dom, {{"body", 0}, {"div", 0}, {"p", 1}, {"text()", 0}}, 2);
    ASSERT_TRUE(p);
    EXPECT_EQ(u32_to_utf8(dom.nodes[p->node].text), " Two words here");
    EXPECT_EQ(position_text(dom, *p), "/body/DocFragment[2]/body/div/p[1]/text().2");
    // Whitespace beside the blocks is gone; the run between them is one
    // text node before the b.
    auto t = follow_path(dom, {{"body", 0}, {"div", 0}, {"text()", 0}}, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(u32_to_utf8(dom.nodes[t->node].text), " text ");
    // One text node here; a third is taken as the element's start.
    auto third = follow_path(dom, {{"body", 0}, {"div", 0}, {"text()", 3}}, 5);
    ASSERT_TRUE(third);
    EXPECT_TRUE(dom.nodes[third->node].element);
    EXPECT_EQ(third->offset, 0u);
    // Preformatted text is kept as written.
    auto pre = follow_path(dom, {{"body", 0}, {"pre", 0}, {"text()", 0}}, 0);
    ASSERT_TRUE(pre);
    EXPECT_EQ(u32_to_utf8(dom.nodes[pre->node].text), " a\n  b");
    // Units leave whitespace out and fold case.
    EXPECT_EQ(u32_to_utf8(dom.units), "twowordsheretextboldxab");
    EXPECT_EQ(unit_of(dom, *p), 1u);  // the "w" of "Two"
    EXPECT_EQ(u32_to_utf8(element_text(dom, dom.root, U'|')), " Two words here| text bold|x| a\n  b");
}

TEST(PositionTexts, DeepNestingStaysWithinBounds) {
    using namespace crengine_shim;
    std::string deep = "<html><body>";
    for (int i = 0; i < 20000; ++i) deep += "<div>";
    deep += "inner";
    deep += "</body></html>";
    auto dom = parse_chapter(deep, DomKind::Xhtml, "");
    EXPECT_EQ(u32_to_utf8(dom.units), "inner");
    EXPECT_EQ(element_text(dom, dom.root, U' ').size(), 0u);  // too deep for texts
    EXPECT_FALSE(position_text(dom, point_of_unit(dom, 0)).empty());
}

}  // namespace

namespace {

TEST(FixedPages, PdfPagesAreChaptersOfTheirOwnText) {
    Book b("pages.pdf");
    ASSERT_TRUE(b.open_ok) << b.v.error();
    const int n = b.pages();
    ASSERT_EQ(n, 4);
    // The first page of this PDF carries no text: the page as such.
    ASSERT_EQ(cre_go_to_page(b.v, 1), 0);
    EXPECT_EQ(b.position(), "/body/DocFragment[1].0");
    for (int p = 1; p <= n; ++p) {
        ASSERT_EQ(cre_go_to_page(b.v, p), 0);
        std::string pos = b.position();
        if (p > 1) {
            EXPECT_TRUE(pos.starts_with("/body/DocFragment[" + std::to_string(p) + "]/body/p")) << pos;
        }
        EXPECT_EQ(b.page_of(pos), p);
    }
    ASSERT_EQ(cre_go_to_page(b.v, 2), 0);
    EXPECT_TRUE(text_of([&](char* o, size_t s, size_t* k) {
                    return cre_position_text(b.v, "/body/DocFragment[2]/body/p[1]/text().0", o, s, k);
                }).starts_with("river lantern lantern garden"));
    char hit[256];
    size_t k = 0;
    ASSERT_EQ(cre_find(b.v, "final zeppelin", nullptr, 1, hit, sizeof hit, &k), 0) << b.v.error();
    EXPECT_EQ(b.page_of(hit), 4);
    // Words under the characters of the page, and boxes of a range.
    using namespace crengine_shim;
    Document& d = *b.v.v->document;
    const auto* units = nav_of(d).drawn(engine().mu, d.mu, d.current_page);
    ASSERT_NE(units, nullptr);
    Placement pl = placement(b.v.v);
    const DrawnUnit& u = units->front();
    int x = int(pl.dx + (u.x0 + u.x1) / 2 * pl.scale), y = int(pl.dy + (u.y0 + u.y1) / 2 * pl.scale);
    char s[256], e[256], w[64];
    size_t sn = 0, en = 0, wn = 0;
    ASSERT_EQ(cre_word_at(b.v, x, y, s, sizeof s, &sn, e, sizeof e, &en, w, sizeof w, &wn), 0) << b.v.error();
    EXPECT_EQ(std::string(w), "river");
    int count = 0;
    ASSERT_EQ(cre_select(b.v, s, e, nullptr, 0, &count), CRE_ERR_RANGE);
    EXPECT_EQ(count, 1);
}

// A search typed composed finds a word of a text written decomposed (a
// letter, then its accents), at the place the word begins in the text as
// written; the joiners of a Sinhala conjunct are no part of the match.
TEST(Positions, SearchComparesComposedTexts) {
    TempDir d;
    const std::string book = d.file("vi.html",
                                    "<html><body><p>Xin cha\u0300o Vie\u0323\u0302t Nam</p>"
                                    "<p>\u0DC1\u0DCA\u200D\u0DBB\u0DD3 \u0DBD\u0D82\u0D9A\u0DCF</p></body></html>");
    View v;
    cre_set_page_size(v, 600, 800);
    ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
    struct Case {
        const char* typed;
        const char* at;  // the match's position
    };
    for (const Case& c : {Case{"Việt Nam", "/html/body/p[1]/text().10"}, Case{"việt", "/html/body/p[1]/text().10"},
                          Case{"chào", "/html/body/p[1]/text().4"},
                          // Typed with the joiner, and without it.
                          Case{"\u0DC1\u0DCA\u200D\u0DBB\u0DD3", "/html/body/p[2]/text().0"},
                          Case{"\u0DC1\u0DCA\u0DBB\u0DD3", "/html/body/p[2]/text().0"}}) {
        SCOPED_TRACE(c.typed);
        char at[256] = {0};
        size_t n = 0;
        ASSERT_EQ(cre_find(v, c.typed, nullptr, 1, at, sizeof at, &n), 0) << v.error();
        EXPECT_STREQ(at, c.at);
    }
}

// Whether the text runs on at a position: inside a word, and from a word
// into an inline element, it does; after a space, at a paragraph's start,
// after a line break and at a chapter's start it does not.
TEST(Positions, TextRunsOnInsideAWordOnly) {
    TempDir d;
    const std::string book = d.file("runs.html",
                                    "<html><body><p>one exam<i>ple</i> two</p><p>three<br/>four five</p>"
                                    "<p><b>six</b>seven</p></body></html>");
    View v;
    cre_set_page_size(v, 600, 800);
    ASSERT_EQ(cre_open_file(v, book.c_str()), 0) << v.error();
    struct Case {
        const char* word;  // found, and the position is where it begins
        int runs_on;
    };
    for (const Case& c : {Case{"xam", 1}, Case{"ple", 1}, Case{"two", 0}, Case{"three", 0}, Case{"four", 0},
                          Case{"ive", 1}, Case{"seven", 1}, Case{"one", 0}}) {
        SCOPED_TRACE(c.word);
        char at[256] = {0};
        size_t n = 0;
        ASSERT_EQ(cre_find(v, c.word, nullptr, 1, at, sizeof at, &n), 0) << v.error();
        int runs_on = -1;
        ASSERT_EQ(cre_text_runs_on(v, at, &runs_on), 0) << v.error();
        EXPECT_EQ(runs_on, c.runs_on) << at;
    }
    EXPECT_EQ(cre_text_runs_on(v, "/html/body/p[1]/text().4", nullptr), CRE_ERR_ARG);
    int runs_on = -1;
    EXPECT_EQ(cre_text_runs_on(v, "/html/body/p[9]/text().0", &runs_on), CRE_ERR_NOTFOUND);
    View closed;
    EXPECT_EQ(cre_text_runs_on(closed, "/html/body/p[1]/text().4", &runs_on), CRE_ERR_STATE);
    EXPECT_EQ(runs_on, -1) << "a failed call wrote its answer";
}

}  // namespace
