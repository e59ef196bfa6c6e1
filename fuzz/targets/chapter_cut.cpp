// A long chapter cut into pieces (the engine's chapter_cut.h), as the open cuts
// an EPUB chapter, an HTML page and a FictionBook, by lengths made small
// (a piece every 512 bytes or so) so that an input of markup is cut many
// times over; read as a FictionBook when it names one, an EPUB chapter when
// it names XHTML's namespace, an HTML page otherwise. The pieces must
// hold the chapter's text whole and in order, every place's position
// text name it as the whole chapter's DOM does and lead back to it, and
// the highest heading the cut noted be the highest the pieces' DOMs hold
// (the contents' walk of the pieces relies on none being higher):
// anything else aborts.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dom.h"
#include "fuzz.h"
#include "chapter_cut.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using namespace crengine_shim;
    if (bytes.empty() || bytes.size() > (256 << 10)) return;
    const DomKind kind = bytes.find("FictionBook") != std::string_view::npos ? DomKind::Fb2
                         : bytes.find("http://www.w3.org/1999/xhtml") != std::string_view::npos ? DomKind::Xhtml
                                                                                                : DomKind::Html;
    const auto cut = cut_chapter(bytes, kind, {1024, 512, 256});
    if (!cut) return;
    const ChapterDom whole = parse_chapter(bytes, kind, "");
    std::u32string units;
    int top_heading = 7;
    for (std::size_t k = 0; k < cut->count(); ++k) {
        const ChapterDom piece = parse_chapter(piece_bytes(*cut, bytes, k), kind, "");
        for (const DomNode& n : piece.nodes)
            if (n.element) top_heading = std::min(top_heading, heading_level(n.name));
        for (std::uint32_t u = 0; u < piece.units.size(); u += 7) {
            const DomPoint at = point_of_unit(piece, u);
            const std::string text = whole_position_text(*cut, k, piece, at);
            if (text != position_text(whole, point_of_unit(whole, std::uint32_t(units.size() + u)))) std::abort();
            // (A name no position text can hold, an empty one, is the
            // chapter's DOM's own matter.)
            const auto path = parse_path(text);
            if (!path) continue;
            const auto in = piece_path(*cut, path->steps, path->offset);
            if (!in || in->piece != k) std::abort();
            const auto back = follow_path(piece, in->steps, in->offset);
            if (!back || unit_of(piece, *back) != u) std::abort();
        }
        units += piece.units;
    }
    if (units != whole.units || top_heading != cut->top_heading) std::abort();
}
