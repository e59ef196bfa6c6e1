// The page preview as a user runs it: the program on the sample book, its
// PNG read back by pngcheck and Pillow, its refusals, and a write that
// fails part-way leaving the old picture whole.
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "../engine_world.h"
#include "modes/preview.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::have;
using orvell_testing::run;
using orvell_testing::sh;
using reader_test::EngineWorld;
using reader_test::run_reader;

fs::path sample() { return reader_test::books() / "small.epub"; }

// Dark pixels (below 128) in the header band, the page box and the footer
// band, then the top-left corner's grey, as Pillow reads the file.
struct Ink {
    long header = -1, body = -1, footer = -1;
    int corner = -1;
    std::string size_mode;
};

Ink ink_of(const fs::path& png) {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1]); im.load()\n"
        "w, h = im.size\n"
        "px = im.load()\n"
        "def dark(y0, y1): return sum(1 for y in range(y0, y1) for x in range(0, w, 2) if px[x, y] < 128)\n"
        "print(f'{w}x{h}:{im.mode}', dark(0, 221), dark(221, 1465), dark(1465, h), px[0, 0])\n";
    auto out = run(std::string(orvell_testing::kPython) + " -c " + sh(script) + " " + sh(png.string()));
    Ink ink;
    if (!out) return ink;
    std::istringstream in(*out);
    in >> ink.size_mode >> ink.header >> ink.body >> ink.footer >> ink.corner;
    return ink;
}

bool have_pillow() { return run(std::string(orvell_testing::kPython) + " -c 'import PIL'").has_value(); }

TEST(PreviewGrey, ConvertsTheFramesColoursAsThePanelWould) {
    using velmar_reader::app::grey_of;
    EXPECT_EQ(grey_of(0xFFFF, false), 255);
    EXPECT_EQ(grey_of(0x0000, false), 0);
    EXPECT_EQ(grey_of(0xFFFF, true), 0);
    EXPECT_EQ(grey_of(0x0000, true), 255);
    // Mid grey (16, 32, 16) widens to (131, 129, 131) and weighs to 129.
    EXPECT_EQ(grey_of(static_cast<std::uint16_t>(16 << 11 | 32 << 5 | 16), false), 129);
    // Pure red weighs 77 of 256.
    EXPECT_EQ(grey_of(0xF800, false), 76);
}

TEST(Preview, WritesTheSampleBooksPageWithItsChrome) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    const fs::path out = w.dir / "page.png";
    const auto r = run_reader({"--preview", sample().string(), " 3 ", out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.logged("velmar-reader: preview of page 3 of 5")) << r.err;
    EXPECT_TRUE(r.any_line([](const std::string& l) { return l.ends_with("1264 by 1680, 8 bit grey)"); })) << r.err;
    EXPECT_TRUE(r.any_line([](const std::string& l) {
        return l.starts_with(
            "velmar-reader: preview 1264x1680, Noto Serif at 65 px, leading 100 %, page box 96,221 to "
            "1172,1465 (kobo), dark off");
    })) << r.err;
    // No temporary is left beside it.
    for (const auto& e : fs::directory_iterator(w.dir.path))
        EXPECT_EQ(e.path().filename().string().find("page.png."), std::string::npos) << e.path();

    if (have("pngcheck")) {
        const auto check = run("pngcheck " + sh(out.string()));
        ASSERT_TRUE(check) << "pngcheck refused the file";
        EXPECT_NE(check->find("(1264x1680, 8-bit grayscale"), std::string::npos) << *check;
    }
    if (!have_pillow()) GTEST_SKIP() << "python3-pil is needed";
    const Ink ink = ink_of(out);
    EXPECT_EQ(ink.size_mode, "1264x1680:L");
    // The engine lays the page out between the bands; text above and below
    // it is the window's chrome (chapter line, title line, progress bar).
    EXPECT_GT(ink.header, 50);
    EXPECT_GT(ink.body, 5000);
    EXPECT_GT(ink.footer, 50);
    EXPECT_EQ(ink.corner, 255);
}

