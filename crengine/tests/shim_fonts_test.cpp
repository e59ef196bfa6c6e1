// Font folders and fallback faces; family names checked against
// fontconfig's fc-scan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "helpers.h"
#include "mu.h"
#include "shim.h"

using namespace crengine_test;

namespace {

// The tree's sample books, the sample book as pandoc writes it in RTF (made
// in folder), and Debian's policy manual where it is installed.
std::vector<std::string> real_books(const TempDir& folder) {
    std::vector<std::string> out = {books() + "sample-calibre.epub", books() + "sample-pandoc.epub",
                                    books() + "sample.fb2",          books() + "small.epub",
                                    books() + "small.html",          books() + "small.txt",
                                    books() + "tools/notes-libreoffice.rtf"};
    if (have("pandoc")) {
        const std::string rtf = (folder.path / "sample-pandoc.rtf").string();
        if (std::system(("pandoc -s -o '" + rtf + "' '" + books() + "sample-pandoc.epub'").c_str()) == 0)
            out.push_back(rtf);
        else
            ADD_FAILURE() << "pandoc did not write " << rtf;
    }
    if (std::filesystem::exists("/usr/share/doc/debian-policy/policy.epub"))
        out.push_back("/usr/share/doc/debian-policy/policy.epub");
    return out;
}

const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kSerif = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";

bool have_fonts() { return std::filesystem::exists(kSans) && std::filesystem::exists(kSerif); }

std::string fc_family(const std::string& path) {
    std::string cmd = "fc-scan --format '%{family[0]}' '" + path + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[256] = {0};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    return std::string(buf, n);
}

std::string fallback_faces(cre_view* v) {
    std::size_t needed = 0;
    cre_fallback_faces(v, nullptr, 0, &needed);
    std::string out(needed, '\0');
    if (cre_fallback_faces(v, out.data(), out.size(), &needed) != 0) return "<error>";
    out.resize(needed - 1);
    return out;
}

TEST(ShimFonts, RegistersFilesOfTheFolderAndOneLevelBelow) {
    if (!have_fonts()) GTEST_SKIP() << "DejaVu and Noto fonts are not installed";
    TempDir d;
    std::filesystem::copy_file(kSans, d.path / "SANS.TTF");
    std::filesystem::create_directories(d.path / "sub" / "deeper");
    std::filesystem::copy_file(kSerif, d.path / "sub" / "deeper" / "serif.ttf");
    d.file("notes.txt", "not a font");
    View v;
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0) << v.error();
    auto rules = crengine_shim::font_face_rules();
    // The upper-case extension counts; two levels down does not.
    EXPECT_NE(rules.find("SANS.TTF"), std::string::npos);
    EXPECT_EQ(rules.find("serif.ttf"), std::string::npos);
    if (have("fc-scan")) {
        EXPECT_NE(rules.find("font-family: \"" + fc_family(kSans) + "\""), std::string::npos) << rules;
    }
    EXPECT_EQ(crengine_shim::engine().font_dir, d.str());
    // The same text again registers nothing more.
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0);
    EXPECT_EQ(crengine_shim::font_face_rules(), rules);
}

TEST(ShimFonts, AFolderWithoutFontsIsRefused) {
    TempDir d;
    d.file("readme.txt", "nothing here");
    View v;
    EXPECT_EQ(cre_set_font_dir(v, d.str().c_str()), CRE_ERR_IO);
    EXPECT_EQ(v.error(), "no usable font in " + d.str() + " or in any directory directly under it");
    EXPECT_EQ(crengine_shim::engine().font_dir, "");
}

