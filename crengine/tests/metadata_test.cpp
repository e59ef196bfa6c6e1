// What books say of themselves: a PDF's title, author and outline, a
// Markdown book's metadata block, and the notes and list numbers of DOCX
// and RTF documents, on books made by pandoc and LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "helpers.h"
#include "yaml_head.h"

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

std::string tool_book(const char* name) { return books() + "tools/" + name; }

struct Opened {
    View v;
    int rc = -99;
    explicit Opened(const std::string& path) {
        cre_set_page_size(v, 600, 800);
        rc = cre_open_file(v, path.c_str());
    }
    std::string title() const {
        return text_of([&](char* b, size_t s, size_t* n) { return cre_get_title(v, b, s, n); });
    }
    std::string author() const {
        return text_of([&](char* b, size_t s, size_t* n) { return cre_get_author(v, b, s, n); });
    }
    struct Item {
        int level, page;
        std::string title;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> toc() const {
        std::vector<Item> out;
        int count = 0;
        cre_toc_count(v, &count);
        for (int i = 0; i < count; ++i) {
            int level = 0, page = 0;
            char title[256];
            size_t tn = 0;
            cre_toc_entry(v, i, &level, title, sizeof title, &tn, &page, nullptr, 0, nullptr);
            out.push_back({level, page, title});
        }
        return out;
    }
    bool finds(const char* text) const {
        char at[512];
        size_t n = 0;
        return cre_find(v, text, nullptr, 1, at, sizeof at, &n) == 0;
    }
    std::string paragraph_of(const char* text) const {
        char at[512];
        size_t n = 0;
        if (cre_find(v, text, nullptr, 1, at, sizeof at, &n) != 0) return "<none>";
        return text_of([&](char* b, size_t s, size_t* n2) { return cre_position_text(v, at, b, s, n2); });
    }
    std::string position_of(const char* text) const {
        char at[512];
        size_t n = 0;
        return cre_find(v, text, nullptr, 1, at, sizeof at, &n) == 0 ? std::string(at) : std::string("<none>");
    }
    std::string text_at(const std::string& position) const {
        return text_of([&](char* b, size_t s, size_t* n) { return cre_position_text(v, position.c_str(), b, s, n); });
    }
    // Every link drawn on the current page, found by a finger under every
    // third pixel: its href, the word it is drawn as, whether it is set as a
    // superscript, and where it leads.
    struct Link {
        std::string word;
        bool superscript;
        std::string target;
    };
    std::map<std::string, Link> links_on_page() const {
        std::map<std::string, Link> out;
        for (int y = 0; y < 800; y += 3) {
            for (int x = 0; x < 600; x += 3) {
                char rec[2048];
                size_t n = 0;
                if (cre_link_at(v, x, y, rec, sizeof rec, &n) != 0) continue;
                std::vector<std::string> fields;
                for (size_t i = 0; i < n;) {
                    fields.emplace_back(rec + i);
                    i += fields.back().size() + 1;
                }
                if (fields.size() < 4 || out.contains(fields[0])) continue;
                char start[512], end[512], word[256];
                size_t a = 0, b = 0, c = 0;
                const int found = cre_word_at(v, x, y, start, sizeof start, &a, end, sizeof end, &b, word, sizeof word, &c);
                out.emplace(fields[0], Link{found == 0 ? std::string(word) : "<none>", fields[2] == "1", fields[3]});
            }
        }
        return out;
    }
};

// The paragraph element a position lies in: the position up to its last
// paragraph step ("/body/DocFragment/body/div/p[2]/a.0" is in
// "/body/DocFragment/body/div/p[2]").
std::string paragraph_path(const std::string& position) {
    const std::size_t p = position.rfind("/p");
    if (p == std::string::npos) return position;
    const std::size_t end = position.find('/', p + 1);
    return position.substr(0, end);
}

TEST(BookSaysOfItself, PdfTitleAuthorAndOutline) {
    Opened o(tool_book("features-libreoffice.pdf"));
    ASSERT_EQ(o.rc, 0) << o.v.error();
    EXPECT_EQ(o.title(), "Features of a Test Book");
    EXPECT_EQ(o.author(), "Ada Tester");
    // The outline as mutool shows it: two chapters, a section in the first,
    // the second chapter on page 2.
    const std::vector<Opened::Item> expected = {
        {1, 1, "First chapter"}, {2, 1, "A section"}, {1, 2, "Second chapter"}};
    EXPECT_EQ(o.toc(), expected);
    // An item leads to its page.
    char at[512];
    size_t n = 0;
    int level = 0, page = 0;
    char title[64];
    size_t tn = 0;
    ASSERT_EQ(cre_toc_entry(o.v, 2, &level, title, sizeof title, &tn, &page, at, sizeof at, &n), 0) << o.v.error();
    ASSERT_EQ(cre_go_to_position(o.v, at), 0) << o.v.error() << at;
    int current = 0;
    cre_current_page(o.v, &current);
    EXPECT_EQ(current, 2);
}

TEST(BookSaysOfItself, MarkdownHeadIsItsMetadataNotItsText) {
    // pandoc's own book, whose head names a title and an author.
    Opened o(tool_book("greek-pandoc.md"));
    ASSERT_EQ(o.rc, 0) << o.v.error();
    EXPECT_EQ(o.title(), "\u03a4\u03bf \u03c7\u03c9\u03c1\u03b9\u03cc \u03b4\u03af\u03c0\u03bb\u03b1 \u03c3\u03c4\u03b7 "
                         "\u03b8\u03ac\u03bb\u03b1\u03c3\u03c3\u03b1");
    EXPECT_EQ(o.author(), "\u0394\u03bf\u03ba\u03b9\u03bc\u03b1\u03c3\u03c4\u03b9\u03ba\u03cc\u03c2 "
                          "\u03a3\u03c5\u03b3\u03b3\u03c1\u03b1\u03c6\u03ad\u03b1\u03c2");
    // The head is not drawn: the book starts with its first chapter.
    EXPECT_FALSE(o.finds("title:"));
    EXPECT_FALSE(o.finds("lang: el"));
    EXPECT_EQ(text_of([&](char* b, size_t s, size_t* n) { return cre_get_position(o.v, b, s, n); }),
              "/body/DocFragment/body/h1[1]/text().0");
    EXPECT_EQ(o.toc().front().title, "\u039a\u03b5\u03c6\u03ac\u03bb\u03b1\u03b9\u03bf 1");
}

TEST(BookSaysOfItself, MarkdownHeads) {
    struct Case {
        std::string md;
        std::string title, authors, language, description;
        bool head;
    } cases[] = {
        {"---\ntitle: Features of a Test Book\nauthor: Ada Tester\n---\n# One\n", "Features of a Test Book",
         "Ada Tester", "", "", true},
        {"---\ntitle: 'It''s: quoted'\nauthor:\n- First One\n- \"Second, Two\"\nlang: de-DE\n...\nText\n",
         "It's: quoted", "First One|Second, Two", "de-DE", "", true},
        {"---\ntitle: \"A \\\"B\\\"\"\nauthor: [A, 'B, C']\nabstract: |\n  Line one.\n  Line two.\n---\n",
         "A \"B\"", "A|B, C", "", "Line one.\nLine two.", true},
        {"\xEF\xBB\xBF---\r\ntitle: With a BOM # and a comment\r\nauthor:\r\n  - name: Ann\r\n    affiliation: X\r\n"
         "---\r\n",
         "With a BOM", "Ann", "", "", true},
        // A thematic break over a paragraph is text, not a head.
        {"---\nSome words here\n---\n", "", "", "", "", false},
        {"Title\n---\n", "", "", "", "", false},
        {"---\ntitle: never closed\n", "", "", "", "", false},
    };
    for (const Case& c : cases) {
        const auto h = crengine_shim::read_markdown_head(c.md);
        EXPECT_EQ(h.body_from > 0, c.head) << c.md;
        EXPECT_EQ(h.title, c.title) << c.md;
        EXPECT_EQ(h.authors, c.authors) << c.md;
        EXPECT_EQ(h.language, c.language) << c.md;
        EXPECT_EQ(h.description, c.description) << c.md;
    }
}

TEST(BookSaysOfItself, NotesAndListNumbersOfWordAndRtf) {
    for (const char* name :
         {"notes-pandoc.docx", "notes-libreoffice.docx", "notes-pandoc.rtf", "notes-libreoffice.rtf"}) {
        SCOPED_TRACE(name);
        Opened o(tool_book(name));
        ASSERT_EQ(o.rc, 0) << o.v.error();
        // The notes' text is in the book, at its end, each with its number
        // in front and linked back to where the text refers to it.
        EXPECT_EQ(o.paragraph_of("first footnote"), "1 The first footnote\u2019s text.");
        EXPECT_EQ(o.paragraph_of("second footnote"), "2 The second footnote, longer.");
        // The references carry the same numbers.
        EXPECT_EQ(o.paragraph_of("Text with a note"), "Text with a note.1 And another one.2");
        // An RTF list keeps its numbers, which the document writes itself.
        if (std::string(name).ends_with(".rtf")) {
            std::string item = o.paragraph_of("Second item");
            item.erase(0, item.find_first_not_of(' '));
            EXPECT_EQ(item, "2. Second item");
        }
        // Each reference leads to its own note's number, and each note's
        // number back to its own reference: the pairs cross nowhere.
        const auto links = o.links_on_page();
        const std::string text_paragraph = paragraph_path(o.position_of("Text with a note"));
        const std::string notes[] = {paragraph_path(o.position_of("first footnote")),
                                     paragraph_path(o.position_of("second footnote"))};
        ASSERT_NE(notes[0], notes[1]);
        std::vector<std::string> references, backs;
        for (const auto& [href, link] : links) {
            SCOPED_TRACE(href + " drawn as " + link.word);
            ASSERT_TRUE(link.word == "1" || link.word == "2");
            const std::size_t k = link.word == "1" ? 0 : 1;
            // Where it leads carries the same number.
            EXPECT_EQ(o.text_at(link.target), link.word);
            if (link.superscript) {
                // A reference in the text: to the number in front of its note.
                EXPECT_EQ(paragraph_path(link.target), notes[k]) << link.target;
                references.push_back(link.word);
            } else {
                // A note's number: back to its reference in the text.
                EXPECT_EQ(paragraph_path(link.target), text_paragraph) << link.target;
                backs.push_back(link.word);
            }
        }
        // One link each way a note.
        std::sort(references.begin(), references.end());
        std::sort(backs.begin(), backs.end());
        EXPECT_EQ(references, (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(backs, (std::vector<std::string>{"1", "2"}));
        // The notes come after the last paragraph of the text.
        char closing[512], note[512];
        size_t n = 0;
        ASSERT_EQ(cre_find(o.v, "Closing paragraph", nullptr, 1, closing, sizeof closing, &n), 0);
        ASSERT_EQ(cre_find(o.v, "first footnote", nullptr, 1, note, sizeof note, &n), 0);
        int order = 0;
        ASSERT_EQ(cre_compare_positions(o.v, closing, note, &order), 0);
        EXPECT_LT(order, 0);
    }
}

TEST(BookSaysOfItself, RtfListsNumberedByTheirListTable) {
    // A document that leaves its numbers to the list table (no \listtext):
    // decimal at the top level, lower-case letters below, a bullet list,
    // and a list that starts at 5.
    TempDir d;
    const std::string rtf = d.file(
        "lists.rtf",
        "{\\rtf1\\ansi{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext"
        "\\'02\\'00.;}{\\levelnumbers\\'01;}}{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01);}"
        "{\\levelnumbers\\'01;}}\\listid7}{\\list{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}}\\listid8}"
        "{\\list{\\listlevel\\levelnfc1\\levelstartat5{\\leveltext\\'02\\'00.;}}\\listid9}}"
        "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}{\\listoverride\\listid8"
        "\\listoverridecount0\\ls2}{\\listoverride\\listid9\\listoverridecount0\\ls3}}\n"
        "\\pard\\ls1\\ilvl0 Alpha top\\par\n\\pard\\ls1\\ilvl1 Sub one\\par\n\\pard\\ls1\\ilvl1 Sub two\\par\n"
        "\\pard\\ls1\\ilvl0 Beta top\\par\n\\pard\\ls1\\ilvl1 Sub again\\par\n\\pard\\ls2 Dot item\\par\n"
        "\\pard\\ls3 Roman item\\par\n\\pard\\ls3 Roman next\\par\n"
        "{\\listtext 9.\\tab}\\pard\\ls1 Written itself\\par\n\\pard Plain words\\par}\n");
    Opened o(rtf);
    ASSERT_EQ(o.rc, 0) << o.v.error();
    struct Case {
        const char* find;
        const char* paragraph;
    } cases[] = {
        {"Alpha top", "1. Alpha top"},   {"Sub one", "a. Sub one"},         {"Sub two", "b. Sub two"},
        {"Beta top", "2. Beta top"},     {"Sub again", "a. Sub again"},     {"Dot item", "\u2022 Dot item"},
        {"Roman item", "V. Roman item"}, {"Roman next", "VI. Roman next"}, {"Written itself", "9. Written itself"},
        {"Plain words", "Plain words"},
    };
    for (const Case& c : cases) EXPECT_EQ(o.paragraph_of(c.find), c.paragraph) << c.find;
}

}  // namespace
