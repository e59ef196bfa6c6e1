/*
 * Lets the words, notes and layout modes work on one open engine document through their own small
 * interfaces. Positions travel as strings: they are wrapped in Position on the way in and written
 * out with as_str on the way back. Engine errors are turned into the platform's error type, while
 * the second layout's calls go to the book functions and their results come back unchanged.
 */
#include "modes/engine_books.h"

#include "book/aside.h"

namespace velmar_reader::app {

using orvell_platform::ErrorKind;
using orvell_platform::fail;

using crengine::document::Position;

orvell_platform::Result<std::uint32_t> DocumentWords::page_count() {
    auto n = doc_.page_count();
    // Only the text of the engine's error survives; its kind becomes Other, so callers cannot
    // branch on the cause. The methods below do the same.
    if (!n) return fail(ErrorKind::Other, n.error().text());
    return *n;
}

orvell_platform::Status DocumentWords::go_to_page(std::uint32_t page) {
    if (auto r = doc_.go_to_page(page); !r) return fail(ErrorKind::Other, r.error().text());
    // An empty Status means success.
    return {};
}

orvell_platform::Result<std::string> DocumentWords::position() {
    auto p = doc_.position();
    if (!p) return fail(ErrorKind::Other, p.error().text());
    return p->as_str();
}

orvell_platform::Result<std::string> DocumentWords::range_text(const std::string& from, const std::string& to) {
    auto t = doc_.range_text(Position(from), Position(to));
    if (!t) return fail(ErrorKind::Other, t.error().text());
    return *t;
}

orvell_platform::Result<std::string> DocumentWords::position_text(const std::string& at) {
    auto t = doc_.position_text(Position(at));
    if (!t) return fail(ErrorKind::Other, t.error().text());
    return *t;
}

orvell_platform::Result<std::string> DocumentWords::end_position() {
    auto p = doc_.end_position();
    if (!p) return fail(ErrorKind::Other, p.error().text());
    return p->as_str();
}

orvell_platform::Result<bool> DocumentWords::runs_on(const std::string& at) {
    auto r = doc_.text_runs_on(Position(at));
    if (!r) return fail(ErrorKind::Other, r.error().text());
    return *r;
}

orvell_platform::Result<std::uint32_t> DocumentNotes::page_of(const std::string& position) {
    auto p = doc_.position_page(Position(position));
    if (!p) return fail(ErrorKind::Other, p.error().text());
    return *p;
}

// An engine error becomes an empty answer and its text is dropped. Callers must keep that apart
// from equal, which is a real order.
std::optional<std::strong_ordering> DocumentNotes::compare(const std::string& a, const std::string& b) {
    auto order = doc_.compare_positions(Position(a), Position(b));
    if (!order) return std::nullopt;
    return *order;
}

// Opening needs the book's path as well as the document; laying out again does not, since it works
// on the second layout already open.
orvell_platform::Result<std::uint32_t> DocumentLayouts::open(std::uint32_t width, std::uint32_t height) {
    return book::open_aside(doc_, book_, typography_, fixed_px_, header_, footer_, width, height);
}

orvell_platform::Result<std::uint32_t> DocumentLayouts::lay_out_again(std::uint32_t width, std::uint32_t height) {
    return book::lay_out_aside(doc_, typography_, fixed_px_, header_, footer_, width, height);
}

}  // namespace velmar_reader::app
