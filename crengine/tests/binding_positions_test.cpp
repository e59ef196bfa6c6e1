// The binding's positions, text, search, links, contents and the second
// layout, over a sample book.
#include <gtest/gtest.h>

#include <algorithm>

#include "crengine/document.h"
#include "crengine/engine.h"
#include "helpers.h"
#include "orvell_testing/must.h"

using namespace crengine;
using crengine_test::books;
using document::Position;

namespace {

struct Open {
    crengine_test::EngineDirs dirs;
    std::optional<engine::Engine> e;
    std::optional<document::Document> doc;
    Open(const char* book = "sample-pandoc.epub") {
        e.emplace(orvell_testing::must(engine::Engine::create(dirs.fonts, dirs.data), "the engine is made"));
        EXPECT_TRUE(e->set_page_size(600, 800));
        EXPECT_TRUE(e->set_font_size(22));
        doc.emplace(orvell_testing::must(e->open(books() + book), "the book opens"));
    }
};

TEST(BindingPositions, RoundTripCompareAndText) {
    Open o;
    auto& doc = *o.doc;
    ASSERT_TRUE(doc.go_to_page(5));
    auto here = doc.position();
    ASSERT_TRUE(here) << here.error().text();
    EXPECT_EQ(*doc.position_page(*here), 5u);
    ASSERT_TRUE(doc.go_to_page(1));
    ASSERT_TRUE(doc.go_to_position(*here));
    EXPECT_EQ(*doc.current_page(), 5u);
    ASSERT_TRUE(doc.go_to_page(6));
    auto next = doc.position();
    EXPECT_EQ(*doc.compare_positions(*here, *next), std::strong_ordering::less);
    EXPECT_EQ(*doc.compare_positions(*next, *here), std::strong_ordering::greater);
    EXPECT_EQ(*doc.compare_positions(*here, *here), std::strong_ordering::equal);
    EXPECT_EQ(*doc.position_version(), 20240114u);
    auto between = doc.range_text(*here, *next);
    ASSERT_TRUE(between);
    EXPECT_GT(between->size(), 200u);
    EXPECT_FALSE(doc.position_text(*here)->empty());
    auto bad = doc.position_page(Position("/body/DocFragment[99].0"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, error::Kind::NotFound);
    EXPECT_EQ(bad.error().call, std::string("cre_position_page"));
    auto nul = doc.go_to_position(Position(std::string("/body\0", 6)));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind, error::Kind::Nul);
}

// The book's end, for three kinds of position texts (an EPUB's chapters,
// one FictionBook body, a plain text's paragraphs): a place on the last
// page, and the range from that page's start to it holds the book's last
// words, beyond the element the page starts in.
TEST(BindingPositions, TheEndLiesPastTheLastWord) {
    const std::pair<const char*, const char*> cases[] = {{"sample-pandoc.epub", "something about the distant"},
                                                         {"small.fb2", "Second chapter text, ending here."},
                                                         {"small.txt", "A paragraph after a blank line."}};
    for (const auto& [book, last_words] : cases) {
        Open o(book);
        auto& doc = *o.doc;
        const std::uint32_t pages = *doc.page_count();
        ASSERT_TRUE(doc.go_to_page(pages)) << book;
        const auto start = doc.position();
        ASSERT_TRUE(start) << book;
        const auto end = doc.end_position();
        ASSERT_TRUE(end) << book << ": " << end.error().text();
        EXPECT_EQ(*doc.position_page(*end), pages) << book << ": " << end->as_str();
        EXPECT_EQ(*doc.compare_positions(*start, *end), std::strong_ordering::less) << book;
        const auto text = doc.range_text(*start, *end);
        ASSERT_TRUE(text) << book << ": " << text.error().text();
        EXPECT_NE(text->find(last_words), std::string::npos) << book << ": " << *text;
    }
}

// A walk that keeps no parsed chapter behind it (the word index's) reads
// the same text, page by page and across the whole book, as one that keeps
// them all: a dropped chapter parses again the same.
TEST(BindingPositions, KeepingFewParsedChaptersReadsTheSameText) {
    Open o;
    auto& doc = *o.doc;
    const std::uint32_t pages = *doc.page_count();
    ASSERT_GE(pages, 6u);
    std::vector<Position> starts;
    for (std::uint32_t p = 1; p <= pages; ++p) {
        ASSERT_TRUE(doc.go_to_page(p));
        starts.push_back(*doc.position());
    }
    const auto texts = [&] {
        std::vector<std::string> out;
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) out.push_back(*doc.range_text(starts[i], starts[i + 1]));
        out.push_back(*doc.range_text(starts.front(), starts.back()));
        return out;
    };
    const auto kept_all = texts();
    ASSERT_TRUE(doc.keep_parsed_chapters(0));
    EXPECT_EQ(texts(), kept_all);
    EXPECT_GT(kept_all.back().size(), 1000u);
    // Positions found with few chapters kept go to the same pages.
    for (std::uint32_t p = 1; p <= pages; ++p) EXPECT_EQ(*doc.position_page(starts[p - 1]), p) << p;
}

