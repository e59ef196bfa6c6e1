// One walk of a chapter's markup, element by element, for every reader of
// a chapter that must see its elements as the chapter's DOM sees them: the
// DOM itself (dom.h) and the chapter cutter (chapter_cut.h), which names a
// piece's places as the whole chapter's DOM names them, and so must find
// the same elements open and closed at the same bytes.
//
// The walk finds the top element (the body of an EPUB chapter, an HTML
// page's html, a FictionBook), names each element as position texts name
// it, closes what HTML closes by itself (a paragraph or a list item by the
// next of its name; void elements hold nothing), matches an end tag to the
// nearest open element of its name (one that matches none closes nothing,
// and HTML's body and page end only where the chapter does),
// passes over a FictionBook's binaries, handing on their bytes, and reads
// the text of HTML's raw text elements as HTML does: a script's or a
// style's text runs to its end tag, so a "<" in it begins no element.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dom.h"
#include "xml.h"

namespace crengine_shim {

struct WalkStep {
    enum class Kind {
        Outside,  // a start or end tag before the top element (tag)
        Start,    // an element begins (tag, name, depth, empty)
        End,      // an element ends (name, depth, tag when its own end tag ends it)
        Text,     // text in the top element (begin, end, text)
        Binary,   // a FictionBook's binary (begin, end, id)
    };
    Kind kind = Kind::Text;
    // Outside and Start: the tag; End: the end tag that ends the element,
    // none when it ends otherwise (an element begun or ended around it,
    // the chapter's end).
    const xml::Token* tag = nullptr;
    // Start and End: the element's name as the DOM names it (HTML's in
    // lower case, a FictionBook's as written without its prefix).
    std::string_view name;
    // Start: the elements open around it (0 for the top element); End: the
    // elements left open around it.
    std::size_t depth = 0;
    // Start: it holds nothing (written "<x/>", or an HTML void element),
    // and no End follows.
    bool empty = false;
    // Text: its bytes; Binary: from its start tag to after its end tag (or
    // the chapter's end).
    std::size_t begin = 0, end = 0;
    // Text: as the reader sees it (a CDATA section's content, references
    // replaced outside raw text); valid until the next step.
    std::string_view text;
    // Text: the text of an element whose text is kept as written (a
    // script's, a style's).
    bool raw = false;
    std::string id;  // Binary
};

class ChapterWalk {
public:
    ChapterWalk(std::string_view bytes, DomKind kind);
    // The next step; false after the last (every element still open has
    // ended by then).
    bool next(WalkStep& step);

private:
    bool from_token(WalkStep& step);
    void end_step(WalkStep& step);

    std::string_view bytes_;
    DomKind kind_;
    bool html_names_;
    std::string_view top_;
    xml::Scanner scanner_;
    xml::Token token_, closer_;
    std::vector<std::string> open_;
    std::size_t foreign_ = 0;  // open svg and math elements, whose text is XML's
    bool root_done_ = false, at_end_ = false;
    // After an end tag of HTML's body or page, which ends neither.
    bool after_end_ = false;
    // An end step's element leaves the stack at the next step.
    bool popped_ = false;
    // Elements to end, down to this many open, by this end tag (or none).
    std::size_t close_to_ = static_cast<std::size_t>(-1);
    const xml::Token* close_tag_ = nullptr;
    // A start tag waiting for the elements it ends to end first.
    bool start_waits_ = false;
    std::string start_name_;
    // The raw text the scanner gives next.
    bool raw_next_ = false, raw_unescaped_ = false;
    std::string text_;
};

}  // namespace crengine_shim
