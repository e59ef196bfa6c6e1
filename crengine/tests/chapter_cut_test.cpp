// A long chapter cut into pieces names every place as the chapter parsed
// whole does: for chapters of every shape the cut meets (sections in
// divs, text directly in the body and in divs, whitespace, comments and
// CDATA between blocks, lists, tables, preformatted text, an HTML page's
// unclosed paragraphs, a FictionBook's nested sections, notes and
// pictures), the pieces' units are the whole chapter's, each piece's
// places are the whole chapter's position texts, every position text of
// the whole chapter leads to the same place in its piece, and every id is
// found in the piece that holds its element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dom.h"
#include "chapter_cut.h"

namespace {

using namespace crengine_shim;

// A small generator, so a chapter's shapes vary and repeat from run to run.
struct Shapes {
    std::uint32_t state = 12345;
    std::uint32_t next(std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    }
};

std::string words(Shapes& r, int n) {
    static const char* const kWords[] = {"the", "river", "ran", "past", "old", "mills", "and", "Frost", "quiet",
                                         "lanes", "&amp;", "&#233;t&#233;", "d&eacute;j&agrave;"};
    std::string out;
    for (int i = 0; i < n; ++i) out += std::string(i ? " " : "") + kWords[r.next(13)];
    return out;
}

// An EPUB chapter (or, html, an HTML page) of about size bytes.
std::string xhtml_chapter(std::size_t size, bool html) {
    Shapes r;
    std::string out = html ? "<!DOCTYPE html>\n<html lang=\"en\"><head><title>Page</title>"
                             "<style>p { margin: 0 }</style></head>\n<body class=\"page\">\n"
                           : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                             "xmlns:epub=\"http://www.idpf.org/2007/ops\"><head><title>T</title><link rel=\"stylesheet\" "
                             "href=\"s.css\"/></head>\n<body class=\"b\" dir=\"ltr\">\n";
    int n = 0;
    while (out.size() < size) {
        ++n;
        const int shape = int(r.next(4));
        if (shape == 0) out += "Loose text in the body " + words(r, 3) + "\n";
        out += "<div class=\"chapter\" id=\"ch" + std::to_string(n) + "\" style=\"margin: 2em\">\n  <h2 id=\"h" +
               std::to_string(n) + "\">Chapter " + std::to_string(n) + "</h2>\n";
        // Some chapters run on past a piece's length without a heading, so
        // cuts also fall inside them; some nest their sections a level deeper.
        const int paras = shape == 1 ? 5000 : 40 + int(r.next(60));
        const bool nested = shape == 2 || (shape == 1 && n % 2 == 0);
        if (nested) out += "<section epub:type=\"chapter\">";
        for (int p = 0; p < paras; ++p) {
            switch (r.next(15)) {
                case 0:
                    out += " text right in the div <b>bold</b> " + words(r, 2) + " ";
                    break;
                case 1:
                    out += "<!-- a comment --> ";
                    break;
                case 2:
                    out += "<blockquote><p>" + words(r, 6) + "</p>\n<p>" + words(r, 4) + "</p></blockquote>\n";
                    break;
                case 3:
                    out += "<ul><li>" + words(r, 3) + "</li><li><p>" + words(r, 3) + "</p></li></ul>\n";
                    break;
                case 4:
                    out += "<pre>  kept\n   as written </pre>\n";
                    break;
                case 5:
                    out += "<table><tr><td>" + words(r, 2) + "</td><td>" + words(r, 2) + "</td></tr></table>\n";
                    break;
                case 6:
                    out += "<div>inner <span> </span> <div>" + words(r, 3) + "</div> tail</div>\n";
                    break;
                case 7:
                    out += html ? "<p>" + words(r, 9) + "\n" : "<p>" + words(r, 5) + "<br/>" + words(r, 4) + "</p>\n";
                    break;
                case 8:
                    out += "<p><![CDATA[raw <text>]]> " + words(r, 3) + "</p>\n";
                    break;
                case 9:
                    out += "<p id=\"p" + std::to_string(n) + "-" + std::to_string(p) + "\"><a href=\"#h1\">" +
                           words(r, 2) + "</a> " + words(r, 8) + "</p>\n";
                    break;
                case 10:
                    out += "<hr/>\n<p style=\"text-indent: 0\">" + words(r, 10) + "</p>\n";
                    break;
                case 11:
                    out += "<em>" + words(r, 2) + "</em> right after a block\n";
                    break;
                default:
                    out += "<p>" + words(r, 12) + "</p>\n";
            }
        }
        if (nested) out += "</section>\n";
        out += "</div>\n";
    }
    out += html ? "</body></html>\n" : "</body>\n</html>\n";
    return out;
}

std::string fb2_chapter(std::size_t size) {
    Shapes r;
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" "
        "xmlns:l=\"http://www.w3.org/1999/xlink\">\n<stylesheet type=\"text/css\">p { color: black }</stylesheet>\n"
        "<description><title-info><book-title>B</book-title><coverpage><image l:href=\"#cover.png\"/></coverpage>"
        "</title-info></description>\n<body><title><p>The Book</p></title>\n";
    int n = 0;
    while (out.size() < size) {
        ++n;
        out += "<section><title><p>Part " + std::to_string(n) + "</p></title>\n";
        for (int s = 0; s < 3; ++s) {
            out += "<section id=\"s" + std::to_string(n) + "-" + std::to_string(s) + "\"><title><p>Chapter</p></title>\n";
            const int paras = r.next(5) == 0 ? 1200 : 60;
            for (int p = 0; p < paras; ++p) {
                switch (r.next(8)) {
                    case 0:
                        out += "<empty-line/>\n";
                        break;
                    case 1:
                        out += "<poem><stanza><v>" + words(r, 4) + "</v><v>" + words(r, 4) + "</v></stanza></poem>\n";
                        break;
                    case 2:
                        out += "<p>" + words(r, 3) + "<a l:href=\"#n1\" type=\"note\">[1]</a></p>\n";
                        break;
                    case 3:
                        out += n % 7 == 0 && p == 5 ? "<image l:href=\"#pic" + std::to_string(n % 3) + ".png\"/>\n"
                                                    : "<p><emphasis>" + words(r, 5) + "</emphasis></p>\n";
                        break;
                    default:
                        out += "<p>" + words(r, 12) + "</p>\n";
                }
            }
            out += "</section>\n";
        }
        out += "</section>\n";
    }
    out += "</body>\n<body name=\"notes\"><section id=\"n1\"><title><p>1</p></title><p>A note.</p></section></body>\n";
    for (const char* id : {"cover.png", "pic0.png", "pic1.png", "pic2.png"})
        out += std::string("<binary id=\"") + id + "\" content-type=\"image/png\">iVBORw0KGgo=</binary>\n";
    // A body after the binaries, as some tools write their comments.
    out += "<body name=\"comments\"><section><p>After the pictures.</p></section></body>\n</FictionBook>\n";
    return out;
}

// A chapter written to mislead: nests past the depth bound with cuts
// inside, mis-nests inline and block elements, carries attributes of a
// megabyte on the elements cuts lie inside, and scripts, styles and
// comments holding markup.
std::string misleading_chapter(std::size_t size, bool html, std::size_t attr) {
    Shapes r;
    std::string out = html ? "<!DOCTYPE html>\n<html><head><title>Page</title><style>/* a<b */</style></head>\n<body>\n"
                           : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">"
                             "<head><title>T</title></head>\n<body>\n";
    int n = 0;
    std::size_t attrs = 0;
    while (out.size() < size + attrs) {
        ++n;
        if (n % 5 == 0) attrs += attr;
        out += "<div class=\"chapter\" title=\"" + std::string(n % 5 == 0 ? attr : 3, 'x') + "\"><h2>C " +
               std::to_string(n) + "</h2>\n";
        const int shape = n % 6;
        if (shape == 0)
            for (int k = 0; k < 300; ++k) out += "<div>";
        for (int p = 0; p < 400; ++p) {
            switch (r.next(12)) {
                case 0:
                    out += "<p><b>bold <i>both</b> italic</i> " + words(r, 4) + "</p>\n";
                    break;
                case 1:
                    out += "<div><p>open <div>" + words(r, 3) + "</p> tail</div>\n";
                    break;
                case 2:
                    out += "<span><div>" + words(r, 3) + "</span></div>\n";
                    break;
                case 3:
                    out += "<script>if (a<b) document.write('<p>x</p>');</script>\n";
                    break;
                case 4:
                    out += "<!-- <div> a comment <p> -->" + words(r, 2) + "\n";
                    break;
                case 5:
                    out += "</section></div><p>" + words(r, 5) + "\n";
                    break;
                case 6:
                    out += "<p title=\"" + std::string(p == 7 && n % 3 == 0 ? attr : 4, 'y') + "\">" + words(r, 6) +
                           "</p>\n";
                    if (p == 7 && n % 3 == 0) attrs += attr;
                    break;
                default:
                    out += "<p>" + words(r, 12) + "</p>\n";
            }
        }
        if (shape == 0)
            for (int k = 0; k < 300; ++k) out += "</div>";
        out += "</div>\n";
    }
    out += html ? "</body></html>\n" : "</body>\n</html>\n";
    return out;
}

struct Case {
    const char* what;
    std::string bytes;
    DomKind kind;
    std::string prefix;
    bool big_tags = false;
};

// What the pieces of a chapter name, beside the whole chapter's DOM.
void check_pieces(const Case& c) {
    SCOPED_TRACE(c.what);
    const ChapterDom whole = parse_chapter(c.bytes, c.kind, c.prefix);
    const auto cut = cut_chapter(c.bytes, c.kind);
    ASSERT_TRUE(cut);
    ASSERT_GE(cut->count(), std::size_t(3));
    std::vector<ChapterDom> pieces;
    std::u32string units;
    std::size_t before = 0, checked = 0;
    for (std::size_t k = 0; k < cut->count(); ++k) {
        SCOPED_TRACE("piece " + std::to_string(k + 1) + " of " + std::to_string(cut->count()));
        const std::string bytes = piece_bytes(*cut, c.bytes, k);
        // Small enough to lay out at once (but for the tags it holds).
        if (!c.big_tags) {
            EXPECT_LT(bytes.size(), 2 * (kPieceBytes + kPieceReach));
        }
        const ChapterDom& piece = pieces.emplace_back(parse_chapter(bytes, c.kind, c.prefix));
        units += piece.units;
        // Every place of the piece, as the whole chapter names it, and back.
        for (std::uint32_t u = 0; u < piece.units.size(); u += 263) {
            const DomPoint at = point_of_unit(piece, u);
            const std::string text = whole_position_text(*cut, k, piece, at);
            ASSERT_EQ(text, position_text(whole, point_of_unit(whole, std::uint32_t(before + u)))) << "unit " << u;
            const auto path = parse_path(text.substr(c.prefix.size()));
            ASSERT_TRUE(path) << text;
            const auto in = piece_path(*cut, path->steps, path->offset);
            ASSERT_TRUE(in) << text;
            ASSERT_EQ(in->piece, k) << text;
            const auto back = follow_path(piece, in->steps, in->offset);
            ASSERT_TRUE(back) << text;
            EXPECT_EQ(unit_of(piece, *back), u) << text;
            ++checked;
        }
        before += piece.units.size();
    }
    EXPECT_TRUE(units == whole.units) << "the pieces hold " << units.size() << " units, the chapter " << whole.units.size();
    EXPECT_GT(checked, 900u);
    // Every element's start and each place between its children: the
    // pieces hold it where its position text leads, and name it so.
    std::size_t elements = 0;
    for (std::uint32_t id = 0; id < whole.nodes.size(); id += 7) {
        const DomNode& n = whole.nodes[id];
        if (!n.element) continue;
        for (std::uint32_t off : {0u, std::uint32_t(n.children.size() / 2), std::uint32_t(n.children.size())}) {
            const std::string text = position_text(whole, {id, off});
            const auto path = parse_path(text.substr(c.prefix.size()));
            ASSERT_TRUE(path) << text;
            const auto in = piece_path(*cut, path->steps, path->offset);
            ASSERT_TRUE(in) << text;
            const ChapterDom& piece = pieces[in->piece];
            const auto at = follow_path(piece, in->steps, in->offset);
            ASSERT_TRUE(at) << text;
            ASSERT_EQ(whole_position_text(*cut, in->piece, piece, *at), text);
            ++elements;
        }
        if (elements > 300) break;
    }
    // Every id, in the piece its element begins in.
    std::size_t ids = 0;
    for (const auto& [id, node] : whole.ids) {
        if (ids++ % 11) continue;
        const auto in = cut->pieces_of_id(id);
        ASSERT_FALSE(in.empty()) << id;
        const ChapterDom& piece = pieces[in.front()];
        const auto it = piece.ids.find(id);
        ASSERT_NE(it, piece.ids.end()) << id;
        EXPECT_EQ(whole_position_text(*cut, in.front(), piece, {it->second, 0}), position_text(whole, {node, 0})) << id;
    }
}

TEST(ChapterPieces, EveryPlaceIsNamedAsTheWholeChapterNamesIt) {
    const Case cases[] = {
        {"an EPUB chapter", xhtml_chapter(3 << 19, false), DomKind::Xhtml, "/body/DocFragment[2]"},
        {"an HTML page", xhtml_chapter(3 << 19, true), DomKind::Html, ""},
        {"a FictionBook", fb2_chapter(3 << 19), DomKind::Fb2, ""},
    };
    for (const Case& c : cases) check_pieces(c);
}

TEST(ChapterPieces, AMisleadingChaptersPlacesAreNamedAsTheWholeChapterNamesThem) {
    const Case cases[] = {
        {"an EPUB chapter", misleading_chapter(3 << 19, false, 1 << 20), DomKind::Xhtml, "/body/DocFragment[2]", true},
        {"an HTML page", misleading_chapter(3 << 19, true, 1 << 20), DomKind::Html, "", true},
    };
    for (const Case& c : cases) check_pieces(c);
}

// A chapter's DOM reads the text of scripts, styles and their kin as HTML
// does, and a page's stray end of its body or itself ends neither: the
// paragraphs around them are the chapter's text, in an HTML page and an
// EPUB chapter.
TEST(ChapterPieces, ScriptsAndStylesHoldNoElements) {
    struct Raw {
        const char* what;
        std::string between;
        int only;  // 1: in an HTML page only, 2: in an EPUB chapter only (XML)
    } cases[] = {
        {"a script comparing", "<script>if (a<b) x=1;</script>", 0},
        {"a script writing markup", "<SCRIPT type=\"text/javascript\">document.write('<p>no</p><div>');</SCRIPT >", 0},
        {"a style's comment", "<style>/* a<b */ p { margin: 0 }</style>", 0},
        {"a script in XML's CDATA", "<script>//<![CDATA[\nif (a<b) x = '</script>';\n//]]></script>", 2},
        {"a script's comment holding a script",
         "<script><!--\ndocument.write('<script>x<y</script>');\n--></script>", 0},
        {"a title", "<title>a<b</title>", 0},
        {"a text area", "<textarea>a<b>c</textarea>", 1},
        {"a stray end of the body", "</body>", 0},
        {"a stray end of the page", "</html>", 0},
    };
    for (const Raw& r : cases) {
        for (const bool html : {true, false}) {
            if ((r.only == 1 && !html) || (r.only == 2 && html)) continue;
            SCOPED_TRACE(std::string(r.what) + (html ? " in an HTML page" : " in an EPUB chapter"));
            const std::string body = "<p>one</p>\n" + r.between + "\n<p>two</p>\n<div><p>three</p></div>\n";
            const std::string bytes =
                html ? "<!DOCTYPE html>\n<html><head><title>T</title></head><body>" + body + "</body></html>\n"
                     : "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head/><body>" + body +
                           "</body></html>\n";
            const ChapterDom dom = parse_chapter(bytes, html ? DomKind::Html : DomKind::Xhtml, "");
            const std::u32string text = element_text(dom, dom.root, U'|');
            const std::string shown = u32_to_utf8(text);
            const std::string want = r.what == std::string("a text area") ? "one|a<b>c|two|three" : "one|two|three";
            std::string squeezed;
            for (const char c : shown)
                if (c != ' ' && c != '\n' && !(c == '|' && (squeezed.empty() || squeezed.back() == '|'))) squeezed += c;
            while (!squeezed.empty() && squeezed.back() == '|') squeezed.pop_back();
            EXPECT_EQ(squeezed, want);
        }
    }
}

// The pieces MuPDF gets: each opens with the chapter's head and the
// elements open at its cut, opened again without their top margin, and
// closes what is open at its end; a cut lies before a heading where one is
// near, and never inside a list, a table or a paragraph; a short chapter
// and one with nowhere to cut are not cut.
TEST(ChapterPieces, APieceIsADocumentOfItsOwn) {
    const std::string chapter = xhtml_chapter(2 << 20, false);
    const auto cut = cut_chapter(chapter, DomKind::Xhtml);
    ASSERT_TRUE(cut);
    std::size_t at_headings = 0;
    for (std::size_t k = 0; k < cut->count(); ++k) {
        const std::string piece = piece_bytes(*cut, chapter, k);
        EXPECT_TRUE(piece.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html")) << k;
        EXPECT_NE(piece.find("<body class=\"b\" dir=\"ltr\""), std::string::npos) << k;
        EXPECT_TRUE(piece.ends_with("</html>\n") || piece.ends_with("</body></html>")) << k;
        if (k == 0) continue;
        const std::string_view from = std::string_view(chapter).substr(cut->pieces[k].from);
        // At a chapter's div, which opens with its heading; else only once
        // the piece before ran on past its reach without one.
        const bool at_heading = from.starts_with("<div class=\"chapter\"");
        at_headings += at_heading;
        if (!at_heading)
            EXPECT_GE(cut->pieces[k].from - cut->pieces[k - 1].from, kPieceBytes + kPieceReach) << k;
        else
            EXPECT_GE(cut->pieces[k].from - cut->pieces[k - 1].from, kPieceBytes) << k;
        EXPECT_TRUE(from.starts_with("<")) << k;
        // Opened again: the body and the elements open at the cut, their own
        // style kept and their top margin left out (and their bottom one,
        // where they go on past the piece).
        const auto& open = cut->pieces[k].open;
        ASSERT_GE(open.size(), 1u);
        const std::size_t body = piece.find("<body class=\"b\" dir=\"ltr\" style=\"margin-top:0;");
        ASSERT_NE(body, std::string::npos) << k;
        std::size_t at = piece.find('>', body) + 1;
        for (std::size_t level = 1; level < open.size(); ++level) {
            const std::string& name = cut->elements[open[level].element].name;
            EXPECT_TRUE(name == "div" || name == "section" || name == "blockquote") << name;
            EXPECT_EQ(piece.compare(at, name.size() + 1, "<" + name), 0) << piece.substr(at, 80);
            const std::string tag = piece.substr(at, piece.find('>', at) + 1 - at);
            EXPECT_NE(tag.find("margin-top:0;padding-top:0;border-top-width:0"), std::string::npos) << tag;
            if (tag.starts_with("<div class=\"chapter\"")) {
                EXPECT_NE(tag.find("style=\"margin: 2em;margin-top:0;"), std::string::npos) << tag;
            }
            at += tag.size();
        }
        EXPECT_TRUE(piece.compare(at, 1, "<") == 0) << piece.substr(at, 80);
    }
    EXPECT_GT(at_headings, 0u);
    EXPECT_FALSE(cut_chapter(chapter.substr(0, kPiecedAbove - 100) + "</body></html>", DomKind::Xhtml));
    // One long paragraph, and one long table: nowhere to cut.
    std::string para = "<html><body><p>";
    while (para.size() < 2 * kPiecedAbove) para += "words of one long paragraph ";
    EXPECT_FALSE(cut_chapter(para + "</p></body></html>", DomKind::Xhtml));
    std::string table = "<html><body><table>";
    while (table.size() < 2 * kPiecedAbove) table += "<tr><td><p>a cell</p></td></tr>";
    EXPECT_FALSE(cut_chapter(table + "</table></body></html>", DomKind::Xhtml));
}

// A FictionBook's pieces each hold its stylesheet and the pictures they
// show, and the first its description, whose cover MuPDF draws first.
TEST(ChapterPieces, AFictionBooksPiecesHoldTheirPictures) {
    const std::string book = fb2_chapter(3 << 20);
    const auto cut = cut_chapter(book, DomKind::Fb2);
    ASSERT_TRUE(cut);
    std::size_t pictures = 0;
    for (std::size_t k = 0; k < cut->count(); ++k) {
        const std::string piece = piece_bytes(*cut, book, k);
        EXPECT_NE(piece.find("<stylesheet type=\"text/css\">"), std::string::npos) << k;
        EXPECT_EQ(piece.find("<description>") != std::string::npos, k == 0) << k;
        const std::size_t end = piece.rfind("</FictionBook>");
        ASSERT_NE(end, std::string::npos) << k;
        EXPECT_EQ(piece.find_first_not_of("\n", end + 14), std::string::npos) << k;
        // Its pictures before its end, none after.
        EXPECT_EQ(piece.find("<binary", end), std::string::npos) << k;
        for (std::size_t at = piece.find("l:href=\"#pic"); at != std::string::npos;
             at = piece.find("l:href=\"#pic", at + 1)) {
            const std::string id = piece.substr(at + 9, piece.find('"', at + 9) - at - 9);
            EXPECT_NE(piece.find("<binary id=\"" + id + "\""), std::string::npos) << k << " " << id;
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 0u);
    EXPECT_NE(piece_bytes(*cut, book, 0).find("<binary id=\"cover.png\""), std::string::npos);
}

// A block that shows nothing goes with what follows it: a cut never lies
// before one (MuPDF would give it the piece's first page, and a page break
// after it leaves that page empty, as a MOBI's page breaks behind an empty
// paragraph did), unless it breaks its page itself.
TEST(ChapterPieces, NoPieceBeginsWithABlockThatShowsNothing) {
    std::string body;
    for (int k = 0; k < 400; ++k) {
        body += "<p>Paragraph " + std::to_string(k) + " of the chapter, a line of words to fill it.</p>\n";
        if (k % 3 == 2) body += "<p> <a id=\"m" + std::to_string(k) + "\"/></p><div style=\"page-break-before: always\"/>\n";
    }
    const std::string chapter = "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head/><body>\n" +
                                body + "</body></html>\n";
    const auto cut = cut_chapter(chapter, DomKind::Xhtml, {1024, 512, 256});
    ASSERT_TRUE(cut);
    ASSERT_GT(cut->count(), 20u);
    std::size_t at_breaks = 0;
    for (std::size_t k = 1; k < cut->count(); ++k) {
        const std::string_view begins = std::string_view(chapter).substr(std::size_t(cut->pieces[k].from), 12);
        EXPECT_NE(begins.substr(0, 5), "<p> <") << "piece " << k;
        if (begins.starts_with("<div")) ++at_breaks;
    }
    // Where the length runs out at an empty paragraph, the cut is at the
    // page break after it.
    EXPECT_GT(at_breaks, 0u);
}

// The cut notes the highest heading of the chapter as its DOM names
// elements: none the pieces' DOMs hold is higher, and it is theirs
// exactly (an HTML page's tags in any case, a hidden or empty heading
// counted; a commented-out one, a script's markup or an h7 not a heading
// at all; none in a FictionBook's sections).
TEST(ChapterPieces, TheCutKnowsTheHighestHeadingOfItsPieces) {
    struct Case {
        const char* what;
        std::string early, late;  // markup at the chapter's start and near its end
        DomKind kind;
        int top;
    } cases[] = {
        {"h3s only", "", "", DomKind::Html, 3},
        {"an h2 in capitals near the end", "", "<H2 class=\"x\">Late</H2>", DomKind::Html, 2},
        {"a hidden h1", "<h1 hidden=\"\">Gone</h1>", "", DomKind::Html, 1},
        {"an empty h1", "<h1></h1>", "", DomKind::Html, 1},
        {"a commented-out h1", "<!-- <h1>Once</h1> -->", "", DomKind::Html, 3},
        {"a script's h1", "<script>document.write('<h1>no</h1>');</script>", "", DomKind::Html, 3},
        {"an h7", "<h7>Not one</h7>", "", DomKind::Html, 3},
        {"an h2 in an EPUB chapter", "", "<h2>Late</h2>", DomKind::Xhtml, 2},
        {"a FictionBook", "", "", DomKind::Fb2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = c.early;
        for (int k = 0; k < 60; ++k) {
            if (k == 50) body += c.late;
            body += c.kind == DomKind::Fb2 ? "<section><title><p>Part " + std::to_string(k) + "</p></title>"
                                           : "<div><h3>Part " + std::to_string(k) + "</h3>";
            for (int p = 0; p < 4; ++p) body += "<p>A line of words in part " + std::to_string(k) + ".</p>\n";
            body += c.kind == DomKind::Fb2 ? "</section>\n" : "</div>\n";
        }
        const std::string chapter =
            c.kind == DomKind::Html ? "<!DOCTYPE html>\n<html><head><title>T</title></head><body>\n" + body +
                                          "</body></html>\n"
            : c.kind == DomKind::Xhtml
                ? "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head/><body>\n" + body +
                      "</body></html>\n"
                : "<?xml version=\"1.0\"?>\n<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
                  "<description/><body>\n" +
                      body + "</body></FictionBook>\n";
        const auto cut = cut_chapter(chapter, c.kind, {1024, 512, 256});
        ASSERT_TRUE(cut);
        ASSERT_GT(cut->count(), 10u);
        EXPECT_EQ(cut->top_heading, c.top);
        int pieces_top = 7;
        for (std::size_t k = 0; k < cut->count(); ++k) {
            const ChapterDom dom = parse_chapter(piece_bytes(*cut, chapter, k), c.kind, "");
            for (const DomNode& n : dom.nodes)
                if (n.element) pieces_top = std::min(pieces_top, heading_level(n.name));
        }
        EXPECT_EQ(pieces_top, cut->top_heading);
    }
}

}  // namespace