// An engine whose MuPDF keeps no laid-out chapter lays them out again as
// needed: the same page count, places and pixels as one that keeps them.
TEST(BindingPositions, ASmallLayoutStoreGivesTheSamePages) {
    struct Seen {
        std::uint32_t pages = 0;
        std::string place;
        std::vector<unsigned char> pixels = std::vector<unsigned char>(600 * 800);
    };
    const auto look = [] {
        Seen s;
        Open o;
        auto& doc = *o.doc;
        s.pages = *doc.page_count();
        EXPECT_TRUE(doc.go_to_page(s.pages - 1));
        s.place = doc.position()->as_str();
        EXPECT_TRUE(doc.go_to_page(3));
        EXPECT_TRUE(doc.render_page(s.pixels, 600));
        EXPECT_TRUE(doc.go_to_position(Position(s.place)));
        EXPECT_EQ(*doc.current_page(), s.pages - 1);
        return s;
    };
    const Seen kept = look();
    engine::Engine::set_layout_store_limit(1);
    const Seen dropped = look();
    engine::Engine::set_layout_store_limit(0);
    EXPECT_GT(kept.pages, 5u);
    EXPECT_EQ(dropped.pages, kept.pages);
    EXPECT_EQ(dropped.place, kept.place);
    EXPECT_TRUE(dropped.pixels == kept.pixels);
    EXPECT_TRUE(std::any_of(kept.pixels.begin(), kept.pixels.end(), [](unsigned char v) { return v < 128; }));
}

TEST(BindingPositions, FindWalksMatchesAndSaysWhenThereAreNoMore) {
    Open o;
    auto& doc = *o.doc;
    auto first = doc.find("Chapter 3", std::nullopt, true);
    ASSERT_TRUE(first && *first);
    auto again = doc.find("Chapter 3", **first, true);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
    auto none = doc.find("zebra", std::nullopt, true);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    auto empty = doc.find("", std::nullopt, true);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, error::Kind::Arg);
}

TEST(BindingPositions, WordsLinksAndBoxes) {
    Open o;
    auto& doc = *o.doc;
    ASSERT_TRUE(doc.go_to_position(Position("/body/DocFragment[2]/body/section[1]/h1/text().0")));
    auto here = doc.position();
    auto boxes = doc.select(Position("/body/DocFragment[2]/body/section[1]/h1/text().0"),
                            Position("/body/DocFragment[2]/body/section[1]/h1/text().7"));
    ASSERT_TRUE(boxes) << boxes.error().text();
    ASSERT_EQ(boxes->size(), 1u);
    const auto& b = boxes->front();
    auto word = doc.word_at(std::uint32_t(b.x + 3), std::uint32_t(b.y + b.h / 2));
    ASSERT_TRUE(word && *word);
    EXPECT_EQ((*word)->text, "Chapter");
    EXPECT_EQ((*word)->start.as_str(), "/body/DocFragment[2]/body/section[1]/h1/text().0");
    EXPECT_EQ((*word)->end.as_str(), "/body/DocFragment[2]/body/section[1]/h1/text().7");
    // Empty space: no word, no link.
    auto nothing = doc.word_at(2, 2);
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(*nothing);
    auto no_link = doc.link_at(2, 2);
    ASSERT_TRUE(no_link);
    EXPECT_FALSE(*no_link);
    // Many lines come back through the second call.
    ASSERT_TRUE(doc.go_to_page(4));
    auto from = doc.position();
    ASSERT_TRUE(doc.go_to_page(5));
    auto to = doc.position();
    ASSERT_TRUE(doc.go_to_page(4));
    auto lines = doc.select(*from, *to);
    ASSERT_TRUE(lines);
    EXPECT_GT(lines->size(), 16u);
}