TEST(ShimFonts, FallbackFolderPutsSerifFacesFirst) {
    if (!have_fonts()) GTEST_SKIP() << "DejaVu and Noto fonts are not installed";
    TempDir d;
    std::filesystem::create_directories(d.path / "fallback");
    std::filesystem::copy_file(kSans, d.path / "fallback" / "a-sans.ttf");
    std::filesystem::copy_file(kSerif, d.path / "fallback" / "b-serif.ttf");
    View v;
    EXPECT_EQ(fallback_faces(v), "");
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0) << v.error();
    std::string want = fc_family(kSerif) + ";" + fc_family(kSans);
    if (!have("fc-scan")) want = "Noto Serif;DejaVu Sans";
    EXPECT_EQ(fallback_faces(v), want);
    std::size_t needed = 0;
    EXPECT_EQ(cre_fallback_faces(v, nullptr, 0, &needed), CRE_ERR_ARG);
    EXPECT_EQ(needed, want.size() + 1);
}

TEST(ShimFonts, GelasioComesFirstOnce) {
    using crengine_shim::with_gelasio_first;
    EXPECT_EQ(with_gelasio_first(""), "Gelasio");
    EXPECT_EQ(with_gelasio_first("Noto Serif;DejaVu Sans"), "Gelasio; Noto Serif; DejaVu Sans");
    EXPECT_EQ(with_gelasio_first("  Gelasio \t;;Other"), "Gelasio; Other");
    EXPECT_EQ(with_gelasio_first(with_gelasio_first("A;B")), "Gelasio; A; B");
    using crengine_shim::merge_fallback;
    EXPECT_EQ(merge_fallback("", {"Sans A", "Serif B", "Noto Serif"}), "Serif B;Noto Serif;Sans A");
    EXPECT_EQ(merge_fallback("Old", {"New"}), "Old;New");
}

TEST(ShimFonts, ARegisteredFaceReachesTheLayout) {
    if (!have_fonts()) GTEST_SKIP() << "DejaVu and Noto fonts are not installed";
    TempDir d;
    std::filesystem::copy_file(kSans, d.path / "sans.ttf");
    auto render = [&](bool forced) {
        View v;
        cre_set_font_dir(v, d.str().c_str());
        cre_set_page_size(v, 300, 200);
        if (forced) cre_set_font_face(v, fc_family(kSans).c_str(), 1);
        cre_open_file(v, (books() + "small.txt").c_str());
        std::vector<unsigned char> buf(300 * 200);
        cre_render_page(v, buf.data(), buf.size(), 300, 200, 300);
        return buf;
    };
    EXPECT_NE(render(false), render(true));
}

