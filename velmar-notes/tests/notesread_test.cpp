// The read view: block and inline grammars, the advance table against the
// read page's fonts, layout, pages and ticking a task.
#include "game/notesread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "orvell_platform/text.h"
#include "orvell_testing/files.h"

namespace velmar_notes::notesread {
namespace {

using K = BlockKind;
using S = SpanStyle;

// Each table row is a whole note of one line that must parse to exactly one block. The multi-line
// notes below cover what a single row can't show: list markers and tick states.
TEST(NotesRead, BlockGrammar) {
    struct Case {
        std::string line;
        BlockKind kind;
        std::vector<Span> spans;
    };
    // The rows sit on the edges of the rules. A heading takes one to three marks and then a space,
    // so "#Title" and "####" stay paragraphs with their marks kept. Ten digits before the dot are
    // too many for an ordered item. Four spaces or a tab make code, whose stars stay literal.
    const Case cases[] = {
        {"#Title", K::Paragraph, {{"#Title", S::Plain}}},
        {"#### Title", K::Paragraph, {{"#### Title", S::Plain}}},
        {"### T", K::Heading3, {{"T", S::Plain}}},
        {"#   Spaced  ", K::Heading1, {{"Spaced", S::Plain}}},
        {"- - -", K::Rule, {}},
        {"***", K::Rule, {}},
        {"___", K::Rule, {}},
        {"--", K::Paragraph, {{"--", S::Plain}}},
        {"* item", K::Bullet, {{"item", S::Plain}}},
        {"+ [] milk", K::Bullet, {{"[] milk", S::Plain}}},
        {"- [*] milk", K::Bullet, {{"[*] milk", S::Plain}}},
        {">quote", K::Quote, {{"quote", S::Plain}}},
        {"> quote", K::Quote, {{"quote", S::Plain}}},
        {"12. x", K::Ordered, {{"x", S::Plain}}},
        {"12) x", K::Ordered, {{"x", S::Plain}}},
        {"1234567890. x", K::Paragraph, {{"1234567890. x", S::Plain}}},
        {"    indented code", K::Code, {{"indented code", S::Code}}},
        {"\ttabbed *code*", K::Code, {{"tabbed *code*", S::Code}}},
        {"  Lead and trail  ", K::Paragraph, {{"Lead and trail", S::Plain}}},
    };
    for (const auto& c : cases) {
        auto blocks = parse_blocks(c.line);
        // Asserted rather than expected, because blocks[0] below needs the block to exist.
        ASSERT_EQ(blocks.size(), 1u) << c.line;
        EXPECT_EQ(blocks[0].kind, c.kind) << c.line;
        EXPECT_EQ(blocks[0].spans, c.spans) << c.line;
    }
    // The marker keeps the digits as typed, leading zero included, but a closing parenthesis is
    // turned into a dot.
    auto ordered = parse_blocks("02. a\n2) b\n");
    EXPECT_EQ(ordered[0].marker, "02.");
    EXPECT_EQ(ordered[1].marker, "2.");

    // All three bullet signs can carry a task, the tick may be either case, and the space after
    // the bracket is optional. The bracket never reaches the span text.
    auto tasks = parse_blocks("- [ ] milk\n* [x]milk\n+ [X] milk");
    ASSERT_EQ(tasks.size(), 3u);
    for (const auto& b : tasks) {
        EXPECT_EQ(b.kind, K::Task);
        EXPECT_EQ(b.spans, (std::vector<Span>{{"milk", S::Plain}}));
    }
    EXPECT_FALSE(tasks[0].ticked);
    EXPECT_TRUE(tasks[1].ticked);
    EXPECT_TRUE(tasks[2].ticked);
}

TEST(NotesRead, FencesCommentsAndLineNumbers) {
    // An indented fence opens, blank lines inside stay as empty code, either
    // mark closes, and CRLF lines count like LF lines.
    const std::string text = "<!-- c -->\r\n  ```js\r\n  x = *1*\r\n\r\n~~~\r\n\r\nafter\n~~~\nopen *to* the end\n";
    // By zero-based line: 0 is the comment, 1 opens the fence, 2 and 3 are code, 4 closes it, 5 is
    // blank, 6 is the paragraph, 7 opens a second fence and 8 is its code.
    auto blocks = parse_blocks(text);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].kind, K::Code);
    EXPECT_EQ(blocks[0].spans, (std::vector<Span>{{"  x = *1*", S::Code}}));
    // Block lines index the source text, so the comment and the opening fence count although
    // neither yields a block. Ticking a task relies on the same numbering.
    EXPECT_EQ(blocks[0].line, 2u);
    EXPECT_EQ(blocks[1].spans, (std::vector<Span>{{"", S::Code}}));
    EXPECT_EQ(blocks[1].line, 3u);
    EXPECT_EQ(blocks[2].kind, K::Paragraph);
    EXPECT_EQ(blocks[2].line, 6u);
    EXPECT_EQ(blocks[3].kind, K::Code);
    // An unclosed fence runs to the end of the text, and the final newline adds no empty fifth
    // block.
    EXPECT_EQ(blocks[3].line, 8u);
}

