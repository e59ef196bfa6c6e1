// A long chapter cut into pieces (the engine's pieces.h), as the open cuts
// an EPUB chapter, an HTML page and a FictionBook: the input's markup made
// long enough to be cut (its body written again and again), read as each
// of the three, and each piece's places named as the whole chapter's DOM
// names them. The pieces must hold the chapter's text whole and in order,
// and a place's position text lead back to it: anything else aborts.
#include <cstdlib>
#include <string>
#include <string_view>

#include "dom.h"
#include "fuzz.h"
#include "pieces.h"

namespace {

using namespace crengine_shim;

void check(const std::string& chapter, DomKind kind) {
    const auto cut = cut_chapter(chapter, kind);
    if (!cut) return;
    const ChapterDom whole = parse_chapter(chapter, kind, "");
    std::u32string units;
    for (std::size_t k = 0; k < cut->count(); ++k) {
        const ChapterDom piece = parse_chapter(piece_bytes(*cut, chapter, k), kind, "");
        for (std::uint32_t u = 0; u < piece.units.size(); u += 997) {
            const DomPoint at = point_of_unit(piece, u);
            const std::string text = whole_position_text(*cut, k, piece, at);
            if (text != position_text(whole, point_of_unit(whole, std::uint32_t(units.size() + u)))) std::abort();
            const auto path = parse_path(text);
            const auto in = path ? piece_path(*cut, path->steps, path->offset) : std::nullopt;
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
    if (bytes.empty() || bytes.size() > (64 << 10)) return;
    // The input's head once, then what its first body holds again and
    // again past the length a chapter is cut at, then its end (all of it
    // again and again when it holds no body).
    std::size_t from = bytes.find("<body"), to = bytes.rfind("</body>");
    if (from != std::string_view::npos) from = bytes.find('>', from);
    if (from == std::string_view::npos || to == std::string_view::npos || to <= from) from = to = 0;
    else ++from;
    const std::string_view inside = to > from ? bytes.substr(from, to - from) : bytes;
    if (inside.empty()) return;
    std::string chapter(bytes.substr(0, from));
    while (chapter.size() <= kPiecedAbove + kPieceBytes) chapter += inside;
    chapter += bytes.substr(to > from ? to : bytes.size());
    for (DomKind kind : {DomKind::Xhtml, DomKind::Html, DomKind::Fb2}) check(chapter, kind);
}