TEST(Preview, DarkModeInvertsThePicture) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have_pillow()) GTEST_SKIP() << "python3-pil is needed";
    EngineWorld w;
    w.dir.file("readerdata/reader.conf", "dark = on\n");
    const fs::path out = w.dir / "dark.png";
    const auto r = run_reader({"--preview", sample().string(), "1", out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.any_line([](const std::string& l) { return l.find(", dark on, fonts ") != std::string::npos; }))
        << r.err;
    const Ink ink = ink_of(out);
    EXPECT_EQ(ink.corner, 0);
    EXPECT_GT(ink.body, 1264L * (1465 - 221) / 2 / 2);  // mostly black paper
}

TEST(Preview, RefusesWhatItCannotRender) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    const std::string book = sample().string(), out = (w.dir / "x.png").string();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;
    } cases[] = {
        {{book, "3"}, 1, "velmar-reader: --preview takes three arguments and was given 2."},
        {{(w.dir / "gone.epub").string(), "3", out},
         2,
         "velmar-reader: " + (w.dir / "gone.epub").string() + " is not a file, so there is nothing to render."},
        {{book, "0", out}, 1, "velmar-reader: this book has 5 pages and 0 is not one of them."},
        {{book, "6", out}, 1, "velmar-reader: this book has 5 pages and 6 is not one of them."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--preview"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run_reader(args, w.env());
        EXPECT_EQ(r.status, c.status) << c.line;
        EXPECT_TRUE(r.logged(c.line)) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
    const auto usage = run_reader({"--preview"}, w.env());
    const auto lines = usage.lines();
    ASSERT_EQ(lines.size(), 3u) << usage.err;
    EXPECT_EQ(lines[1], "usage: velmar-reader --preview BOOK POSITION OUT.png");
    EXPECT_EQ(lines[2], "  POSITION is a page number, or an xpointer like /html/body/p[4]/text().0");

    const auto glued = run_reader({"--preview", book, "12abc", out}, w.env());
    EXPECT_EQ(glued.status, 1);
    EXPECT_TRUE(glued.any_line([](const std::string& l) {
        return l.starts_with("velmar-reader: \"12abc\" is neither a page number nor a position this book has: ");
    })) << glued.err;

    const auto last = run_reader({"--preview", book, "5", out}, w.env());
    EXPECT_EQ(last.status, 0) << last.err;
    EXPECT_TRUE(last.logged("velmar-reader: preview of page 5 of 5")) << last.err;
}

// A write cut short (here by a file size limit) leaves the picture that was
// there before untouched and no partial file beside it.
TEST(Preview, AFailedWriteLeavesTheOldPictureWhole) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    EngineWorld w;
    const fs::path folder = w.dir / "out";
    fs::create_directories(folder);
    const fs::path out = folder / "page.png";
    { std::ofstream(out) << "the old picture"; }
    std::string command = "cd / &&";
    for (const auto& [key, value] : w.env()) {
        if (!value)
            command += " unset " + key + ";";
        else
            command += " export " + key + "=" + sh(*value) + ";";
    }
    // Ignoring SIGXFSZ turns the cut into a failed write the program sees.
    command += " ulimit -f 64; trap '' XFSZ; " + sh(VELMAR_READER_PROGRAM) + " --preview " + sh(sample().string()) +
               " 2 " + sh(out.string()) + " 2>&1; echo status $?";
    const auto said = run("sh -c " + sh(command));
    ASSERT_TRUE(said);
    EXPECT_NE(said->find("velmar-reader: cannot write " + out.string() + ": "), std::string::npos) << *said;
    EXPECT_TRUE(said->ends_with("status 1\n")) << *said;
    EXPECT_EQ(orvell_testing::slurp(out), "the old picture");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"page.png"});
}

}  // namespace

namespace bands_test {

// A pandoc EPUB of `markdown`, made in `dir`; empty when pandoc fails.
fs::path pandoc_book(EngineWorld& w, const std::string& name, const std::string& markdown) {
    w.dir.file(name + ".md", markdown);
    const fs::path book = w.dir / (name + ".epub");
    if (!run("pandoc " + sh((w.dir / (name + ".md")).string()) + " -o " + sh(book.string()))) return {};
    return book;
}

// The grey of every pixel of column x from row y0 to y1 of a grey PNG.
std::string column(const fs::path& png, int x, int y0, int y1) {
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); px = im.load()\n"
        "print(' '.join(str(px[" +
        std::to_string(x) + ", y]) for y in range(" + std::to_string(y0) + ", " + std::to_string(y1) + ")))\n";
    return run(std::string(orvell_testing::kPython) + " -c " + sh(script) + " " + sh(png.string())).value_or("");
}

}  // namespace bands_test