TEST(NotesRead, InlineGrammar) {
    struct Case {
        std::string text;
        std::vector<Span> spans;
    };
    // A span holds one style, so the innermost wins: emphasis inside strong is only Emphasis, and
    // a link inside strong is only Link. Empty or unclosed marks stay as typed. Spaces beside a
    // star don't stop it from opening or closing, hence the emphasised " 3 ".
    const Case cases[] = {
        {"**bold *and italic* end**", {{"bold ", S::Strong}, {"and italic", S::Emphasis}, {" end", S::Strong}}},
        {"[site](page.md)", {{"site", S::Link}}},
        {"go [site](a) now", {{"go ", S::Plain}, {"site", S::Link}, {" now", S::Plain}}},
        {"[site] (x)", {{"[site] (x)", S::Plain}}},
        {"[](x)", {{"[](x)", S::Plain}}},
        {"[a](b", {{"[a](b", S::Plain}}},
        {"\\*not\\*", {{"*not*", S::Plain}}},
        {"end\\", {{"end\\", S::Plain}}},
        {"2 * 3 * 4", {{"2 ", S::Plain}, {" 3 ", S::Emphasis}, {" 4", S::Plain}}},
        {"a `*x*` b", {{"a ", S::Plain}, {"*x*", S::Code}, {" b", S::Plain}}},
        {"``", {{"``", S::Plain}}},
        {"****", {{"****", S::Plain}}},
        {"__u__ _v_", {{"u", S::Strong}, {" ", S::Plain}, {"v", S::Emphasis}}},
        {"*unclosed", {{"*unclosed", S::Plain}}},
        {"é*ü*", {{"é", S::Plain}, {"ü", S::Emphasis}}},
        {"**[l](x)**", {{"l", S::Link}}},
    };
    // Whole vectors are compared, so a failed mark must also leave its text joined: "[a](b" is one
    // plain span, not pieces split at the bracket.
    for (const auto& c : cases) EXPECT_EQ(parse_inline(c.text), c.spans) << c.text;
}

TEST(NotesRead, AdvanceTableSampleRows) {
    // The five columns are the read styles 0 to 4, set at sizes 40, 40, 40, 48 and 60. Style 1 is
    // used for quotes and style 4 for a first-level heading.
    const std::map<std::string, std::array<int, 5>> rows = {
        {" ", {10, 10, 10, 12, 16}}, {".", {10, 10, 12, 14, 17}}, {"-", {12, 12, 12, 15, 19}},
        {"0", {22, 22, 22, 27, 34}}, {"a", {23, 23, 24, 29, 36}}, {"i", {13, 12, 14, 15, 18}},
        {"m", {38, 36, 39, 47, 59}}, {"M", {38, 38, 38, 45, 57}}, {"W", {42, 42, 43, 46, 58}},
        {"é", {21, 20, 23, 28, 35}}, {"—", {40, 40, 40, 48, 60}}, {"…", {34, 34, 36, 41, 51}},
    };
    for (const auto& [ch, w] : rows)
        for (int s = 0; s < 5; ++s) EXPECT_EQ(text_width(ch, s), w[s]) << ch << " style " << s;
    // Every row is found by the measuring.
    for (const auto& a : kAdvances) {
        // The row's code goes through UTF-8 and back, so this checks decoding and lookup together.
        // The cast to unsigned prints the code as a number.
        std::string ch;
        orvell_platform::text::append_utf8(ch, a.code);
        for (int s = 0; s < 5; ++s) ASSERT_EQ(text_width(ch, s), a.widths[s]) << std::hex << unsigned(a.code);
    }
    // Characters without a row advance by the style's size.
    EXPECT_EQ(text_width("\xE2\x86\x92", 4), 60);  // an arrow
    // The stray byte counts as one character and advances by 48, the size of style 3.
    EXPECT_EQ(text_width("\xFF", 3), 48);          // not UTF-8
    // Widths simply add up, 23 + 23, with no kerning between the letters.
    EXPECT_EQ(text_width("aa", 0), 46);
    EXPECT_NE(std::string(kAdvancesSource).find("HarfBuzz"), std::string::npos);
}

