/*
 * Filters, sorts, groups and pages the library's books. The sorting functions collect pointers to
 * the wanted books, have keyed compute lower-cased keys, sort those and strip the keys again
 * through in_order. The group functions return names with counts, and such a name is what
 * sorted_books and sorted_books_by_group expect in order to list a group's members. The book lists
 * hold pointers into the caller's span, so that storage must outlive them and stay unmoved.
 */
#include <algorithm>
#include <map>
#include <numeric>

#include "orvell_platform/text.h"
#include "text.h"
#include "velmar_launcher/collections.h"
#include "velmar_launcher/library.h"

namespace velmar_launcher::library {

namespace ptext = orvell_platform::text;

std::string fold_case(std::string_view s) { return text::lower(s); }

std::string_view label(SortOrder order) noexcept {
    switch (order) {
        case SortOrder::Recent:
            return "Recent";
        case SortOrder::DateAdded:
            return "Date added";
        case SortOrder::Title:
            return "Title";
        case SortOrder::Author:
            return "Author";
        case SortOrder::Series:
            return "Series";
        case SortOrder::FileSize:
            return "File size";
        case SortOrder::FileType:
            return "File type";
    }
    return "";
}

std::string_view label(Filter filter) noexcept {
    switch (filter) {
        case Filter::All:
            return "All";
        case Filter::Unread:
            return "Unread";
        case Filter::Reading:
            return "Reading";
        case Filter::Finished:
            return "Finished";
    }
    return "";
}

std::string_view label(Grouping grouping) noexcept {
    switch (grouping) {
        case Grouping::Books:
            return "Books";
        case Grouping::Authors:
            return "Authors";
        case Grouping::Series:
            return "Series";
        case Grouping::Collections:
            return "Collections";
    }
    return "";
}

namespace {

bool keeps(Filter filter, const Book& b) {
    switch (filter) {
        case Filter::All:
            return true;
        case Filter::Unread:
            return b.state.kind == ReadingState::Kind::Unread;
        case Filter::Reading:
            return b.state.kind == ReadingState::Kind::Reading;
        case Filter::Finished:
            return b.state.kind == ReadingState::Kind::Finished;
    }
    // Reached just for a value outside the enumerators; such a filter keeps nothing.
    return false;
}

// The last white-space-separated word of an author, lower-cased.
std::string surname_key(std::string_view author) {
    std::size_t end = author.size();
    std::string_view last;
    std::size_t i = 0;
    std::size_t word_start = std::string_view::npos;
    while (i < end) {
        // Decoding moves i past the character, so its start is saved first; a word has to end
        // before the space, not after it.
        std::size_t at = i;
        const char32_t c = ptext::decode_utf8(author, i);
        if (ptext::is_unicode_space(c)) {
            if (word_start != std::string_view::npos) last = author.substr(word_start, at - word_start);
            word_start = std::string_view::npos;
        } else if (word_start == std::string_view::npos) {
            word_start = at;
        }
    }
    // Catches a word that runs to the end of the text. With trailing spaces, the last finished
    // word stands: "Ursula Le Guin " gives "guin", and a blank author gives an empty key.
    if (word_start != std::string_view::npos) last = author.substr(word_start);
    return text::lower(last);
}

// Books with their case-folded keys, computed once per sort rather than per
// comparison: the same order, at a fraction of the folding.
struct Keyed {
    // Borrowed from the caller's books, so moving a Keyed during the sort leaves the book where it
    // is.
    const Book* book;
    std::string title;
    std::string key;
};

std::vector<Keyed> keyed(const std::vector<const Book*>& books, SortOrder order) {
    std::vector<Keyed> out;
    out.reserve(books.size());
    for (const Book* b : books) {
        Keyed k{b, text::lower(b->title), {}};
        // Just Author and Series fill the second key; the other orders compare fields of the book
        // directly.
        if (order == SortOrder::Author) k.key = surname_key(b->author);
        if (order == SortOrder::Series && b->series) k.key = text::lower(*b->series);
        out.push_back(std::move(k));
    }
    return out;
}

std::vector<const Book*> in_order(const std::vector<Keyed>& sorted) {
    std::vector<const Book*> out;
    out.reserve(sorted.size());
    for (const auto& k : sorted) out.push_back(k.book);
    return out;
}

// -1, 0 or 1 from one key, for chaining.
template <class T>
int three_way(const T& a, const T& b) {
    // Needs nothing but operator<. Callers swap the arguments to get a descending order.
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A series that is present but empty counts as none, so such a book sorts with those that have no
// series.
bool has_series(const Book& b) { return b.series && !b.series->empty(); }

std::string trimmed(std::string_view s) { return std::string(ptext::trim(s)); }

// Gathers books under the exact name that name_of returns and skips empty names. Names differing
// just in case stay separate groups, but sort next to each other because the lower-cased name is
// compared first. latest ends as the newest last_read in the group, or its initial value if that
// is larger.
template <class NameOf>
std::vector<Group> groups_by(std::span<const Book> books, NameOf name_of) {
    std::map<std::string, Group> found;
    for (const auto& b : books) {
        std::string name = name_of(b);
        if (name.empty()) continue;
        auto& g = found[name];
        g.name = name;
        ++g.count;
        g.latest = std::max(g.latest, b.last_read);
    }
    std::vector<std::pair<std::string, Group>> out;
    for (auto& [name, g] : found) out.emplace_back(text::lower(name), std::move(g));
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        // Settles names that are equal when lower-cased, such as "Ann Lee" and "ann lee", by their
        // original spelling.
        return a.second.name < b.second.name;
    });
    std::vector<Group> groups;
    groups.reserve(out.size());
    for (auto& [_, g] : out) groups.push_back(std::move(g));
    return groups;
}

}  // namespace

