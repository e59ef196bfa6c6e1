// Which of an entry's links is the book to download, and how an entry's
// formats are named on its row.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "orvell_platform/text.h"
#include "velmar_launcher/opds/feed.h"

namespace velmar_launcher::opds {

namespace {

// A smaller order is preferred. Types that share an extension here share an order too, such as the
// two kepub rows at 1, so the later tests in sorted_links decide between them.
struct BookType {
    std::string_view type;
    std::string_view extension;
    int order;
};
// Types must be written in lower case: book_type_of lowers only the text it looks up. The array
// size has to follow when a row is added.
constexpr std::array<BookType, 9> book_types = {{
    {"application/epub+zip", "epub", 0},
    {"application/kepub+zip", "kepub", 1},
    {"application/x-kepub+zip", "kepub", 1},
    {"application/x-mobipocket-ebook", "mobi", 3},
    {"application/vnd.amazon.ebook", "azw3", 4},
    {"application/x-fictionbook+xml", "fb2", 5},
    {"text/fb2+xml", "fb2", 5},
    {"application/vnd.comicbook+zip", "cbz", 7},
    {"application/vnd.comicbook-rar", "cbr", 8},
}};

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters because std::tolower is undefined for negative values,
    // which bytes above 127 can be in a plain char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && sp(s.front())) s.remove_prefix(1);
    while (!s.empty() && sp(s.back())) s.remove_suffix(1);
    return s;
}

// Drops parameters after a semicolon, then blanks and case, so " Application/EPUB+ZIP; x=1" finds
// the epub row. The pointer leads into the constant table and stays valid; an unknown type gives
// null.
const BookType* book_type_of(std::string_view type) {
    std::string t = ascii_lower(trim(type.substr(0, type.find(';'))));
    for (const BookType& b : book_types)
        if (b.type == t) return &b;
    return nullptr;
}

bool contains(const std::string& hay, std::string_view needle) { return hay.find(needle) != std::string::npos; }

}  // namespace

std::optional<std::string> extension_of(std::string_view type) {
    if (const BookType* b = book_type_of(type)) return std::string(b->extension);
    return std::nullopt;
}

// Makes a readable name for types the table may not know: "application/vnd.adobe.adept+xml" loses
// its part up to the slash, then "vnd.", then "+xml", and becomes "ADOBE.ADEPT".
std::string format_name(std::string_view type) {
    std::string_view t = trim(type.substr(0, type.find(';')));
    if (auto slash = t.rfind('/'); slash != std::string_view::npos) t = t.substr(slash + 1);
    while (t.starts_with("x-")) t.remove_prefix(2);
    while (t.starts_with("vnd.")) t.remove_prefix(4);
    t = t.substr(0, t.find('+'));
    // Reached for an empty type and for one that ends at its slash, such as "application/".
    if (t.empty()) return "an unnamed format";
    std::string out(t);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Megabytes keep one decimal and kilobytes are cut to whole numbers: 1572864 gives "1.5 MB", 1536
// gives "1 kB" and 1048575 gives "1023 kB".
std::string size_text(std::uint64_t bytes) {
    if (bytes >= 1048576) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
        return buf;
    }
    if (bytes >= 1024) return std::to_string(bytes / 1024) + " kB";
    return orvell_platform::text::counted(static_cast<std::int64_t>(bytes), "byte", "bytes");
}

// Ranks epub links among themselves, smaller first: 0 for a title or address that mentions epub3,
// 2 for a title with "older", 1 for the rest. The epub3 tests come first, so a title with both
// words ranks 0. Other formats all get 1 and tie.
int Link::epub_class() const {
    if (extension_of(type) != std::optional<std::string>("epub")) return 1;
    std::string t = ascii_lower(title), h = ascii_lower(href);
    if (contains(t, "epub3") || contains(t, "epub 3")) return 0;
    if (contains(h, "epub3")) return 0;
    if (contains(t, "older")) return 2;
    return 1;
}

// Keeps only plain acquisition links of a type in the table, best first: by format, then epub
// class, then length. Restricted links and samples are left out.
std::vector<Link> Entry::sorted_links() const {
    std::vector<Link> out;
    for (const Link& l : links)
        if (l.kind == LinkKind::Acquire && book_type_of(l.type)) out.push_back(l);
    // The stable sort keeps links that tie in every test in the entry's own order.
    std::stable_sort(out.begin(), out.end(), [](const Link& a, const Link& b) {
        // The filter above guarantees that neither lookup is null.
        int oa = book_type_of(a.type)->order, ob = book_type_of(b.type)->order;
        if (oa != ob) return oa < ob;
        int ca = a.epub_class(), cb = b.epub_class();
        if (ca != cb) return ca < cb;
        if (a.length && b.length) return *a.length < *b.length;
        // A link with a known length goes before one without; two unknown lengths tie.
        return a.length.has_value() && !b.length.has_value();
    });
    return out;
}

// Wider than sorted_links: it also counts restricted links, samples and unknown types, so it can
// be true while that list is empty. The second case of note relies on this.
bool Entry::has_acquisition() const {
    return std::any_of(links.begin(), links.end(), [](const Link& l) {
        return l.kind == LinkKind::Acquire || l.kind == LinkKind::AcquireRestricted || l.kind == LinkKind::Sample;
    });
}

// Only an epub is offered for download. An entry with nothing but a mobi link gives none, although
// note still names MOBI.
std::optional<Link> Entry::download_link() const {
    for (Link& l : sorted_links())
        if (extension_of(l.type) == std::optional<std::string>("epub")) return l;
    return std::nullopt;
}

std::optional<Link> Entry::navigation_link() const {
    for (const Link& l : links)
        if (l.kind == LinkKind::Navigation) return l;
    return std::nullopt;
}

// Takes the first description that applies: the best link with size and publisher, as in "EPUB ·
// 1.5 MB · Publisher", then the format names, the author, the navigation link's count, and last
// the summary.
std::string Entry::note() const {
    static constexpr std::string_view dot = " \u00B7 ";
    auto sorted = sorted_links();
    if (!sorted.empty()) {
        const Link& first = sorted.front();
        // Dereferenced without a check because sorted_links returns only types that have an
        // extension.
        std::string out = *extension_of(first.type);
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (first.length) out += std::string(dot) + size_text(*first.length);
        if (std::string_view p = trim(publisher); !p.empty()) out += std::string(dot) + std::string(p);
        return out;
    }
    if (has_acquisition()) {
        std::vector<std::string> names;
        for (const Link& l : links) {
            if (l.kind != LinkKind::Acquire && l.kind != LinkKind::AcquireRestricted && l.kind != LinkKind::Sample)
                continue;
            std::string n = format_name(l.type);
            // Two links of one format are named once, at the place of the first.
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
        }
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
        return out;
    }
    if (std::string_view a = trim(author); !a.empty()) return std::string(a);
    if (auto nav = navigation_link(); nav && nav->count) return std::to_string(*nav->count);
    return summary;
}

}  // namespace velmar_launcher::opds