// Every row against HarfBuzz's own command on the same files.
TEST(NotesRead, AdvanceTableMatchesHbShape) {
    if (std::system("command -v hb-shape >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hb-shape";
    std::vector<std::string> fonts;
    std::stringstream list(VELMAR_NOTES_READ_FONTS);
    for (std::string f; std::getline(list, f, '|');) fonts.push_back(f);
    ASSERT_EQ(fonts.size(), 4u);
    // Styles 3 and 4 use the same font file at different sizes, so the fourth path is repeated to
    // give one font for each width column.
    fonts.push_back(fonts[3]);
    const int sizes[5] = {40, 40, 40, 48, 60};
    orvell_testing::TempDir dir;
    const auto lines = dir.path / "chars.txt";
    {
        // The enclosing braces close the stream, which flushes the file before hb-shape reads it.
        std::ofstream out(lines);
        for (const auto& a : kAdvances) {
            // Encodes one to three bytes, enough for codes up to U+FFFF. U+2014, for example,
            // becomes E2 80 94.
            std::string s;
            char32_t c = a.code;
            if (c < 0x80)
                s += static_cast<char>(c);
            else if (c < 0x800)
                s += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            else
                s += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (c & 0x3F))};
            // One character a line, so that output row i belongs to kAdvances[i].
            out << s << '\n';
        }
    }
    for (int s = 0; s < 5; ++s) {
        const std::string cmd = "hb-shape --font-size=" + std::to_string(sizes[s]) + " --output-format=json '" +
                                fonts[s] + "' --text-file='" + lines.string() + "'";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        // Reads until the command closes its output; closing the pipe earlier could cut the
        // command off and make its exit status fail.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ASSERT_EQ(pclose(p), 0) << cmd;
        std::stringstream rows(out);
        std::size_t i = 0;
        static const std::regex ax("\"ax\":(-?[0-9]+)");
        // 202 is the number of rows the table is expected to have. It bounds the index here, and
        // the check after the loop catches output that is too short, so both must change with the
        // table.
        for (std::string row; std::getline(rows, row) && i < 202; ++i) {
            int sum = 0;
            // A character may be shaped into several glyphs, so all advances on its row are added.
            for (std::sregex_iterator it(row.begin(), row.end(), ax), end; it != end; ++it) sum += std::stoi((*it)[1]);
            EXPECT_EQ(sum, kAdvances[i].widths[s])
                << "U+" << std::hex << static_cast<unsigned>(kAdvances[i].code) << " style " << s;
        }
        EXPECT_EQ(i, 202u);
    }
}

TEST(NotesRead, LayoutCutsLongWordsAndSpacesBlocks) {
    // 200 letters a (23 each) on a 1136-wide column: 49 a line.
    auto l = layout(std::string(200, 'a'), 1136);
    ASSERT_EQ(l.lines.size(), 5u);
    const std::size_t counts[] = {49, 49, 49, 49, 4};
    for (std::size_t i = 0; i < 5; ++i) {
        ASSERT_EQ(l.lines[i].runs.size(), 1u);
        EXPECT_EQ(l.lines[i].runs[0].text.size(), counts[i]);
        EXPECT_EQ(l.lines[i].runs[0].x, 64);
        EXPECT_EQ(l.lines[i].y, 64.0f * i);
    }
    EXPECT_EQ(l.height, 320);

    // A text line is 64 high with 20 between paragraphs, so the second starts at 84. The heading
    // adds 48 above itself and is 96 high; nothing is added after the last block, giving 292.
    auto two = layout("one\ntwo\n# Head\n", 1136);
    ASSERT_EQ(two.lines.size(), 3u);
    EXPECT_EQ(two.lines[1].y, 84);
    EXPECT_EQ(two.lines[2].y, 84 + 64 + 48);
    EXPECT_EQ(two.lines[2].runs[0].style, 4);
    EXPECT_EQ(two.lines[2].runs[0].height, 96);
    EXPECT_EQ(two.height, 84 + 64 + 48 + 96);
}

