/*
 * Lets code that knows only the narrow book interfaces work on one open engine document. Positions
 * travel as plain strings: each call wraps them in the engine's Position and hands back text, a
 * number or an ordering. Engine errors are reduced to their text. The layout calls go through the
 * book functions, whose result is returned unchanged.
 */
#include "app/engine_books.h"

#include "book/aside.h"

namespace velmar_reader::app {

using crengine::document::Position;

std::expected<std::uint32_t, std::string> DocumentWords::page_count()
{
    auto n = doc_.page_count();
    if (!n) return std::unexpected(n.error().text());
    return *n;
}

std::expected<void, std::string> DocumentWords::go_to_page(std::uint32_t page)
{
    if (auto r = doc_.go_to_page(page); !r) return std::unexpected(r.error().text());
    return {};
}

std::expected<std::string, std::string> DocumentWords::position()
{
    auto p = doc_.position();
    if (!p) return std::unexpected(p.error().text());
    return p->as_str();
}

std::expected<std::string, std::string> DocumentWords::range_text(const std::string& from, const std::string& to)
{
    auto t = doc_.range_text(Position(from), Position(to));
    if (!t) return std::unexpected(t.error().text());
    return *t;
}

std::expected<std::string, std::string> DocumentWords::position_text(const std::string& at)
{
    auto t = doc_.position_text(Position(at));
    if (!t) return std::unexpected(t.error().text());
    return *t;
}

std::expected<std::uint32_t, std::string> DocumentNotes::page_of(const std::string& position)
{
    auto p = doc_.position_page(Position(position));
    if (!p) return std::unexpected(p.error().text());
    return *p;
}

// A comparison without a result comes back as an empty optional, so unlike in the other calls no
// error text reaches the caller.
std::optional<std::strong_ordering> DocumentNotes::compare(const std::string& a, const std::string& b)
{
    auto order = doc_.compare_positions(Position(a), Position(b));
    if (!order) return std::nullopt;
    return *order;
}

std::expected<std::uint32_t, std::string> DocumentLayouts::open(std::uint32_t width, std::uint32_t height)
{
    return book::open_aside(doc_, book_, typography_, fixed_px_, header_, footer_, width, height);
}

// Passes the same stored typography, header and footer settings as open but not book_, so between
// the two calls only the size can differ.
std::expected<std::uint32_t, std::string> DocumentLayouts::lay_out_again(std::uint32_t width, std::uint32_t height)
{
    return book::lay_out_aside(doc_, typography_, fixed_px_, header_, footer_, width, height);
}

}  // namespace velmar_reader::app
