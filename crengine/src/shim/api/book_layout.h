// What the rooms that open a book, lay it out and count it share among
// themselves: the page area and the size of type a layout is made for, the
// styles it is made with, and the book opened again in MuPDF with them.
// What every entry point calls (check_render, nav_of, count_step, ...)
// stays in shim.h.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shim.h"

namespace crengine_shim {

// The page inside its margins, where a layout goes.
struct Area {
    int left, top, width, height;
};

inline Area content_area(const cre_view* v) {
    int l = std::max(0, v->margin_left), t = std::max(0, v->margin_top);
    int r = std::max(0, v->margin_right), b = std::max(0, v->margin_bottom);
    return {l, t, std::max(1, v->page_width - l - r), std::max(1, v->page_height - t - b)};
}

// Without a size of its own the book is set at 20 pixels.
inline float em_of(const cre_view* v) { return float(v->font_size > 0 ? v->font_size : 20); }

// What a book is laid out with (styles.cpp).
struct Styles {
    std::string engine_css;  // lowest precedence: the prepared copy's own stylesheet
    std::string user_css;    // what must win over the book
    bool use_document_css = true;
    std::string hyphenation;  // the active dictionary's tag, empty for none
    Extras extras;            // table scales, SVG renderer
    bool operator==(const Styles&) const = default;
};

// The styles of the whole book, or of a copy holding only the chapter
// given (whose families are those of the entries read so far).
Styles styles_for(const cre_view* v, Document& d, int only = -1);
// What a layout depends on: the stylesheets and the page.
std::string layout_key(const cre_view* v, const Styles& s);

// The book in MuPDF and its layout (layout.cpp).
// Opens the book in MuPDF again with these styles: the whole prepared copy
// (every entry read first), or a copy for laying out the one chapter given.
int reopen(cre_view* v, Document& d, const Styles& s, std::string& error, int chapter = -1);
// The chapters cut since the spine was last read (Book::later_cuts) taken
// into the book before a copy is made of it: everything tied to the
// spine's indices (the navigation model, the contents, a search's place,
// the entries read ahead) follows, a place kept across is found again in
// the pieces and a chapter's index moves with its chapter (to the piece
// of the place when one is given). False when there was nothing to take.
bool take_later_cuts(cre_view* v, Document& d, std::optional<Place>* keep = nullptr, int* chapter = nullptr,
                     int* also = nullptr);
// The chapter about to be laid out alone cut if it is too long for a step
// (cut_when_laid_out), and taken into the book with those cut before it,
// as take_later_cuts does: chapter becomes the piece of the place (else
// its first), also moves with its chapter.
bool cut_as_laid_out(cre_view* v, Document& d, int& chapter, std::optional<Place>* place = nullptr,
                     int* also = nullptr);
// When a layout call failed because MuPDF's layout went on past its bound,
// the book is to be laid out once more without broken words: true when
// that is to be tried (and logged), false when it was already tried or the
// failure was another.
bool retry_unbroken(Document& d);
// The refusal of a book whose layout does not finish even so.
int never_finishes(cre_view* v, Document& d);
// Whether the open lays the book out whole rather than a chapter first: a
// book of one file, fixed pages, and a book whose cache file holds the page
// counts of this layout, which cost no more whole.
bool laid_out_whole(cre_view* v, Document& d);

}  // namespace crengine_shim