TEST(NotesRead, LayoutWrapsWordsMergesRunsAndPlacesMarks) {
    // Words wrap whole; the space that ends up at a line start is dropped;
    // same-style neighbours merge into one run.
    auto l = layout("aaaa aaaa", 23 * 6);  // room for 6 letters
    ASSERT_EQ(l.lines.size(), 2u);
    // The word and its space merge into one run, 4 x 23 + 10 = 102 wide. The second word would
    // reach 194, past the 138 available.
    EXPECT_EQ(l.lines[0].runs, (std::vector<ReadLine>{{"aaaa ", 64, 0, 102, 64, false, 0}}));
    EXPECT_EQ(l.lines[1].runs, (std::vector<ReadLine>{{"aaaa", 64, 64, 92, 64, false, 0}}));

    auto marks = layout("- a\n- [x] b\n3) c\n> q [l](x)\n---", 1136);
    ASSERT_EQ(marks.lines.size(), 5u);
    // The 12-unit disc is centred in the 64-high line, (64 - 12) / 2 = 26. Its line is -1 because
    // it can't be ticked.
    EXPECT_EQ(marks.lines[0].marks, (std::vector<ReadMark>{{96, 26, 12, 12, -1, 0}}));
    EXPECT_EQ(marks.lines[0].runs[0].x, 140);
    EXPECT_EQ(marks.lines[1].marks, (std::vector<ReadMark>{{84, 70 + 14, 36, 36, 1, 2}}));
    ASSERT_EQ(marks.lines[2].runs.size(), 2u);
    const float w3 = text_width("3.", 0);
    // The marker is aligned right to end at 120, so longer numbers grow to the left while the text
    // stays at 140.
    EXPECT_EQ(marks.lines[2].runs[0], (ReadLine{"3.", 120 - w3, 140, w3, 64, false, 0}));
    const auto& quote = marks.lines[3].runs;
    ASSERT_EQ(quote.size(), 2u);
    EXPECT_EQ(quote[0].text, "q ");
    EXPECT_EQ(quote[0].style, 1);
    EXPECT_EQ(quote[1].text, "l");
    EXPECT_TRUE(quote[1].rule);
    // A link keeps its block's style and differs only in the rule flag, which is also what keeps
    // it from merging with the run before it.
    EXPECT_EQ(quote[1].style, 1);
    EXPECT_EQ(marks.lines[4].marks, (std::vector<ReadMark>{{64, marks.lines[4].y + 32, 1136, 1, -1, 3}}));

    // A character wider than the whole column still gets its own run.
    auto narrow = layout("WW", 10);
    // Each line takes at least one character even when none fits, otherwise the cutting could make
    // no progress.
    ASSERT_EQ(narrow.lines.size(), 2u);
    EXPECT_EQ(narrow.lines[0].runs[0].text, "W");
    EXPECT_EQ(narrow.lines[1].runs[0].text, "W");
}

TEST(NotesRead, PagesAndLabels) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "p\n";
    auto l = layout(text, 1136);
    auto pages = paginate(l, 700);
    ASSERT_GE(pages.size(), 2u);
    EXPECT_EQ(pages[0], 0u);
    // Pages are stored as the index of their first line. The eighth line ends at 7 x 84 + 64 = 652
    // and still fits in 700.
    EXPECT_EQ(pages[1], 8u);  // the ninth ends at 8 x 84 + 64 = 736
    auto items = page_items(l, pages, 1);
    ASSERT_FALSE(items.runs.empty());
    EXPECT_EQ(items.runs[0].y, kPageTop);
    EXPECT_EQ(items.runs[1].y, kPageTop + 84);
    EXPECT_TRUE(page_items(l, pages, pages.size()).runs.empty());

    EXPECT_EQ(paginate(Layout{}, 700), (std::vector<std::size_t>{0}));
    auto tall = layout("# a\nb", 1136);
    EXPECT_EQ(paginate(tall, 50), (std::vector<std::size_t>{0, 1}));  // each taller than a page

    EXPECT_EQ(page_label(0, 1), "");
    EXPECT_EQ(page_label(1, 3), "Page 2 of 3");
}