// A book whose styles ask MuPDF for faces no @font-face rule answers
// exactly: a family nothing has before a generic one, the generic
// families in bold, italic and small capitals, a device face in a style
// the folder lacks, a built-in family by another case. MuPDF answers each
// from its table of built-in faces, and the engine keeps those answers.
// The page is drawn as MuPDF's own walk of the table draws it, pixel for
// pixel, and most questions are answered without that walk; an asked count
// that does not move means the wrap is not in force (a shared libmupdf, a
// renamed function), and the look-up is MuPDF's slow one again.
TEST(ShimFonts, BuiltInFacesAreLookedUpOnceAndDrawnAsMuPdfFindsThem) {
    if (!have_fonts()) GTEST_SKIP() << "DejaVu and Noto fonts are not installed";
    TempDir d;
    std::filesystem::copy_file(kSans, d.path / "sans.ttf");
    std::filesystem::copy_file(kSerif, d.path / "serif.ttf");
    const std::string css =
        ".a { font-family: NoSuchFace, sans-serif; }\n"
        ".b { font-family: monospace; font-weight: bold; }\n"
        ".c { font-family: serif; font-style: italic; font-variant: small-caps; }\n"
        ".d { font-family: 'Noto Serif'; font-weight: bold; font-style: italic; }\n"
        ".e { font-family: TIMES, serif; font-weight: 700; }\n"
        ".f { font-family: TIMES, serif; }\n"
        ".g { font-family: monospace; font-style: oblique; }\n";
    std::string body;
    for (int i = 0; i < 30; ++i)
        for (const char* c : {"a", "b", "c", "d", "e", "f", "g"})
            body += std::string("<p class=\"") + c + "\">Paragraph " + std::to_string(i) + " in style " + c +
                    ": the quick brown fox jumps over the lazy dog.</p>";
    const std::string chapter = "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                                "<link rel=\"stylesheet\" href=\"s.css\"/></head><body>" +
                                body + "</body></html>";
    d.file("book.epub", zip_bytes(epub_members({{"c1.xhtml", chapter}}, {{"s.css", css}})));
    // The first pages of each book, drawn with the walk or with the answers
    // kept, and what was asked and walked for the second.
    struct Drawn {
        std::vector<unsigned char> pixels;
        unsigned long asked = 0, walked = 0;
    };
    auto pages = [&](const std::string& book, bool remember) {
        mu_remember_faces(remember ? 1 : 0);
        Drawn out;
        unsigned long asked0 = 0, walked0 = 0;
        mu_face_lookups(&asked0, &walked0);
        View v;
        if (cre_set_font_dir(v, d.str().c_str()) != 0 || cre_set_page_size(v, 600, 800) != 0 ||
            cre_open_file(v, book.c_str()) != 0) {
            ADD_FAILURE() << book << ": " << v.error();
            return out;
        }
        int count = 0;
        cre_page_count(v, &count);
        for (int page = 1; page <= std::min(count, 3); ++page) {
            std::vector<unsigned char> buf(600 * 800);
            if (cre_go_to_page(v, page) != 0 || cre_render_page(v, buf.data(), buf.size(), 600, 800, 600) != 0)
                ADD_FAILURE() << book << ": " << v.error();
            out.pixels.insert(out.pixels.end(), buf.begin(), buf.end());
        }
        mu_face_lookups(&out.asked, &out.walked);
        out.asked -= asked0, out.walked -= walked0;
        mu_remember_faces(1);
        return out;
    };
    const Drawn walked = pages((d.path / "book.epub").string(), false);
    const Drawn kept = pages((d.path / "book.epub").string(), true);
    ASSERT_FALSE(walked.pixels.empty());
    EXPECT_TRUE(walked.pixels == kept.pixels) << "the pages differ where the faces were answered from memory";
    EXPECT_GT(kept.asked, 100u) << "MuPDF's look-up of its built-in faces does not reach the engine's wrap";
    EXPECT_LT(kept.walked, kept.asked / 10) << "the answers are not kept";
    // And the books of the tree and a real one, each as it was drawn.
    const std::vector<std::string> real = real_books(d);
    for (const auto& book : real) {
        const Drawn a = pages(book, false), b = pages(book, true);
        EXPECT_FALSE(a.pixels.empty()) << book;
        EXPECT_TRUE(a.pixels == b.pixels) << book << ": the pages differ where the faces were answered from memory";
    }
}