TEST(BindingPositions, ContentsMetadataAndPageList) {
    Open o;
    auto& doc = *o.doc;
    auto toc = doc.toc();
    ASSERT_TRUE(toc) << toc.error().text();
    ASSERT_GE(toc->size(), 10u);
    std::uint32_t last = 0;
    for (const auto& t : *toc) {
        EXPECT_GE(t.page, last);
        EXPECT_GE(t.depth, 1u);
        EXPECT_EQ(*doc.position_page(Position(t.position)), t.page);
        last = t.page;
    }
    EXPECT_EQ(*doc.title(), "Sample Book");
    EXPECT_EQ(*doc.author(), "Test Author");
    EXPECT_EQ(*doc.language(), "en");
    EXPECT_TRUE(doc.description());
    EXPECT_TRUE(doc.page_list()->empty());
}

// A caller that must stop (a stop signal) gives a long contents list up:
// asked before each entry, the list ends where it first says yes, and a
// caller that never says yes gets the whole list.
TEST(BindingPositions, AContentsListIsGivenUpWhereTheCallerAsks) {
    Open o;
    auto& doc = *o.doc;
    const auto whole = doc.toc();
    ASSERT_TRUE(whole) << whole.error().text();
    ASSERT_GE(whole->size(), 10u);
    for (const std::size_t at : {std::size_t{0}, std::size_t{3}, whole->size() - 1}) {
        SCOPED_TRACE("given up at entry " + std::to_string(at));
        std::size_t asked = 0;
        const auto cut = doc.toc([&] { return asked++ == at; });
        ASSERT_FALSE(cut);
        EXPECT_EQ(cut.error().kind, crengine::error::Kind::State);
        EXPECT_EQ(cut.error().message,
                  "given up at entry " + std::to_string(at) + " of " + std::to_string(whole->size()) + ", as asked");
        EXPECT_EQ(asked, at + 1);
    }
    std::size_t asked = 0;
    const auto kept = doc.toc([&] { return ++asked == 0; });
    ASSERT_TRUE(kept) << kept.error().text();
    ASSERT_EQ(kept->size(), whole->size());
    for (std::size_t i = 0; i < kept->size(); ++i) {
        EXPECT_EQ((*kept)[i].title, (*whole)[i].title);
        EXPECT_EQ((*kept)[i].page, (*whole)[i].page);
    }
    EXPECT_EQ(asked, whole->size());
}

// The list read in parts between other work comes out whole and in order,
// whatever the parts: one entry each, a few, or all at once; a part starting
// at the end is empty, and each part says the whole list's size.
TEST(BindingPositions, AContentsListReadInPartsIsTheWholeList) {
    Open o;
    auto& doc = *o.doc;
    const auto whole = doc.toc();
    ASSERT_TRUE(whole) << whole.error().text();
    ASSERT_GE(whole->size(), 10u);
    for (const std::size_t each : {std::size_t{1}, std::size_t{4}, whole->size() + 1}) {
        SCOPED_TRACE("parts of " + std::to_string(each));
        std::vector<crengine::document::TocEntry> read;
        std::size_t parts = 0;
        while (read.size() < whole->size() && parts <= whole->size()) {
            std::size_t taken = 0;
            const auto part = doc.toc_part(std::uint32_t(read.size()), [&] { return ++taken == each; });
            ASSERT_TRUE(part) << part.error().text();
            EXPECT_EQ(part->size, whole->size());
            ASSERT_FALSE(part->entries.empty());
            EXPECT_LE(part->entries.size(), each);
            read.insert(read.end(), part->entries.begin(), part->entries.end());
            ++parts;
        }
        EXPECT_EQ(parts, (whole->size() + each - 1) / each);
        ASSERT_EQ(read.size(), whole->size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].title, (*whole)[i].title);
            EXPECT_EQ(read[i].position, (*whole)[i].position);
            EXPECT_EQ(read[i].page, (*whole)[i].page);
        }
    }
    const auto after = doc.toc_part(std::uint32_t(whole->size()), [] { return true; });
    ASSERT_TRUE(after) << after.error().text();
    EXPECT_TRUE(after->entries.empty());
    const auto pages = doc.page_list_part(0, [] { return true; });
    ASSERT_TRUE(pages) << pages.error().text();
    EXPECT_EQ(pages->size, 0u);
    EXPECT_TRUE(pages->entries.empty());
}