// A block with a grey background that runs on past the page: the engine
// paints it down into the bottom margin, where the footer band stands. The
// bands' rows stay paper, so the band is never drawn over the book.
TEST(Preview, TheBandsStandOnPaperWhereABlockRunsPastThePage) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("pandoc") || !have_pillow()) GTEST_SKIP() << "pandoc and python3-pil are needed";
    EngineWorld w;
    std::string md = "---\ntitle: Grey\n---\n\n# One\n\n::: {style=\"background-color:#999999\"}\n";
    for (int i = 0; i < 40; ++i) md += "Words in a grey block that runs on over more than one page of the book.\n\n";
    md += ":::\n";
    const fs::path book = bands_test::pandoc_book(w, "grey", md);
    ASSERT_FALSE(book.empty());
    for (const char* page : {"2", "3"}) {
        SCOPED_TRACE(page);
        const fs::path out = w.dir / "grey.png";
        const auto r = run_reader({"--preview", book.string(), page, out.string()}, w.env());
        ASSERT_EQ(r.status, 0) << r.err;
        // Column 200 lies inside the block and left of the centred band
        // texts.
        const std::string header = bands_test::column(out, 200, 0, 221);
        const std::string body = bands_test::column(out, 200, 300, 1400);
        const std::string footer = bands_test::column(out, 200, 1465, 1650);
        std::istringstream greys(body);
        int grey = 0, mid = 0;
        while (greys >> grey) mid += grey > 100 && grey < 200;
        EXPECT_GT(mid, 300) << "the block is not on the page";
        EXPECT_EQ(header.find_first_not_of("255 \n"), std::string::npos) << header;
        EXPECT_EQ(footer.find_first_not_of("255 \n"), std::string::npos) << footer;
    }
}

// An Arabic title: the line runs right to left and its figure keeps its own
// order at the line's far end ("1 OF 5", never "OF 5 1"), read back from
// the picture by tesseract.
TEST(Preview, ARightToLeftTitleKeepsItsFigureInReadingOrder) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("pandoc") || !have("tesseract") || !have("pamcut")) GTEST_SKIP() << "pandoc, tesseract, netpbm needed";
    EngineWorld w;
    std::string md =
        "---\ntitle: \"\u0643\u062A\u0627\u0628 \u0627\u0644\u0627\u062E\u062A\u0628\u0627\u0631\"\nlang: ar\n---\n\n"
        "# \u0627\u0644\u0641\u0635\u0644\n\n";
    for (int i = 0; i < 60; ++i) md += "\u0647\u0630\u0627 \u0646\u0635 \u0639\u0631\u0628\u064A.\n\n";
    const fs::path book = bands_test::pandoc_book(w, "arabic", md);
    ASSERT_FALSE(book.empty());
    const fs::path out = w.dir / "arabic.png";
    const auto r = run_reader({"--preview", book.string(), "2", out.string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    // The footer's line: the book's title and its page figure.
    const auto read = run("pngtopnm " + sh(out.string()) + " | pamcut -top 1585 -height 60 | " +
                          std::string(orvell_testing::kTesseract) + " - - --psm 7 2>/dev/null");
    ASSERT_TRUE(read);
    static const std::regex in_order(R"(2\s*OF\s*\d+)"), reordered(R"(OF\s*\d+\s*2)");
    EXPECT_TRUE(std::regex_search(*read, in_order)) << *read;
    EXPECT_FALSE(std::regex_search(*read, reordered)) << *read;
}

// The header's pages choice says the pages left in the chapter, not a
// position ("1 OF 3"): one page on, one fewer left.
TEST(Preview, TheHeaderSaysThePagesLeftInTheChapter) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("pandoc") || !have("tesseract") || !have("pamcut")) GTEST_SKIP() << "pandoc, tesseract, netpbm needed";
    EngineWorld w;
    std::string md = "---\ntitle: \"Long Chapter\"\n---\n\n# Harbour\n\n";
    for (int i = 0; i < 80; ++i)
        md += "The keeper climbed the stairs at dusk and lit the lamp above the grey water.\n\n";
    const fs::path book = bands_test::pandoc_book(w, "long-chapter", md);
    ASSERT_FALSE(book.empty());
    static const std::regex left(R"(HARBOUR\D*(\d+)\s*PAGES?\s*LEFT)"), position(R"(\d+\s*OF\s*\d+)");
    const auto pages_left = [&](int page) -> int {
        const fs::path out = w.dir / ("page-" + std::to_string(page) + ".png");
        const auto r = run_reader({"--preview", book.string(), std::to_string(page), out.string()}, w.env());
        EXPECT_EQ(r.status, 0) << r.err;
        const auto read = run("pngtopnm " + sh(out.string()) + " | pamcut -top 20 -height 80 | " +
                              std::string(orvell_testing::kTesseract) + " - - --psm 7 2>/dev/null");
        if (!read) return -1;
        EXPECT_FALSE(std::regex_search(*read, position)) << *read;
        std::smatch m;
        if (!std::regex_search(*read, m, left)) {
            ADD_FAILURE() << "no pages left in: " << *read;
            return -1;
        }
        return std::stoi(m[1].str());
    };
    const int second = pages_left(2), third = pages_left(3);
    ASSERT_GT(second, 0);
    EXPECT_EQ(third, second - 1);
}