// The device's faces reach MuPDF from their mapping, not read into a
// buffer for every document: the pages drawn are the pages MuPDF draws
// reading the files itself, pixel for pixel. A face file cut short on the
// card while the engine holds it mapped reads as zeros from there on (its
// glyphs drawn blank or as boxes), never as a SIGBUS that ends the reader.
TEST(ShimFonts, FaceFilesAreHandedOverMappedAndDrawnAlike) {
    if (!have_fonts()) GTEST_SKIP() << "DejaVu and Noto fonts are not installed";
    TempDir d;
    std::filesystem::copy_file(kSans, d.path / "sans.ttf");
    std::filesystem::copy_file(kSerif, d.path / "serif.ttf");
    auto pages = [&](const std::string& book, bool mapped, unsigned long& handed) {
        mu_map_faces(mapped ? 1 : 0);
        const unsigned long before = mu_faces_handed();
        std::vector<unsigned char> out;
        View v;
        if (cre_set_font_dir(v, d.str().c_str()) != 0 || cre_set_page_size(v, 600, 800) != 0 ||
            cre_set_font_face(v, fc_family(kSerif).c_str(), 0) != 0 || cre_open_file(v, book.c_str()) != 0) {
            ADD_FAILURE() << book << ": " << v.error();
            mu_map_faces(1);
            return out;
        }
        int count = 0;
        cre_page_count(v, &count);
        for (int page = 1; page <= std::min(count, 3); ++page) {
            std::vector<unsigned char> buf(600 * 800);
            if (cre_go_to_page(v, page) != 0 || cre_render_page(v, buf.data(), buf.size(), 600, 800, 600) != 0)
                ADD_FAILURE() << book << ": " << v.error();
            out.insert(out.end(), buf.begin(), buf.end());
        }
        handed = mu_faces_handed() - before;
        mu_map_faces(1);
        return out;
    };
    const TempDir made;
    const std::vector<std::string> real = real_books(made);
    for (const auto& book : real) {
        unsigned long read_by_mupdf = 0, handed = 0;
        const auto read = pages(book, false, read_by_mupdf), mapped = pages(book, true, handed);
        EXPECT_FALSE(read.empty()) << book;
        EXPECT_EQ(read_by_mupdf, 0u) << book;
        EXPECT_GT(handed, 0u) << book << ": no face reached MuPDF from its mapping";
        EXPECT_TRUE(read == mapped) << book << ": the pages differ where the faces were handed over mapped";
    }

    // Cut short while open: the serif face's glyphs past its first pages.
    std::string text;
    for (char c = 'A'; c <= 'Z'; ++c) text += std::string(40, c) + " ";
    d.file("book.txt", text + "\n\n" + text + "\n");
    View v;
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0) << v.error();
    ASSERT_EQ(cre_set_page_size(v, 600, 800), 0);
    ASSERT_EQ(cre_set_font_face(v, fc_family(kSerif).c_str(), 1), 0) << v.error();
    ASSERT_EQ(cre_open_file(v, (d.path / "book.txt").c_str()), 0) << v.error();
    std::vector<unsigned char> buf(600 * 800);
    ASSERT_EQ(cre_render_page(v, buf.data(), buf.size(), 600, 800, 600), 0) << v.error();
    ASSERT_EQ(::truncate((d.path / "serif.ttf").c_str(), 4096), 0);
    // Glyphs not drawn yet, in another size, read from the face again.
    ASSERT_EQ(cre_set_font_size(v, 41), 0) << v.error();
    cre_render_page(v, buf.data(), buf.size(), 600, 800, 600);
    View again;
    ASSERT_EQ(cre_set_font_dir(again, d.str().c_str()), 0) << again.error();
    ASSERT_EQ(cre_set_page_size(again, 600, 800), 0);
    ASSERT_EQ(cre_open_file(again, (d.path / "book.txt").c_str()), 0) << again.error();
    EXPECT_EQ(cre_render_page(again, buf.data(), buf.size(), 600, 800, 600), 0) << again.error();
}

}  // namespace

namespace {

TEST(ShimFonts, OnlyFamiliesTheBookNamesAreHandedOn) {
    std::vector<std::string> found;
    crengine_shim::collect_families(
        "p { font-family: \"Noto Serif\", Gelasio , serif; font-size: 12px }\n"
        "h1 { font: italic bold 12px/30px Georgia, 'DejaVu Sans'; }\n"
        "<span style=\"font-family:Literata\">x</span> @font-face { font-family: Own; }",
        found);
    EXPECT_EQ(found, (std::vector<std::string>{"noto serif", "gelasio", "serif", "georgia", "dejavu sans", "literata",
                                               "own"}));
    if (!have_fonts()) return;
    TempDir d;
    std::filesystem::copy_file(kSans, d.path / "sans.ttf");
    std::filesystem::copy_file(kSerif, d.path / "serif.ttf");
    View v;
    ASSERT_EQ(cre_set_font_dir(v, d.str().c_str()), 0);
    std::vector<std::string> wanted{"noto serif"};
    auto rules = crengine_shim::font_face_rules(&wanted);
    EXPECT_NE(rules.find("serif.ttf"), std::string::npos);
    EXPECT_EQ(rules.find("sans.ttf"), std::string::npos);
}

}  // namespace