TEST(NotesRead, TogglingTasks) {
    // The result is the whole text with one line changed; the indent and bullet sign are kept.
    // Lines count from zero, and a line that is no task gives nullopt.
    EXPECT_EQ(toggle_task("a\nb\nc\n  * [X] done\n", 3), "a\nb\nc\n  * [ ] done\n");
    EXPECT_EQ(toggle_task("a\nb\nc\n  * [X] done\n", 0), std::nullopt);
    // The missing space after the bracket is put in, but no final newline is added.
    EXPECT_EQ(toggle_task("- [ ]milk", 0), "- [x] milk");
    // CRLF endings come back as LF on every line, not just the toggled one.
    EXPECT_EQ(toggle_task("x\r\n+ [ ] y\r\n", 1), "x\n+ [x] y\n");
    EXPECT_EQ(toggle_task("- [ ] y", 1), std::nullopt);
    EXPECT_EQ(toggle_task("- [*] y", 0), std::nullopt);
    // Any line the block grammar reads as a task can be ticked.
    EXPECT_EQ(parse_blocks("\v- [ ] y")[0].kind, K::Task);
    EXPECT_EQ(toggle_task("\v- [ ] y", 0), "\v- [x] y");
}

// Notes in the subset both grammars share read the same: headings, code,
// emphasis and links as cmark sees them, also after pandoc rewrote the note.
TEST(NotesRead, AgreesWithCmarkAndPandoc) {
    if (std::system("command -v cmark >/dev/null 2>&1 && command -v pandoc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no cmark or pandoc";
    const std::string note =
        "# Trip to the coast\n\nWe walked *far* and saw **three** seals.\n\n## Packing\n\n"
        "- [ ] rain coat\n- [x] map of the `north` path\n- see [the tide table](tides.md)\n\n"
        "1. leave early\n2. come back late\n\n> Bring *tea*.\n\n### Notes\n\nA long line with _care_ and __more__.\n";
    orvell_testing::TempDir dir;
    const auto in = dir.path / "note.md";
    // The unnamed stream is destroyed at the end of this statement, so the note is on disk before
    // pandoc opens it.
    std::ofstream(in) << note;
    const auto run = [](const std::string& cmd) {
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        // EXPECT is used because the fatal ASSERT form can't return from a function that gives
        // back a value.
        EXPECT_EQ(pclose(p), 0) << cmd;
        return out;
    };
    const std::string pandoc = run("pandoc -f commonmark_x -t commonmark '" + in.string() + "'");
    for (const std::string& text : {note, pandoc}) {
        const auto tmp = dir.path / "t.md";
        std::ofstream(tmp) << text;
        const std::string xml = run("cmark -t xml '" + tmp.string() + "'");
        // What cmark found, as kind:text lines.
        std::vector<std::string> theirs;
        // Elements without attributes, headings and links match the first alternative along with
        // the text that directly follows. Inline code carries an attribute in cmark's XML, so it
        // falls to the second and lands in group 4.
        static const std::regex rx(
            "<(heading level=\"(\\d)\"|emph|strong|code|link[^>]*)>\\s*(?:<text[^>]*>([^<]*)</text>)?|<code[^>]*>([^<]*)</code>");
        for (std::sregex_iterator it(xml.begin(), xml.end(), rx), end; it != end; ++it) {
            const auto& m = *it;
            std::string tag = m[1].str();
            // An empty first group means the second alternative matched, which is inline code.
            if (tag.empty())
                theirs.push_back("code:" + m[4].str());
            else if (tag.starts_with("heading"))
                theirs.push_back("h" + m[2].str() + ":" + m[3].str());
            else if (tag.starts_with("link"))
                theirs.push_back("link:" + m[3].str());
            else
                theirs.push_back(tag + ":" + m[3].str());
        }
        std::vector<std::string> ours;
        for (const auto& b : parse_blocks(text)) {
            // Relies on the three heading kinds being the first enum values in order, so kind 0
            // becomes "h1".
            const int k = static_cast<int>(b.kind);
            if (k <= 2) ours.push_back("h" + std::to_string(k + 1) + ":" + b.spans.at(0).text);
            // Plain spans are left out, as cmark's ordinary text is above. Headings were already
            // added by their first span alone, so their spans are skipped.
            for (const auto& s : b.spans) {
                if (k <= 2) continue;
                if (s.style == S::Emphasis) ours.push_back("emph:" + s.text);
                if (s.style == S::Strong) ours.push_back("strong:" + s.text);
                if (s.style == S::Code) ours.push_back("code:" + s.text);
                if (s.style == S::Link) ours.push_back("link:" + s.text);
            }
        }
        // Both lists are in document order, so an element found in the wrong place fails as well
        // as one missing.
        EXPECT_EQ(ours, theirs) << text;
    }
}

}  // namespace
}  // namespace velmar_notes::notesread
