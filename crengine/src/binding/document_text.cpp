// Document: positions, text, search, links, contents and metadata.
#include <array>
#include <functional>
#include <string>

#include "crengine/document.h"
#include "crengine/text.h"

namespace crengine::document {

using engine::to_c_int;
using engine::to_u32;
using error::Error;
using error::Kind;

namespace {

// Several texts out of one call: first buffers of the given sizes, then,
// on -5, every buffer made again at exactly the size the C side asked for.
template <std::size_t N, class Call>
error::Result<std::array<std::vector<char>, N>> out_many(const crengine_sys::view::View& view, const char* call,
                                                         std::array<std::size_t, N> sizes, Call fill, int& code) {
    // Both arrays are kept across the two fills: the first fill writes into needed the sizes that
    // the second set of buffers is made from.
    std::array<std::vector<char>, N> bufs;
    std::array<std::size_t, N> needed{};
    for (std::size_t i = 0; i < N; ++i) bufs[i].assign(sizes[i], '\0');
    // code is the caller's variable, so the caller can still tell one failing code from another
    // after this function has turned it into an error. word_at depends on that.
    code = fill(bufs, needed);
    if (code == -5) {
        // Every size has to be given, even if only one buffer was too small, because all of them
        // are made again below.
        for (std::size_t i = 0; i < N; ++i)
            if (needed[i] == 0)
                return std::unexpected(
                    Error::here(call, Kind::Internal, "the shim asked for bigger buffers without saying how big"));
        // Buffers may shrink as well as grow: with sizes 512, 512, 256 and needed 40, 700, 12 the
        // second round uses 40, 700 and 12.
        for (std::size_t i = 0; i < N; ++i) bufs[i].assign(needed[i], '\0');
        code = fill(bufs, needed);
    }
    // There is no third round. If the second fill returns -5 again, it is reported here like any
    // other failure.
    if (code != 0) return std::unexpected(text::c_failure(view, call, code));
    return bufs;
}

// A list given up at entry `at` of `count`, its caller having asked.
Error given_up(const char* call, std::uint32_t at, std::uint32_t count) {
    // `at` counts from 0 and names the first entry not read, so "entry 3 of 10" means that three
    // had been read.
    return Error::here(call, Kind::State,
                       "given up at entry " + std::to_string(at) + " of " + std::to_string(count) + ", as asked");
}

}  // namespace

error::Result<Position> Document::position() const {
    // out_string may run the lambda a second time with a bigger buffer, so the lambda must give
    // the same text when repeated. The other getters built on out_string lean on this too.
    auto t = text::out_string(view(), "cre_get_position",
                              [&](char* b, std::size_t s, std::size_t* n) { return view().get_position(b, s, n); });
    if (!t) return std::unexpected(t.error());
    return Position(std::move(*t));
}

error::Status Document::go_to_position(const Position& position) {
    // The converted text lives in p, which has to stay in scope until the C call has returned. The
    // conversion can fail, and then the view is not called.
    auto p = text::c_str("cre_go_to_position", "position", position.as_str());
    if (!p) return std::unexpected(p.error());
    if (int code = view().go_to_position(p->c_str()); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_go_to_position", code));
    return {};
}

error::Result<std::uint32_t> Document::position_page(const Position& position) const {
    auto p = text::c_str("cre_position_page", "position", position.as_str());
    if (!p) return std::unexpected(p.error());
    int page = 0;
    if (int code = view().position_page(p->c_str(), &page); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_position_page", code));
    return to_u32("cre_position_page", "page", page);
}

error::Result<std::string> Document::position_text(const Position& position) const {
    auto p = text::c_str("cre_position_text", "position", position.as_str());
    if (!p) return std::unexpected(p.error());
    // p is captured by reference and read in each pass, so it must outlive out_string, as it does
    // here.
    return text::out_string(view(), "cre_position_text", [&](char* b, std::size_t s, std::size_t* n) {
        return view().position_text(p->c_str(), b, s, n);
    });
}

error::Result<Position> Document::end_position() const {
    auto t = text::out_string(view(), "cre_end_position",
                              [&](char* b, std::size_t s, std::size_t* n) { return view().end_position(b, s, n); });
    if (!t) return std::unexpected(t.error());
    return Position(std::move(*t));
}

error::Result<bool> Document::text_runs_on(const Position& position) const {
    auto p = text::c_str("cre_text_runs_on", "position", position.as_str());
    if (!p) return std::unexpected(p.error());
    int runs_on = 0;
    if (int code = view().text_runs_on(p->c_str(), &runs_on); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_text_runs_on", code));
    return runs_on != 0;
}

error::Result<std::uint32_t> Document::position_version() const {
    int v = 0;
    if (int code = view().position_version(&v); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_position_version", code));
    return to_u32("cre_position_version", "position version", v);
}

error::Result<std::strong_ordering> Document::compare_positions(const Position& first, const Position& second) const {
    const char* call = "cre_compare_positions";
    // The two conversions carry different names, so an error says which of the positions was
    // refused.
    auto a = text::c_str(call, "first position", first.as_str());
    if (!a) return std::unexpected(a.error());
    auto b = text::c_str(call, "second position", second.as_str());
    if (!b) return std::unexpected(b.error());
    int order = 0;
    if (int code = view().compare_positions(a->c_str(), b->c_str(), &order); code != 0)
        return std::unexpected(text::c_failure(view(), call, code));
    // Only the sign of order counts, not its size: -7 gives less, 0 equal and 3 greater.
    return order < 0   ? std::strong_ordering::less
           : order > 0 ? std::strong_ordering::greater
                       : std::strong_ordering::equal;
}

error::Status Document::go_to_link(std::string_view link) {
    auto l = text::c_str("cre_go_to_link", "link", link);
    if (!l) return std::unexpected(l.error());
    if (int code = view().go_to_link(l->c_str()); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_go_to_link", code));
    return {};
}

error::Result<std::string> Document::range_text(const Position& start, const Position& end) const {
    const char* call = "cre_range_text";
    auto a = text::c_str(call, "start position", start.as_str());
    if (!a) return std::unexpected(a.error());
    auto b = text::c_str(call, "end position", end.as_str());
    if (!b) return std::unexpected(b.error());
    return text::out_string(view(), call, [&](char* buf, std::size_t s, std::size_t* n) {
        return view().range_text(a->c_str(), b->c_str(), buf, s, n);
    });
}

error::Status Document::keep_parsed_chapters(std::size_t units) {
    if (int code = view().keep_parsed_chapters(units); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_keep_parsed_chapters", code));
    return {};
}

// Searches in one go, with no time limit; find_part is the form that can stop and be resumed.
error::Result<std::optional<Position>> Document::find(std::string_view what, const std::optional<Position>& from,
                                                      bool forward) const {
    const char* call = "cre_find";
    auto t = text::c_str(call, "search text", what);
    if (!t) return std::unexpected(t.error());
    // A missing start is converted as an empty view, so the C call is handed a C string in either
    // case.
    auto f = text::c_str(call, "position", from ? std::string_view(from->as_str()) : std::string_view());
    if (!f) return std::unexpected(f.error());
    auto r = text::out_string(view(), call, [&](char* b, std::size_t s, std::size_t* n) {
        return view().find(t->c_str(), f->c_str(), forward, b, s, n);
    });
    if (!r) {
        // No match is a normal outcome for a search, so it leaves as a success holding nothing,
        // and an error means that the search itself failed.
        if (r.error().kind == Kind::NotFound) return std::optional<Position>{};
        return std::unexpected(r.error());
    }
    return std::optional<Position>(Position(std::move(*r)));
}

// Searches for at most about the given budget and has three outcomes. `found` is set on a match.
// `goes_on_at` is set when time ran out, and the caller passes it back as `at` with the other
// arguments unchanged. With neither set, the search is over and nothing was found.
error::Result<Document::FindPart> Document::find_part(std::string_view what, const std::optional<Position>& from,
                                                      bool forward, std::optional<std::uint32_t> at,
                                                      std::uint32_t budget_ms) const {
    const char* call = "cre_find_step";
    auto t = text::c_str(call, "search text", what);
    if (!t) return std::unexpected(t.error());
    auto f = text::c_str(call, "position", from ? std::string_view(from->as_str()) : std::string_view());
    if (!f) return std::unexpected(f.error());
    auto budget = to_c_int(call, "budget", budget_ms);
    if (!budget) return std::unexpected(budget.error());
    // -1 says there is no chapter to resume at, so the search begins from the position. A given
    // `at` replaces it, and chapter 0 is a real value, which is why 0 cannot serve as the mark.
    int first = -1;
    if (at) {
        auto c = to_c_int(call, "chapter", *at);
        if (!c) return std::unexpected(c.error());
        first = *c;
    }
    // A second call for a bigger buffer searches again from the same place.
    int next = -1;
    auto r = text::out_string(view(), call, [&](char* b, std::size_t s, std::size_t* n) {
        // next is both input and output: it goes in as the chapter to start from and comes back as
        // the one to go on at. Without this reset a second pass would start from what the first
        // one wrote.
        next = first;
        return view().find_step(t->c_str(), f->c_str(), forward, *budget, &next, b, s, n);
    });
    FindPart part;
    // Tested before r, because a next of 0 or more settles the outcome whether out_string gave a
    // text or an error. A next of 7 returns goes_on_at = 7 and leaves found empty.
    if (next >= 0) {
        // The time ran out first: nothing in the buffer.
        auto c = to_u32(call, "chapter", next);
        if (!c) return std::unexpected(c.error());
        part.goes_on_at = *c;
        return part;
    }
    if (!r) {
        // The search ran to its end without a match, so the part goes back with neither field set,
        // which tells the caller to stop asking.
        if (r.error().kind == Kind::NotFound) return part;
        return std::unexpected(r.error());
    }
    part.found.emplace(std::move(*r));
    return part;
}

error::Status Document::read_page_characters(std::uint32_t page) const {
    auto p = to_c_int("cre_read_page_characters", "page", page);
    if (!p) return std::unexpected(p.error());
    if (int code = view().read_page_characters(*p); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_read_page_characters", code));
    return {};
}

error::Status Document::read_characters_in_render() const {
    if (int code = view().read_characters_in_render(); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_read_characters_in_render", code));
    return {};
}

error::Result<bool> Document::fixed_pages() const {
    int fixed = 0;
    if (int code = view().fixed_pages(&fixed); code != 0)
        return std::unexpected(text::c_failure(view(), "cre_fixed_pages", code));
    return fixed != 0;
}

// Returns the rectangles covering a range of text. Their number is not known beforehand, so the
// call is made with room for 16 and, if that is too little, once more with the room it asked for.
error::Result<std::vector<Rect>> Document::select(const Position& start, const Position& end) const {
    const char* call = "cre_select";
    auto a = text::c_str(call, "start position", start.as_str());
    if (!a) return std::unexpected(a.error());
    auto b = text::c_str(call, "end position", end.as_str());
    if (!b) return std::unexpected(b.error());
    std::vector<int> ints(16 * 4, 0);
    // count has two meanings: after code 0 it is the number of rectangles written, after -5 the
    // number that would be needed.
    int room = 16, count = 0;
    int code = view().select(a->c_str(), b->c_str(), ints.data(), room, &count);
    // With -5 and a count of 40, room becomes 40, ints is remade with 160 zeros and the call is
    // repeated. A second -5 falls through to the failure test below.
    if (code == -5) {
        auto n = to_u32(call, "rectangle count", count);
        if (!n) return std::unexpected(n.error());
        // Growing to 0 would only repeat the failure, so a count of 0 is reported as an inner
        // error instead.
        if (*n == 0)
            return std::unexpected(
                Error::here(call, Kind::Internal, "the shim asked for a bigger buffer without saying how big"));
        auto r = to_c_int(call, "rectangle count", *n);
        if (!r) return std::unexpected(r.error());
        room = *r;
        ints.assign(std::size_t(room) * 4, 0);
        code = view().select(a->c_str(), b->c_str(), ints.data(), room, &count);
    }
    if (code != 0) return std::unexpected(text::c_failure(view(), call, code));
    auto n = to_u32(call, "rectangle count", count);
    if (!n) return std::unexpected(n.error());
    // Keeps the loop inside ints, which holds exactly room times four values.
    if (*n > std::uint32_t(room))
        return std::unexpected(
            Error::here(call, Kind::Internal, "the shim reported more rectangles than it was given room for"));
    std::vector<Rect> out;
    out.reserve(*n);
    for (std::uint32_t i = 0; i < *n; ++i)
        out.push_back({ints[i * 4], ints[i * 4 + 1], ints[i * 4 + 2], ints[i * 4 + 3]});
    return out;
}

// The point is given in two unsigned coordinates. A point with no link on it is a success with an
// empty optional, not an error.
error::Result<std::optional<Link>> Document::link_at(std::uint32_t x, std::uint32_t y) const {
    const char* call = "cre_link_at";
    auto cx = to_c_int(call, "x", x);
    if (!cx) return std::unexpected(cx.error());
    auto cy = to_c_int(call, "y", y);
    if (!cy) return std::unexpected(cy.error());
    auto f = text::out_fields(
        view(), call, [&](char* b, std::size_t s, std::size_t* n) { return view().link_at(*cx, *cy, b, s, n); });
    if (!f) {
        if (f.error().kind == Kind::NotFound) return std::optional<Link>{};
        return std::unexpected(f.error());
    }
    // A record is three fields for the link followed by four for each ancestor, so sizes 3, 7 and
    // 11 are accepted and 8 is refused. Checking it here lets the code below index without further
    // tests.
    if (f->size() < 3 || f->size() % 4 != 3)
        return std::unexpected(
            Error::here(call, Kind::Internal, "the shim's link record has " + std::to_string(f->size()) + " fields"));
    // The third field is a flag sent as text, and only "1" counts as true.
    Link link{(*f)[0], (*f)[1], (*f)[2] == "1", {}};
    // Starts after the link's own fields. With 11 fields it runs at 3 and 7 and gives two
    // ancestors; with 3 it does not run, and the list stays empty.
    for (std::size_t i = 3; i + 3 < f->size(); i += 4)
        link.ancestors.push_back({(*f)[i], (*f)[i + 1], (*f)[i + 2], (*f)[i + 3]});
    return std::optional<Link>(std::move(link));
}

error::Result<std::optional<Word>> Document::word_at(std::uint32_t x, std::uint32_t y) const {
    const char* call = "cre_word_at";
    auto cx = to_c_int(call, "x", x);
    if (!cx) return std::unexpected(cx.error());
    auto cy = to_c_int(call, "y", y);
    if (!cy) return std::unexpected(cy.error());
    // Declared outside the call because out_many returns only an error, while the test below needs
    // the bare code.
    int code = 0;
    // The three buffers are, in order, the start position, the end position and the word. The
    // sizes are first guesses; a longer text costs a second call.
    auto bufs = out_many<3>(
        view(), call, {512, 512, 256},
        [&](std::array<std::vector<char>, 3>& b, std::array<std::size_t, 3>& n) {
            return view().word_at(*cx, *cy, b[0].data(), b[0].size(), &n[0], b[1].data(), b[1].size(), &n[1],
                                  b[2].data(), b[2].size(), &n[2]);
        },
        code);
    if (!bufs) {
        // -6 is the answer for a point with no word, so it becomes an empty optional. It is
        // checked inside the failure branch because out_many has already made an error of it.
        if (code == -6) return std::optional<Word>{};
        return std::unexpected(bufs.error());
    }
    auto s = text::decode(call, (*bufs)[0]);
    if (!s) return std::unexpected(s.error());
    auto e = text::decode(call, (*bufs)[1]);
    if (!e) return std::unexpected(e.error());
    auto w = text::decode(call, (*bufs)[2]);
    if (!w) return std::unexpected(w.error());
    return std::optional<Word>(Word{Position(std::move(*s)), Position(std::move(*e)), std::move(*w)});
}

namespace {

// One entry of the contents.
error::Result<TocEntry> toc_entry(const crengine_sys::view::View& view, std::uint32_t i) {
    const char* call = "cre_toc_entry";
    auto index = to_c_int(call, "index", i);
    if (!index) return std::unexpected(index.error());
    int depth = 0, page = 0, code = 0;
    // The title goes into the first buffer and the position into the second. If the buffers have
    // to grow, depth and page are simply written again by the second call. Here code is only what
    // out_many requires: no code counts as a normal answer, so each failure is passed on.
    auto bufs = out_many<2>(
        view, call, {512, 512},
        [&](std::array<std::vector<char>, 2>& b, std::array<std::size_t, 2>& k) {
            return view.toc_entry(*index, &depth, b[0].data(), b[0].size(), &k[0], &page, b[1].data(), b[1].size(),
                                  &k[1]);
        },
        code);
    if (!bufs) return std::unexpected(bufs.error());
    auto d = to_u32(call, "depth", depth);
    if (!d) return std::unexpected(d.error());
    auto title = text::decode(call, (*bufs)[0]);
    if (!title) return std::unexpected(title.error());
    auto p = to_u32(call, "page", page);
    if (!p) return std::unexpected(p.error());
    auto pos = text::decode(call, (*bufs)[1]);
    if (!pos) return std::unexpected(pos.error());
    // The order is that of TocEntry's fields, title and position before depth and page, and
    // differs from the order the C call fills them in.
    return TocEntry{std::move(*title), std::move(*pos), *d, *p};
}

// One entry of the publisher's page list.
error::Result<PageEntry> page_list_entry(const crengine_sys::view::View& view, std::uint32_t i) {
    const char* call = "cre_page_list_entry";
    auto index = to_c_int(call, "index", i);
    if (!index) return std::unexpected(index.error());
    int page = 0, code = 0;
    // Works as toc_entry does, without a depth. The label gets only 64 bytes at first, so a longer
    // one leads to a second call with exact sizes.
    auto bufs = out_many<2>(
        view, call, {64, 512},
        [&](std::array<std::vector<char>, 2>& b, std::array<std::size_t, 2>& k) {
            return view.page_list_entry(*index, b[0].data(), b[0].size(), &k[0], &page, b[1].data(), b[1].size(),
                                        &k[1]);
        },
        code);
    if (!bufs) return std::unexpected(bufs.error());
    auto label = text::decode(call, (*bufs)[0]);
    if (!label) return std::unexpected(label.error());
    auto p = to_u32(call, "page", page);
    if (!p) return std::unexpected(p.error());
    auto pos = text::decode(call, (*bufs)[1]);
    if (!pos) return std::unexpected(pos.error());
    return PageEntry{std::move(*label), std::move(*pos), *p};
}

// Has the same shape as page_list_size, so that the list templates below can take either one as
// their size argument.
error::Result<std::uint32_t> toc_size(const crengine_sys::view::View& view) {
    int count = 0;
    if (int code = view.toc_count(&count); code != 0)
        return std::unexpected(text::c_failure(view, "cre_toc_count", code));
    return to_u32("cre_toc_count", "entry count", count);
}

error::Result<std::uint32_t> page_list_size(const crengine_sys::view::View& view) {
    int count = 0;
    if (int code = view.page_list_count(&count); code != 0)
        return std::unexpected(text::c_failure(view, "cre_page_list_count", code));
    return to_u32("cre_page_list_count", "entry count", count);
}

// The entries from `from` on until `enough` says yes after one of them.
template <class Entry, class Size, class One>
error::Result<ListPart<Entry>> part_of(const crengine_sys::view::View& view, std::uint32_t from,
                                       const std::function<bool()>& enough, Size size, One one) {
    ListPart<Entry> out;
    auto n = size(view);
    if (!n) return std::unexpected(n.error());
    // Set before any entry is read, so a caller whose `from` is at or past the end gets no entries
    // but still learns the size.
    out.size = *n;
    for (std::uint32_t i = from; i < *n; ++i) {
        auto entry = one(view, i);
        if (!entry) return std::unexpected(entry.error());
        out.entries.push_back(std::move(*entry));
        // Asked after an entry has been stored, so a call makes progress even if `enough` says yes
        // at once. It is not asked after the last entry: with size 5 and from 3 it is asked after
        // entry 3 but not after entry 4. An empty function means no stopping.
        if (enough && i + 1 < *n && enough()) break;
    }
    return out;
}

// The whole list, given up before an entry once `give_up` says yes.
template <class Entry, class Size, class One>
error::Result<std::vector<Entry>> whole(const crengine_sys::view::View& view, const char* call,
                                        const std::function<bool()>& give_up, Size size, One one) {
    auto n = size(view);
    if (!n) return std::unexpected(n.error());
    std::vector<Entry> out;
    for (std::uint32_t i = 0; i < *n; ++i) {
        // Asked before each entry, the first included, so the list can be given up with nothing
        // read. The result is then an error and the entries read so far are dropped, unlike
        // part_of, which returns what it has.
        if (give_up && give_up()) return std::unexpected(given_up(call, i, *n));
        auto entry = one(view, i);
        if (!entry) return std::unexpected(entry.error());
        out.push_back(std::move(*entry));
    }
    return out;
}

}  // namespace

// Reads the contents in one go. The call name passed here is used only in the error for a list
// that was given up.
error::Result<std::vector<TocEntry>> Document::toc(const std::function<bool()>& give_up) const {
    return whole<TocEntry>(view(), "cre_toc_entry", give_up, toc_size, toc_entry);
}

error::Result<std::vector<PageEntry>> Document::page_list(const std::function<bool()>& give_up) const {
    return whole<PageEntry>(view(), "cre_page_list_entry", give_up, page_list_size, page_list_entry);
}

// Unlike page_list_part, this does not need the full count up front. Each round reads the contents
// on by one step, then takes the entries that have become known. The caller continues with `from`
// moved on by the number of entries it received, until `whole` is set and `size` is reached.
error::Result<ListPart<TocEntry>> Document::toc_part(std::uint32_t from, const std::function<bool()>& enough) const {
    ListPart<TocEntry> out;
    for (;;) {
        // One chapter of the contents read on at a time (a budget of 0), so
        // `enough` is asked between them as between the entries.
        int count = 0, whole = 0;
        if (int code = view().toc_count_step(0, &count, &whole); code != 0)
            return std::unexpected(text::c_failure(view(), "cre_toc_count_step", code));
        auto n = to_u32("cre_toc_count_step", "entry count", count);
        if (!n) return std::unexpected(n.error());
        // Overwritten in each round: until whole is set this is the count known so far, not the
        // final length.
        out.size = *n;
        // The local int hides the function template of the same name inside this loop.
        out.whole = whole != 0;
        // Resumes behind what earlier rounds stored: from 10 with 3 entries taken, the next is 13.
        // While the count is still below `from`, nothing is taken here and the outer loop reads on
        // until the count catches up or the contents are complete.
        for (std::uint32_t i = from + std::uint32_t(out.entries.size()); i < *n; ++i) {
            auto entry = toc_entry(view(), i);
            if (!entry) return std::unexpected(entry.error());
            out.entries.push_back(std::move(*entry));
            // The question is skipped only for the final entry of a complete list, where nothing
            // is left to put off. The last entry known so far still leads to it if more contents
            // may follow.
            if (enough && (i + 1 < *n || !out.whole) && enough()) return out;
        }
        // Also reached by rounds that gave no entries, so a caller with a high `from` can still
        // stop the reading on. The part may then be empty, with whole still false, and has to be
        // asked for again.
        if (out.whole || (enough && enough())) return out;
    }
}

error::Result<ListPart<PageEntry>> Document::page_list_part(std::uint32_t from,
                                                            const std::function<bool()>& enough) const {
    // The size comes from a single count call, so `enough` can stop only between entries and not
    // during the counting.
    return part_of<PageEntry>(view(), from, enough, page_list_size, page_list_entry);
}

error::Result<std::string> Document::title() const {
    return text::out_string(view(), "cre_get_title",
                            [&](char* b, std::size_t s, std::size_t* n) { return view().get_title(b, s, n); });
}

error::Result<std::string> Document::author() const {
    return text::out_string(view(), "cre_get_author",
                            [&](char* b, std::size_t s, std::size_t* n) { return view().get_author(b, s, n); });
}

error::Result<std::string> Document::language() const {
    return text::out_string(view(), "cre_get_language",
                            [&](char* b, std::size_t s, std::size_t* n) { return view().get_language(b, s, n); });
}

error::Result<std::string> Document::hyphenation_language() const {
    return text::out_string(view(), "cre_get_hyphenation_language", [&](char* b, std::size_t s, std::size_t* n) {
        return view().get_hyphenation_language(b, s, n);
    });
}

error::Result<std::string> Document::hyphenation_reason() const {
    return text::out_string(view(), "cre_get_hyphenation_reason", [&](char* b, std::size_t s, std::size_t* n) {
        return view().get_hyphenation_reason(b, s, n);
    });
}

error::Result<std::string> Document::description() const {
    return text::out_string(view(), "cre_get_description",
                            [&](char* b, std::size_t s, std::size_t* n) { return view().get_description(b, s, n); });
}

// Has the engine set up its second view and hands out an Aside only if that worked.
error::Result<aside::Aside> Document::start_aside() {
    if (auto st = engine_->start_aside(); !st) return std::unexpected(st.error());
    return aside::Aside(*engine_);
}

// Gives an Aside for a second view that already exists and starts none. The engine's reason for
// not having one is dropped, as absence is a normal answer here. Asides got from the same engine
// all act on the same view, so a setting made through one is seen through the others.
std::optional<aside::Aside> Document::aside() {
    if (!engine_->aside_view()) return std::nullopt;
    return aside::Aside(*engine_);
}

}  // namespace crengine::document