namespace {

struct Ink {
    int w = 0, h = 0;
    std::vector<unsigned char> px;  // the page cut to its ink
};

// The book's first page drawn with the font folder's faces and the given
// face, cut to the box around everything drawn on it.
Ink first_page_ink(const std::string& book, const std::string& fonts, const std::string& face) {
    View v;
    Ink ink;
    if (cre_set_font_dir(v, fonts.c_str()) != 0 || cre_set_font_face(v, face.c_str(), 1) != 0 ||
        cre_set_font_size(v, 40) != 0 || cre_set_page_size(v, 800, 600) != 0 || cre_open_file(v, book.c_str()) != 0) {
        ADD_FAILURE() << face << ": " << v.error();
        return ink;
    }
    std::vector<unsigned char> page(800 * 600);
    if (cre_render_page(v, page.data(), page.size(), 800, 600, 800) != 0) {
        ADD_FAILURE() << v.error();
        return ink;
    }
    int x0 = 800, y0 = 600, x1 = -1, y1 = -1;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (page[std::size_t(y) * 800 + std::size_t(x)] < 160) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) return ink;
    ink.w = x1 - x0 + 1, ink.h = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) ink.px.push_back(page[std::size_t(y) * 800 + std::size_t(x)]);
    return ink;
}

// How far two cut pages differ: the mean difference of their pixels, laid
// over each other as well as a pixel's shift either way allows (the two
// lines need not sit on the same fraction of a pixel), or 255 when they are
// not the same size give or take a pixel.
double ink_difference(const Ink& a, const Ink& b) {
    if (a.px.empty() || b.px.empty() || std::abs(a.w - b.w) > 1 || std::abs(a.h - b.h) > 1) return 255;
    const int w = std::min(a.w, b.w) - 2, h = std::min(a.h, b.h) - 2;
    if (w <= 0 || h <= 0) return 255;
    double best = 255;
    for (int dy = 0; dy <= 2; ++dy)
        for (int dx = 0; dx <= 2; ++dx) {
            double sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    sum += std::abs(int(a.px[std::size_t((y + 1) * a.w + x + 1)]) -
                                    int(b.px[std::size_t((y + dy) * b.w + x + dx)]));
            best = std::min(best, sum / (double(w) * h));
        }
    return best;
}

}  // namespace

