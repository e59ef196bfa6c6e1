// The styles a book is laid out with: the stylesheet MuPDF is given below
// the book's own and the lines that must win over it, the faces it names,
// the type scale of its wide tables, its hyphenation patterns, and the key
// a layout is known by. Apart from the layout itself: what a book looks
// like is decided here, when it is laid out in layout.cpp (the view's own
// stylesheet text is assembled in settings.cpp).
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "book_layout.h"
#include "hyphenate.h"
#include "loaders.h"
#include "svg.h"
#include "tables.h"
#include "orvell_platform_linux/log.h"
#include "shim.h"

namespace crengine_shim {

namespace {

// What the engine adds below the book's own styles: the default face, line
// spacing and weight. They sit on the root element only, so any style the
// book gives an element wins over them, as over an engine's defaults.
std::string engine_defaults(const cre_view* v) {
    std::string css;
    if (!v->font_face.empty()) {
        std::string face;
        for (char c : v->font_face)
            if (c != '"' && c != '\\') face += c;
        css += "html { font-family: \"" + face + "\"; }\n";
    }
    if (v->line_spacing > 0) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "html { line-height: %.3f; }\n", 1.2 * v->line_spacing / 100.0);
        css += buf;
    }
    int weight = engine().base_weight;
    if (weight >= 600) css += "html { font-weight: bold; }\n";
    return css;
}

// What a book whose layout did not finish is laid out with: MuPDF breaks a
// word too wide for its line only under overflow-wrap: break-word, and that
// is where it loops (a right-to-left word's split point falls at its start).
// In the user CSS, so it wins over the book's own rules; such a word then
// runs past its line instead.
constexpr const char* kUnbrokenWords = "* { overflow-wrap: normal !important; }\n";

// The type scale of every table too wide for the page, by chapter: of the
// whole book (every entry read, or ready in a cache file), or of the one
// chapter given. The whole book's are kept with the book for the width and
// size they were made for.
std::map<std::string, std::vector<int>> table_scales_of(const cre_view* v, Document& d, int only = -1) {
    std::map<std::string, std::vector<int>> out;
    if (d.book.format != Format::Epub) return out;
    // Scaled for the narrower of the page's two shapes, so that turning the
    // panel changes no style and needs no new prepared copy: only a layout.
    const Area a = content_area(v);
    const int narrow = std::max(1, std::min(v->page_width, v->page_height) - (v->page_width - a.width));
    const int width = std::min(a.width, narrow);
    const float em = em_of(v);
    Book::TableScales& kept = d.book.tables;
    if (only < 0 && kept.width == width && kept.em == em) return kept.scales;
    BookNav& nav = nav_of(d);
    // The last entry of a name holds.
    std::map<std::string_view, const Entry*> by_name;
    for (const auto& e : d.book.entries) by_name[e.name] = &e;
    for (int c = only < 0 ? 0 : only; c < (only < 0 ? nav.chapter_count() : only + 1); ++c) {
        const std::string& name = d.book.spine[std::size_t(c)].name;
        auto it = by_name.find(name);
        if (it == by_name.end() || !entry_holds_table(d.book, *it->second) || out.count(name)) continue;
        const ChapterDom* dom = nav.dom(c);
        if (!dom) continue;
        auto scales = table_scales(*dom, double(width), double(em));
        if (std::any_of(scales.begin(), scales.end(), [](int k) { return k < 1024; })) out[name] = std::move(scales);
    }
    if (only < 0) kept = {width, em, out};
    return out;
}

// The patterns a book is laid out with, the one place they are chosen:
// the book's own language's where its dictionary ships (its FictionBook
// <lang>, HTML lang, EPUB, MOBI, DOCX, ODT or RTF metadata, as its loader
// read it), else the ones the view was given; chosen before the book's
// first layout (not at an open that lays nothing out), once. Every format
// MuPDF lays out from a copy of ours gets them (layout.cpp's reopen);
// cre_get_hyphenation_reason says which and why.
void choose_hyphenation(const cre_view* v, Document& d) {
    if (!v->hyphenation_by_book || d.hyphenation_chosen || !hyph_dictionaries_present()) return;
    d.hyphenation_chosen = true;
    std::string tag = hyph_tag_for_language(d.book.language, v->hyphenation_language);
    // A book of a language no patterns ship for breaks no word by another
    // language's (English patterns broke Turkish words where Turkish never
    // does); one that names none takes the view's.
    if (tag.empty() && names_language(d.book.language)) {
        hyph_deactivate();
        return;
    }
    if (tag.empty()) tag = v->hyphenation_language;
    if (!tag.empty() && hyph_activate(tag) != 0)
        orvell_platform_linux::log::say("crengine: the " + tag + " hyphenation dictionary would not load; " + d.path +
                                        " is hyphenated as the book before it was");
}

}  // namespace

Styles styles_for(const cre_view* v, Document& d, int only) {
    choose_hyphenation(v, d);
    Styles s;
    s.extras.table_scales = table_scales_of(v, d, only);
    s.extras.em = em_of(v);
    if (s.extras.table_scales.empty()) s.extras.em = 0;  // no table depends on it
    s.extras.svg_renderer = d.book.format == Format::Epub && svg_renderer_installed();
    const std::string full = css_for_mupdf(assemble_stylesheet(v));
    const std::string forced = css_for_mupdf(forced_stylesheet_lines(v));
    s.use_document_css = d.embedded_styles;
    s.hyphenation = active_hyphenation_tag();
    std::vector<std::string> families = d.book.css_families;
    if (!v->font_face.empty()) families.push_back(lower(v->font_face));
    const std::string marks = mark_face_rules(families);
    s.user_css = "@page { margin: 0; }\n" + font_face_rules(&families) + marks;
    const std::string defaults = engine_defaults(v);
    bool linked = d.book.format == Format::Epub || d.book.format == Format::Txt;
    if (linked && d.embedded_styles) {
        s.engine_css = full + defaults;
        s.user_css += forced;
    } else {
        // Without the book's styles there is nothing to win over; and a
        // book MuPDF reads as it is has no place for a stylesheet below its
        // own, so the defaults go on the root element only.
        s.engine_css = full + defaults;
        s.user_css += defaults + full;
    }
    if (d.words_unbroken) s.user_css += kUnbrokenWords;
    return s;
}

std::string layout_key(const cre_view* v, const Styles& s) {
    Area a = content_area(v);
    char page[96];
    std::snprintf(page, sizeof page, "%d %d %g %d", a.width, a.height, double(em_of(v)), s.use_document_css ? 1 : 0);
    std::string tables;
    for (const auto& [name, scales] : s.extras.table_scales) {
        tables += name + ':';
        for (int k : scales) tables += std::to_string(k) + ',';
    }
    return s.engine_css + '\0' + s.user_css + '\0' + s.hyphenation + '\0' + page + '\0' + tables +
           (s.extras.svg_renderer ? "\0svg" : "");
}

}  // namespace crengine_shim