std::vector<const Book*> books_list(std::span<const Book> books, Filter filter, SortOrder order) {
    std::vector<const Book*> kept;
    for (const auto& b : books) {
        if (keeps(filter, b)) kept.push_back(&b);
    }
    auto ks = keyed(kept, order);
    // The chosen order gives the first comparison, and ties fall through to the title and then the
    // path. Two books with the same title therefore keep a definite order whatever their place in
    // the input.
    std::stable_sort(ks.begin(), ks.end(), [order](const Keyed& x, const Keyed& y) {
        const Book& a = *x.book;
        const Book& b = *y.book;
        int c = 0;
        switch (order) {
            case SortOrder::Recent:
                // The arguments are swapped so that the most recently read book comes first;
                // DateAdded and FileSize do the same for newest and largest.
                c = three_way(b.last_read, a.last_read);
                break;
            case SortOrder::DateAdded:
                c = three_way(b.added, a.added);
                break;
            case SortOrder::Title:
                break;
            case SortOrder::Author:
                c = three_way(x.key, y.key);
                break;
            case SortOrder::Series:
                // false sorts before true, so negating the test puts books with a series ahead of
                // those without.
                c = three_way(!has_series(a), !has_series(b));
                if (c == 0) c = three_way(x.key, y.key);
                if (c == 0) c = three_way(a.series_index.has_value(), b.series_index.has_value());
                // Numbers are compared as values, so book 2 comes before book 10. Both must be
                // present before they are read.
                if (c == 0 && a.series_index && b.series_index) c = three_way(*a.series_index, *b.series_index);
                break;
            case SortOrder::FileSize:
                c = three_way(b.size, a.size);
                break;
            case SortOrder::FileType:
                c = three_way(a.type, b.type);
                break;
        }
        if (c == 0) c = three_way(x.title, y.title);
        if (c == 0) c = compare_paths(a.path, b.path);
        return c < 0;
    });
    return in_order(ks);
}

std::array<std::uint32_t, 4> filter_counts(std::span<const Book> books) {
    std::array<std::uint32_t, 4> counts{};
    for (const auto& b : books) {
        ++counts[0];
        for (Filter f : {Filter::Unread, Filter::Reading, Filter::Finished}) {
            // The enumerator's value is the index, so these three must stay within 1 to 3 to fit
            // the array and leave slot 0 to the total.
            if (keeps(f, b)) ++counts[static_cast<std::size_t>(f)];
        }
    }
    return counts;
}