// A character the chosen face lacks is drawn from the first fallback face
// that has it, not from the first fallback face: the page looks as the
// text set in that face alone, not as boxes.
TEST(ShimFonts, FallbackFacesAreTakenByTheScriptTheyHave) {
    if (!have("pandoc")) GTEST_SKIP() << "pandoc is not installed";
    const std::string noto = "/usr/share/fonts/truetype/noto/";
    const std::string serif = noto + "NotoSerif-Regular.ttf", arabic = noto + "NotoNaskhArabic-Regular.ttf",
                      hebrew = noto + "NotoRashiHebrew-Regular.ttf",
                      sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                      cjk = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    for (const auto& f : {serif, arabic, hebrew, sans, cjk})
        if (!std::filesystem::exists(f)) GTEST_SKIP() << f << " is not installed";
    struct Case {
        const char* script;
        const char* text;                    // no spaces in a text whose spaces the two faces draw differently
        std::string face;                    // the book's face, which lacks the script
        std::vector<std::string> fallbacks;  // in the fallback list's order
        std::string drawn_from;              // the fallback face that has it
    };
    const Case cases[] = {
        {"Arabic",
         "\u0643\u062a\u0628\u0627\u0644\u0637\u0627\u0644\u0628\u0631\u0633\u0627\u0644\u0629",
         serif,
         {hebrew, arabic},
         arabic},
        {"Hebrew", "\u05e1\u05e4\u05e8\u05d8\u05d5\u05d1\u05de\u05d0\u05d5\u05d3", serif, {arabic, hebrew}, hebrew},
        {"Greek",
         "\u03ad\u03c1\u03c7\u03bf\u03bc\u03b1\u03b9\u03cc\u03bc\u03bf\u03c1\u03c6\u03b7\u03af\u03c3\u03c9\u03c2",
         hebrew,
         {arabic, sans},
         sans},
        // Kanji and kana are two scripts to MuPDF, both in the one file.
        {"Japanese", "\u65e5\u672c\u8a9e\u306e\u672c\u3092\u8aad\u3080", serif, {hebrew, cjk}, cjk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir d;
        d.file("book.md", std::string(c.text) + "\n");
        std::string book = (d.path / "book.html").string();
        std::string cmd =
            "pandoc -s --metadata pagetitle=Book -o '" + book + "' '" + (d.path / "book.md").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::filesystem::create_directories(d.path / "fonts" / "fallback");
        auto ext = [](const std::string& f) { return std::filesystem::path(f).extension().string(); };
        std::filesystem::create_symlink(c.face, d.path / "fonts" / ("face" + ext(c.face)));
        char order = 'a';
        for (const auto& f : c.fallbacks)
            std::filesystem::create_symlink(f, d.path / "fonts" / "fallback" / (std::string(1, order++) + ext(f)));
        std::filesystem::create_directories(d.path / "alone");
        std::filesystem::create_symlink(c.drawn_from, d.path / "alone" / ("face" + ext(c.drawn_from)));
        Ink drawn = first_page_ink(book, (d.path / "fonts").string(), fc_family(c.face));
        Ink alone = first_page_ink(book, (d.path / "alone").string(), fc_family(c.drawn_from));
        // Boxes in place of letters change the line's size; the same glyphs
        // differ only in their edges' grey (dense kanji most).
        EXPECT_LT(ink_difference(drawn, alone), 16.0)
            << drawn.w << "x" << drawn.h << " against " << alone.w << "x" << alone.h;
    }
}

namespace {

// The joiners and direction marks in the running text of an alphabet draw
// nothing, though the book's face lacks them and a CJK face, which has the
// alphabet's letters but not the marks, is the only fallback face: the
// page looks as the same text without them, not as boxes.
TEST(ShimFonts, JoinersAndMarksInAnAlphabetDrawNothing) {
    const std::string mono = "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf",
                      cjk = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
    for (const auto& f : {mono, cjk})
        if (!std::filesystem::exists(f)) GTEST_SKIP() << f << " is not installed";
    struct Case {
        const char* script;
        const char* plain;
        const char* marked;
    } cases[] = {
        {"Latin, left-to-right mark", "Debian manual", "Debian\u200E manual\u200E"},
        {"Latin, right-to-left mark", "wordmark", "word\u200Fmark"},
        {"Latin, joiner and non-joiner", "a joined word", "a jo\u200Dined wo\u200Crd"},
        {"Greek, each of the four", "\u03b2\u03b9\u03b2\u03bb\u03af\u03bf \u03bb\u03cc\u03b3\u03bf\u03c2",
         "\u03b2\u03b9\u200C\u03b2\u03bb\u200D\u03af\u03bf\u200E \u03bb\u03cc\u200F\u03b3\u03bf\u03c2"},
        {"Cyrillic, each of the four", "\u043a\u043d\u0438\u0433\u0430 \u0441\u043b\u043e\u0432\u043e",
         "\u043a\u043d\u200C\u0438\u0433\u200D\u0430\u200E \u0441\u043b\u200F\u043e\u0432\u043e"},
    };
    TempDir d;
    std::filesystem::create_directories(d.path / "fonts" / "fallback");
    std::filesystem::create_symlink(mono, d.path / "fonts" / "face.ttf");
    std::filesystem::create_symlink(cjk, d.path / "fonts" / "fallback" / "cjk.ttc");
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto book = [&](const char* text) {
            return d.file("book" + std::to_string(k++) + ".html",
                          std::string("<html><head><meta charset=\"utf-8\"/><title>Book</title></head><body><p>") +
                              text + "</p></body></html>");
        };
        const Ink plain = first_page_ink(book(c.plain), (d.path / "fonts").string(), fc_family(mono));
        const Ink marked = first_page_ink(book(c.marked), (d.path / "fonts").string(), fc_family(mono));
        ASSERT_FALSE(plain.px.empty());
        EXPECT_LT(ink_difference(plain, marked), 4.0)
            << plain.w << "x" << plain.h << " against " << marked.w << "x" << marked.h;
    }
}

}  // namespace
