/*
 * Runs a Document's page work on the engine: counting and laying out, moving between pages,
 * drawing into grey buffers, and finishing the cache. The methods share one path: unsigned
 * arguments are converted to int, the view is called, and a non-zero code becomes an error through
 * text::c_failure. Results come back through int pointers and are read only once the code has been
 * checked. The step calls do a limited amount of work and say whether they are done, so their
 * caller repeats them. Destroying the Document closes the main view and clears the engine's open
 * flag.
 */
#include "crengine/document.h"

#include <algorithm>
#include <cstring>

#include "crengine/text.h"

namespace crengine::document {

using engine::to_c_int;
using engine::to_u32;
using error::Error;
using error::Kind;

// Used in error text, such as the one page_image_rects gives for a rectangle it refuses.
std::string Rect::debug() const {
    return "Rect { x: " + std::to_string(x) + ", y: " + std::to_string(y) + ", w: " + std::to_string(w) +
           ", h: " + std::to_string(h) + " }";
}

Document::~Document() {
    // With no engine there is nothing to close and no flag to clear.
    if (!engine_) return;
    (void)engine_->main_.close();
    // Cleared after the close, and whatever the close returned, since a destructor cannot hand an
    // error back.
    engine_->document_open_ = false;
}

// False is not a failure: the budget was used up with counting still to do, and the caller is
// expected to call again.
error::Result<bool> Document::count_step(std::uint32_t budget_ms) {
    auto budget = to_c_int("cre_count_step", "budget", budget_ms);
    if (!budget) return std::unexpected(budget.error());
    int done = 0;
    if (int code = view().count_step(*budget, &done); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_count_step", code));
    return done != 0;
}

error::Result<Document::LaidOut> Document::laid_out() const {
    int page = 0, pages = 0, whole = 0, book_page = 0, counted = 0;
    if (int code = view().laid_out(&page, &pages, &whole, &book_page, &counted); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_laid_out", code));
    // A negative number becomes 0, so one odd value such as -1 does not fail the whole record.
    const auto u = [](int n) { return static_cast<std::uint32_t>(std::max(n, 0)); };
    // The fields are filled by position, so this order has to follow the declaration of LaidOut.
    return LaidOut{u(page), u(pages), whole != 0, u(book_page), u(counted)};
}

error::Status Document::go_to_laid_out_page(std::uint32_t page) {
    auto p = to_c_int("cre_go_to_laid_out_page", "page", page);
    if (!p) return std::unexpected(p.error());
    if (int code = view().go_to_laid_out_page(*p); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_go_to_laid_out_page", code));
    return {};
}

error::Status Document::lay_out_at(const Position& place) {
    if (int code = view().lay_out_at(place.as_str().c_str()); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_lay_out_at", code));
    return {};
}

error::Status Document::go_to_book_page(std::uint32_t page) {
    auto p = to_c_int("cre_go_to_book_page", "page", page);
    if (!p) return std::unexpected(p.error());
    if (int code = view().go_to_book_page(*p); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_go_to_book_page", code));
    return {};
}

// False means the call succeeded but the place did not change, which is kept apart from an error.
error::Result<bool> Document::go_to_next_part(bool backward) {
    int moved = 0;
    if (int code = view().go_to_next_part(backward, &moved); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_go_to_next_part", code));
    return moved != 0;
}

error::Result<bool> Document::counted(const Position& place) const {
    int counted = 0;
    if (int code = view().position_counted(place.as_str().c_str(), &counted); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_position_counted", code));
    return counted != 0;
}

error::Result<std::uint32_t> Document::laid_out_page_of(const Position& place) const {
    int page = 0;
    if (int code = view().laid_out_page_of(place.as_str().c_str(), &page); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_laid_out_page_of", code));
    return to_u32("cre_laid_out_page_of", "page", page);
}

error::Result<std::uint32_t> Document::page_count() const {
    int n = 0;
    if (int code = view().page_count(&n); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_page_count", code));
    return to_u32("cre_page_count", "page count", n);
}

error::Result<std::uint32_t> Document::current_page() const {
    int n = 0;
    if (int code = view().current_page(&n); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_current_page", code));
    return to_u32("cre_current_page", "current page", n);
}

error::Status Document::go_to_page(std::uint32_t page) {
    auto p = to_c_int("cre_go_to_page", "page", page);
    if (!p) return std::unexpected(p.error());
    if (int code = view().go_to_page(*p); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_go_to_page", code));
    return {};
}

error::Status Document::render_page(std::span<unsigned char> bytes, std::uint32_t pitch) {
    const char* call = "cre_render_page";
    // The width and height come from the engine's recorded page size and not from the caller, so a
    // size has to be set before the first render.
    if (!engine_->page_size())
        return std::unexpected(
            Error::here(call, Kind::State, "no page size has been set, so there is nothing to render into"));
    auto [width, height] = *engine_->page_size();
    // A pixel takes one byte, so a row needs at least width bytes. A larger pitch is allowed and
    // leaves spare bytes at the end of each row.
    if (pitch < width)
        return std::unexpected(Error::here(call, Kind::BufferSize,
                                           "the pitch is " + std::to_string(pitch) + " bytes and the page is " +
                                               std::to_string(width) + " pixels wide"));
    // Multiplied in 64 bits, because a 32-bit product could wrap and pass the size test below:
    // 70000 by 70000 is 4900000000, which would wrap to 605032704.
    const std::uint64_t needed = std::uint64_t(pitch) * height;
    if (needed > 0xFFFFFFFFull)
        return std::unexpected(Error::here(
            call, Kind::BufferSize,
            "a pitch of " + std::to_string(pitch) + " over " + std::to_string(height) + " rows does not fit a usize"));
    // The last row is counted at full pitch too: a page of 600 by 800 at a pitch of 608 needs
    // 486400 bytes, not 480000.
    if (bytes.size() < needed)
        return std::unexpected(Error::here(call, Kind::BufferSize,
                                           "the buffer is " + std::to_string(bytes.size()) + " bytes and a " +
                                               std::to_string(width) + "x" + std::to_string(height) +
                                               " page at a pitch of " + std::to_string(pitch) + " needs " +
                                               std::to_string(needed)));
    auto w = to_c_int(call, "width", width);
    if (!w) return std::unexpected(w.error());
    auto h = to_c_int(call, "height", height);
    if (!h) return std::unexpected(h.error());
    // Guards the cast to int in the call below. The product test does not cover this: a pitch of
    // 3000000000 over one row passes it and is stopped here.
    if (pitch > 2147483647u)
        return std::unexpected(
            Error::here(call, Kind::BufferSize,
                        "the pitch is " + std::to_string(pitch) + ", which does not fit the int the engine takes"));
    if (int code = view().render_page(bytes.data(), bytes.size(), *w, *h, int(pitch)); code != 0)
        return std::unexpected(text::c_failure(view(), call, code));
    return {};
}

// Has the cover drawn into a field of the given size, then cuts the empty border away, so the
// picture returned can be smaller than the field in either direction.
error::Result<std::optional<Grey>> Document::cover(std::uint32_t width, std::uint32_t height) {
    const char* call = "cre_cover_image";
    if (width == 0 || height == 0)
        return std::unexpected(Error::here(call, Kind::BufferSize,
                                           "the field is " + std::to_string(width) + "x" + std::to_string(height) +
                                               " and both sides must be positive"));
    auto w = to_c_int(call, "width", width);
    if (!w) return std::unexpected(w.error());
    auto h = to_c_int(call, "height", height);
    if (!h) return std::unexpected(h.error());
    const std::uint64_t area = std::uint64_t(width) * height;
    if (area > 0xFFFFFFFFull)
        return std::unexpected(
            Error::here(call, Kind::BufferSize,
                        "a " + std::to_string(width) + "x" + std::to_string(height) + " field does not fit a usize"));
    std::vector<unsigned char> buf(area, 0);
    int dw = 0, dh = 0;
    // The second *w is the pitch: the rows of the field lie packed, which the copying below relies
    // on.
    int code = view().cover_image(buf.data(), buf.size(), *w, *h, *w, &dw, &dh);
    // A book without a cover is an ordinary answer, so this code is picked out before the general
    // test and gives an empty optional.
    if (code == CRE_ERR_NO_COVER) return std::optional<Grey>{};
    if (code != 0) return std::unexpected(text::c_failure(view(), call, code));
    auto cw = to_u32(call, "cover width", dw);
    if (!cw) return std::unexpected(cw.error());
    auto ch = to_u32(call, "cover height", dh);
    if (!ch) return std::unexpected(ch.error());
    // This has to come before the subtractions below: they are unsigned, so a drawn width above
    // the field's would wrap to a huge offset.
    if (*cw < 1 || *ch < 1 || *cw > width || *ch > height)
        return std::unexpected(Error::here(call, Kind::Internal,
                                           "the shim drew " + std::to_string(*cw) + "x" + std::to_string(*ch) +
                                               " into a " + std::to_string(width) + "x" + std::to_string(height) +
                                               " field, which cannot be right"));
    // The picture is taken to lie centred, with odd slack rounded down. A cover of 60 by 100 in a
    // field of 101 by 100 starts at x0 = 20, y0 = 0.
    const std::size_t x0 = (width - *cw) / 2, y0 = (height - *ch) / 2;
    // Packs the rows in place, top to bottom. A row's new place never lies after its old one, so
    // going upwards overwrites no row still to be moved. A row can overlap itself, which is why
    // this is memmove: 60 bytes going from offset 20 to 0 share bytes 20 to 59.
    for (std::size_t r = 0; r < *ch; ++r) std::memmove(buf.data() + r * *cw, buf.data() + (y0 + r) * width + x0, *cw);
    buf.resize(std::size_t(*cw) * *ch);
    buf.shrink_to_fit();
    return std::optional<Grey>(Grey{*cw, *ch, std::move(buf)});
}

error::Result<std::vector<Rect>> Document::page_image_rects() {
    const char* call = "cre_page_image_rects";
    // Counted in rectangles of four ints each, so the array holds 256 ints while the call is told
    // 64.
    constexpr int room = 64;
    int ints[room * 4] = {0};
    int count = 0;
    if (int code = view().page_image_rects(ints, room, &count); code != 0)
        return std::unexpected(text::c_failure(view(), call, code));
    auto n = to_u32(call, "count", count);
    if (!n) return std::unexpected(n.error());
    // Checked before the loop, which would otherwise read past the end of ints.
    if (*n > std::uint32_t(room))
        return std::unexpected(Error::here(
            call, Kind::Internal,
            "the shim reported " + std::to_string(*n) + " rectangles into room for " + std::to_string(room)));
    std::vector<Rect> out;
    out.reserve(*n);
    for (std::uint32_t i = 0; i < *n; ++i) {
        Rect r{ints[i * 4], ints[i * 4 + 1], ints[i * 4 + 2], ints[i * 4 + 3]};
        // One impossible rectangle fails the whole list. The smallest that passes has its corner
        // at 0, 0 and sides of 1.
        if (r.x < 0 || r.y < 0 || r.w < 1 || r.h < 1)
            return std::unexpected(Error::here(
                call, Kind::Internal, "the shim reported " + r.debug() + ", which cannot be a picture on a page"));
        out.push_back(r);
    }
    return out;
}

error::Result<RenderPhases> Document::render_phases(bool reset) {
    // Starts zeroed, so a field the call leaves unwritten reads as 0 and not as garbage.
    RenderPhases out{};
    if (int code = view().render_phases(&out, reset); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_render_phases", code));
    return out;
}

error::Result<NodeStorageTraffic> Document::storage_traffic(bool reset) {
    NodeStorageTraffic out{};
    if (int code = view().storage_traffic(&out, reset); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_storage_traffic", code));
    return out;
}

error::Result<bool> Document::finish_cache() {
    int loaded = 0;
    if (int code = view().finish_cache(&loaded); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_finish_cache", code));
    return loaded != 0;
}

error::Result<bool> Document::cache_written() const {
    int written = 0;
    if (int code = view().cache_written(&written); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_cache_written", code));
    return written != 0;
}

// Three answers are possible: no value when the work is not done yet and needs another call,
// otherwise true or false for whether the cache was loaded.
error::Result<std::optional<bool>> Document::finish_cache_part(std::chrono::milliseconds budget) {
    int loaded = 0, done = 0;
    // Clamped in the wide type of the duration before narrowing to int, so a very long budget
    // cannot wrap. A budget of -5 becomes 0 and one of 90000 becomes 60000.
    const int ms = int(std::clamp<std::chrono::milliseconds::rep>(budget.count(), 0, 60000));
    if (int code = view().finish_cache_step(ms, &loaded, &done); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_finish_cache", code));
    // loaded is looked at only once done is set, as it settles nothing before that.
    if (!done) return std::nullopt;
    return loaded != 0;
}

}  // namespace crengine::document