// Plain texts as owners have them, previewed as the reading view shows
// them: one in cp1251 reads as its Russian words (the log says which code
// page was taken), and one of 10 MB on a single line shows its first words
// and, pages on, the words the line goes on with.
TEST(Preview, TextsInACodePageAndOnOneLine) {
    if (!EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    if (!have("iconv") || !have("tesseract") || !have("pamcut")) GTEST_SKIP() << "iconv, tesseract, netpbm needed";
    EngineWorld w;
    const std::string russian =
        "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный - пора, красавица, проснись: открой "
        "сомкнуты негой взоры навстречу северной Авроры, звездою севера явись!\n";
    std::ofstream(w.dir / "utf8.txt") << russian;
    ASSERT_TRUE(run("iconv -f UTF-8 -t CP1251 " + sh((w.dir / "utf8.txt").string()) + " > " +
                    sh((w.dir / "ru.txt").string())));
    auto r = run_reader({"--preview", (w.dir / "ru.txt").string(), "1", (w.dir / "ru.png").string()}, w.env());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.any_line([](const std::string& l) { return l == "crengine: ru.txt is read as WINDOWS-1251 (detected)."; }))
        << r.err;
    auto read = run("pngtopnm " + sh((w.dir / "ru.png").string()) + " | pamcut -top 200 -height 1300 | " +
                    std::string(orvell_testing::kTesseract) + " - - -l rus 2>/dev/null");
    ASSERT_TRUE(read);
    EXPECT_NE(read->find("Мороз и солнце"), std::string::npos) << *read;

    // Numbered words, so a page's words tell where in the line it is.
    std::string line;
    for (int i = 0; line.size() < (10u << 20); ++i) line += "word" + std::to_string(i) + (i % 12 == 11 ? ". " : " ");
    std::ofstream(w.dir / "one.txt") << line;
    const auto first_word_of = [&](const std::string& page) -> long {
        const auto png = w.dir / ("one-" + page + ".png");
        const auto rr = run_reader({"--preview", (w.dir / "one.txt").string(), page, png.string()}, w.env());
        EXPECT_EQ(rr.status, 0) << rr.err;
        const auto text = run("pngtopnm " + sh(png.string()) + " | pamcut -top 200 -height 1300 | " +
                              std::string(orvell_testing::kTesseract) + " - - 2>/dev/null");
        std::smatch m;
        static const std::regex word(R"(word(\d+))");
        if (!text || !std::regex_search(*text, m, word)) return -1;
        return std::stol(m[1].str());
    };
    EXPECT_EQ(first_word_of("1"), 0);
    // Page 40 lies past the first part's cut inside the line.
    const long later = first_word_of("40");
    EXPECT_GT(later, 1000);
    EXPECT_LT(later, 20000);
}