TEST(BindingAside, SecondLayoutOfTheSameBook) {
    Open o;
    auto& doc = *o.doc;
    EXPECT_FALSE(doc.aside());
    auto aside = doc.start_aside();
    ASSERT_TRUE(aside) << aside.error().text();
    ASSERT_TRUE(aside->set_page_size(800, 600));
    ASSERT_TRUE(aside->set_dpi(300));
    ASSERT_TRUE(aside->set_embedded_styles(true));
    ASSERT_TRUE(aside->set_font_size(22));
    ASSERT_TRUE(aside->set_margins(10, 10, 10, 10));
    ASSERT_TRUE(aside->set_justify(engine::Justify::Justified));
    auto nul = aside->set_font_face(std::string("a\0b", 3), false);
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().kind, error::Kind::Nul);
    auto wide = aside->set_page_size(2147483648u, 10);
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().message, "the width is 2147483648, which does not fit the int the engine takes");
    EXPECT_EQ(wide.error().call, std::string("cre_set_page_size"));
    ASSERT_TRUE(aside->open(books() + "sample-pandoc.epub"));
    auto pages = aside->page_count();
    ASSERT_TRUE(pages);
    const auto main_pages = *doc.page_count();
    EXPECT_NE(*pages, main_pages);
    EXPECT_TRUE(doc.aside());
    // Brought to the front, the second layout is what renders.
    ASSERT_TRUE(doc.swap_aside());
    EXPECT_EQ(*doc.page_count(), *pages);
    std::vector<unsigned char> buf(800 * 600);
    EXPECT_TRUE(doc.render_page(buf, 800));
    EXPECT_EQ(doc.aside()->page_count().value_or(0), main_pages);
    doc.close_aside();
    EXPECT_FALSE(doc.aside());
}

}  // namespace

namespace {

// Where each page of a book starts, page 1 on.
std::vector<std::string> page_starts(document::Document& doc) {
    std::vector<std::string> out;
    const std::uint32_t pages = doc.page_count().value_or(0);
    for (std::uint32_t p = 1; p <= pages; ++p) {
        if (!doc.go_to_page(p)) return out;
        auto at = doc.position();
        out.push_back(at ? at->as_str() : "(none)");
    }
    return out;
}

// A book of that many chapters of every length (empty ones, a paragraph, a
// few pages) numbers its pages alike whether it was laid out whole or
// counted in steps after its first page, with the chapters in page order
// and each page's start leading back to that page: the page of a chapter
// and the chapter of a page come from one table of chapter starts.
void pages_lead_to_their_chapters(int count) {
    std::vector<std::pair<std::string, std::string>> chapters;
    for (int c = 1; c <= count; ++c) {
        std::string body;
        const int paragraphs = c % 5 == 0 ? 0 : c % 7 == 0 ? 40 : 1 + c % 3;
        for (int k = 0; k < paragraphs; ++k)
            body += "<p>Chapter " + std::to_string(c) + " paragraph " + std::to_string(k) +
                    " holds words enough to fill a line or two of the page it is drawn on.</p>";
        chapters.push_back({"c" + std::to_string(c) + ".xhtml",
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                            "<head><title>c</title></head><body>" +
                                body + "</body></html>"});
    }
    crengine_test::TempDir d;
    const std::string book = d.file("many.epub", crengine_test::zip_bytes(crengine_test::epub_members(chapters)));
    crengine_test::EngineDirs dirs;
    auto e = orvell_testing::must(engine::Engine::create(dirs.fonts, dirs.data), "the engine is made");
    ASSERT_TRUE(e.set_page_size(600, 800));
    ASSERT_TRUE(e.set_font_size(22));

    std::optional<document::Document> opened(orvell_testing::must(e.open(book), "the book opens"));
    document::Document& whole = *opened;
    const std::vector<std::string> starts = page_starts(whole);
    ASSERT_GT(starts.size(), std::size_t(count));
    int chapter = 0;
    for (std::uint32_t p = 1; p <= starts.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p) + " at " + starts[p - 1]);
        // "/body/DocFragment[n]...": the chapters come in page order, none
        // left out (an empty one still has its page).
        const std::string& at = starts[p - 1];
        ASSERT_TRUE(at.starts_with("/body/DocFragment["));
        const int n = std::atoi(at.c_str() + 18);
        EXPECT_TRUE(n == chapter || n == chapter + 1) << "after chapter " << chapter;
        chapter = n;
        EXPECT_EQ(*whole.position_page(Position(at)), p);
        if (p > 1) {
            EXPECT_EQ(*whole.compare_positions(Position(starts[p - 2]), Position(at)), std::strong_ordering::less);
        }
    }
    EXPECT_EQ(chapter, count);

    opened.reset();
    auto first = orvell_testing::must(e.open_first(book), "the book opens at its first page");
    for (int steps = 0; steps < 10000; ++steps)
        if (*first.count_step(5)) break;
    EXPECT_EQ(page_starts(first), starts);
}

}  // namespace