std::vector<Group> author_groups(std::span<const Book> books) {
    // Trimming puts " Ann Lee" and "Ann Lee" in one group, and a book whose author is blank joins
    // none.
    return groups_by(books, [](const Book& b) { return trimmed(b.author); });
}

std::vector<Group> series_groups(std::span<const Book> books) {
    return groups_by(books, [](const Book& b) { return b.series ? trimmed(*b.series) : std::string{}; });
}

std::vector<Group> collection_groups(std::span<const Book> books, const collections::Collections& all) {
    std::vector<std::pair<std::string, Group>> out;
    for (const auto& c : all.items) {
        Group g;
        g.name = c.name;
        for (const auto& m : c.members) {
            // Counts members whose path matches a book in the span, so files that are gone are
            // left out. A collection with no match still appears, with nothing added to its count.
            // Each member scans the books anew, so the cost grows with members times books.
            if (std::any_of(books.begin(), books.end(), [&](const Book& b) { return compare_paths(b.path, m.native()) == 0; })) ++g.count;
        }
        out.emplace_back(text::lower(c.name), std::move(g));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.name < b.second.name;
    });
    std::vector<Group> groups;
    for (auto& [_, g] : out) groups.push_back(std::move(g));
    return groups;
}

std::vector<const Book*> sorted_books(std::span<const Book> books, std::string_view author) {
    std::vector<const Book*> members;
    for (const auto& b : books) {
        // The book's author is trimmed but the argument is not, so pass the name as author_groups
        // returns it, with the same case.
        if (ptext::trim(b.author) == author) members.push_back(&b);
    }
    auto ks = keyed(members, SortOrder::Title);
    std::stable_sort(ks.begin(), ks.end(), [](const Keyed& x, const Keyed& y) {
        // Most recently read first; books with equal times, such as several not yet opened, go by
        // title.
        if (x.book->last_read != y.book->last_read) return x.book->last_read > y.book->last_read;
        return x.title < y.title;
    });
    return in_order(ks);
}

std::vector<const Book*> sorted_books_by_group(std::span<const Book> books, std::string_view series) {
    std::vector<const Book*> members;
    for (const auto& b : books) {
        if (b.series && ptext::trim(*b.series) == series) members.push_back(&b);
    }
    auto ks = keyed(members, SortOrder::Title);
    std::stable_sort(ks.begin(), ks.end(), [](const Keyed& x, const Keyed& y) {
        const auto& a = x.book->series_index;
        const auto& b = y.book->series_index;
        // Numbered books come before unnumbered ones. Volumes 1 and 2 are followed by a companion
        // without a number, and several of those are sorted by title.
        if (a.has_value() != b.has_value()) return a.has_value();
        if (a && b && *a != *b) return *a < *b;
        return x.title < y.title;
    });
    return in_order(ks);
}

std::vector<const Book*> collection_books(std::span<const Book> books, const collections::Collection& collection) {
    std::vector<const Book*> out;
    for (const auto& m : collection.members) {
        const auto it = std::find_if(books.begin(), books.end(), [&](const Book& b) { return compare_paths(b.path, m.native()) == 0; });
        // Members keep the order of the collection, and those without a matching book are skipped.
        // The pointer goes to the element in the span, not to a copy.
        if (it != books.end()) out.push_back(&*it);
    }
    return out;
}

std::size_t page_size(Grouping grouping, bool cover_view, bool in_group) noexcept {
    // The cover view matters just for Books; the other groupings show 10 groups to a page, or 5
    // books once a group is open.
    if (grouping == Grouping::Books) return cover_view ? 8 : 5;
    return in_group ? 5 : 10;
}

std::size_t page_count(std::size_t length, std::size_t size) noexcept {
    if (size == 0) return 1;
    // Divides rounding up: 11 items at 5 to a page give (11 + 4) / 5 = 3. An empty list still has
    // one page.
    return std::max<std::size_t>(1, (length + size - 1) / size);
}

}  // namespace velmar_launcher::library
