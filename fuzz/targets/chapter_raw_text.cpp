// Scripts, styles and comments holding markup, in a long chapter cut into
// pieces as the engine cuts one (chapter_cut.h), by lengths made small: the
// input is the text of a script and a style in the head and between the
// chapter's paragraphs, and of comments beside them, in an HTML page and an
// EPUB chapter (there also as a script's CDATA section). Whatever it holds,
// the chapter's DOM reads every paragraph and nothing of the input, the
// pieces hold that text whole and in order, and each place of a piece is
// named as the whole chapter names it: anything else aborts.
#include <cstdlib>
#include <string>
#include <string_view>

#include "chapter_cut.h"
#include "dom.h"
#include "fuzz.h"

namespace {

using namespace crengine_shim;

// s with every from written as to.
std::string replaced(std::string s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// s with every end tag of name in any case broken: HTML ends the element
// there, and the input is its text.
std::string without_end_tag(std::string s, std::string_view name) {
    for (std::size_t at = s.find("</"); at != std::string::npos; at = s.find("</", at + 1)) {
        bool same = s.size() - at >= name.size() + 2;
        for (std::size_t k = 0; same && k < name.size(); ++k) same = (s[at + 2 + k] | 0x20) == name[k];
        if (same) s.insert(at + 1, " ");
    }
    return s;
}

// The chapter: forty divs of paragraphs, each paragraph's words its own,
// with what holds the input before some of them.
std::string chapter(DomKind kind, const std::string& script, const std::string& style, const std::string& comment,
                    const std::string& cdata, bool with_input) {
    std::string out = kind == DomKind::Html ? "<!DOCTYPE html>\n<html><head><title>Page</title>"
                                            : "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html "
                                              "xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>T</title>";
    if (with_input) out += "<script>" + script + "</script><style>" + style + "</style>";
    out += "</head>\n<body>\n";
    for (int d = 0; d < 40; ++d) {
        out += "<div class=\"part\">\n";
        for (int p = 0; p < 12; ++p) {
            if (with_input && p % 4 == 1) {
                switch ((d + p) % 4) {
                    case 0:
                        out += "<script type=\"text/javascript\">" + script + "</script>\n";
                        break;
                    case 1:
                        out += "<style>" + style + "</style>\n";
                        break;
                    case 2:
                        out += "<!-- " + comment + " -->\n";
                        break;
                    default:
                        if (kind == DomKind::Xhtml) out += "<script><![CDATA[" + cdata + "]]></script>\n";
                }
            }
            out += "<p>w" + std::to_string(d) + "x" + std::to_string(p) + " of the part</p>\n";
        }
        out += "</div>\n";
    }
    return out + "</body></html>\n";
}

void check(DomKind kind, std::string_view input) {
    std::string script = without_end_tag(std::string(input), "script");
    std::string style = without_end_tag(std::string(input), "style");
    if (kind == DomKind::Xhtml) {
        // An EPUB chapter's script passes over a CDATA section or a
        // comment whole, as XML reads them: none begins in the input here.
        script = replaced(script, "<!", "< !");
        style = replaced(style, "<!", "< !");
    }
    const std::string comment = replaced(replaced(std::string(input), "-->", "- ->"), "--!>", "- -!>");
    const std::string cdata = replaced(std::string(input), "]]>", "]] >");
    const std::string bytes = chapter(kind, script, style, comment, cdata, true);
    const ChapterDom whole = parse_chapter(bytes, kind, "");
    if (whole.units != parse_chapter(chapter(kind, {}, {}, {}, {}, false), kind, "").units) std::abort();
    const auto cut = cut_chapter(bytes, kind, {1024, 512, 256});
    if (!cut || cut->count() < 2) std::abort();
    std::u32string units;
    for (std::size_t k = 0; k < cut->count(); ++k) {
        const ChapterDom piece = parse_chapter(piece_bytes(*cut, bytes, k), kind, "");
        for (std::uint32_t u = 0; u < piece.units.size(); u += 5) {
            const DomPoint at = point_of_unit(piece, u);
            const std::string text = whole_position_text(*cut, k, piece, at);
            if (text != position_text(whole, point_of_unit(whole, std::uint32_t(units.size() + u)))) std::abort();
            const auto path = parse_path(text);
            if (!path) std::abort();
            const auto in = piece_path(*cut, path->steps, path->offset);
            if (!in || in->piece != k) std::abort();
            const auto back = follow_path(piece, in->steps, in->offset);
            if (!back || unit_of(piece, *back) != u) std::abort();
        }
        units += piece.units;
    }
    if (units != whole.units) std::abort();
}

}  // namespace

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    if (bytes.size() > (32 << 10)) return;
    check(DomKind::Html, bytes);
    check(DomKind::Xhtml, bytes);
}