TEST(BindingPositions, AManyChapterBooksPagesLeadToTheirChapters) { pages_lead_to_their_chapters(60); }

// MuPDF is given a book of hundreds of chapters in parts of its own: the
// chapters on both sides of a part's end, and in its last part, are the
// book's in order.
TEST(BindingPositions, ABookOfHundredsOfChaptersInPartsLeadsToItsChapters) { pages_lead_to_their_chapters(700); }

// A spine that names one chapter hundreds of times is a book of that many
// chapters, each of the same pages: counted once (the file laid out alike
// each time), each page of the nth item leads to the nth chapter.
TEST(BindingPositions, OneChapterNamedHundredsOfTimesIsThatManyChapters) {
    std::string body;
    for (int k = 0; k < 12; ++k)
        body += "<p>Paragraph " + std::to_string(k) + " holds words enough to fill a line or two of its page.</p>";
    const std::string chapter = "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">"
                                "<head><title>c</title></head><body>" +
                                body + "</body></html>";
    const int items = 600;
    std::vector<crengine_test::ZipMember> m = crengine_test::epub_members({{"c.xhtml", chapter}});
    std::string& package = m[2].bytes;
    const std::string one = "<itemref idref=\"i1\"/>";
    std::string spine;
    for (int k = 0; k < items; ++k) spine += one;
    package.replace(package.find(one), one.size(), spine);
    crengine_test::TempDir d;
    const std::string book = d.file("same.epub", crengine_test::zip_bytes(m));
    crengine_test::EngineDirs dirs;
    auto e = orvell_testing::must(engine::Engine::create(dirs.fonts, dirs.data), "the engine is made");
    ASSERT_TRUE(e.set_page_size(600, 800));
    ASSERT_TRUE(e.set_font_size(22));
    std::optional<document::Document> opened(orvell_testing::must(e.open(book), "the book opens"));
    const std::uint32_t pages = *opened->page_count();
    ASSERT_EQ(pages % items, 0u);
    const std::uint32_t each = pages / items;
    ASSERT_GT(each, 1u);
    const std::vector<std::string> starts = page_starts(*opened);
    ASSERT_EQ(starts.size(), std::size_t(pages));
    for (std::uint32_t p = 1; p <= pages; ++p) {
        SCOPED_TRACE("page " + std::to_string(p) + " at " + starts[p - 1]);
        const std::string chapter_start = "/body/DocFragment[" + std::to_string((p - 1) / each + 1) + "]";
        EXPECT_TRUE(starts[p - 1].starts_with(chapter_start));
        EXPECT_EQ(*opened->position_page(Position(starts[p - 1])), p);
    }
    // Its contents (none of its own: the spine's items) lead to each item.
    const auto toc = orvell_testing::must(opened->toc(), "the contents are read");
    ASSERT_EQ(toc.size(), std::size_t(items));
    for (int k = 0; k < items; ++k) {
        EXPECT_EQ(toc[std::size_t(k)].position, "/body/DocFragment[" + std::to_string(k + 1) + "].0");
        EXPECT_EQ(toc[std::size_t(k)].page, std::uint32_t(k) * each + 1);
    }
    opened.reset();
    auto first = orvell_testing::must(e.open_first(book), "the book opens at its first page");
    for (int steps = 0; steps < 10000; ++steps)
        if (*first.count_step(5)) break;
    EXPECT_EQ(*first.page_count(), pages);
}
