// OPDS catalogue pages (Atom feeds) read by a small tolerant scanner: it
// finds elements by their local name anywhere in the text, reads attributes
// and text, and never rejects a page for being ill-formed. It also holds the
// address helpers (resolving a link against the page, the host of an
// address) and the rules for an entry's acquisition links.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_launcher::opds {

enum class LinkKind {
    Acquire,
    AcquireRestricted,
    Sample,
    Navigation,
    Image,
    Search,
    Next,
    Previous,
    First,
    Last,
    Start,
    Up,
    Other,
};

struct Link {
    std::string href;  // resolved against the page's address
    std::string type;  // media type as written
    std::string title;
    std::optional<std::uint64_t> length;
    std::optional<std::uint64_t> count;
    LinkKind kind = LinkKind::Other;

    // 0 marked as EPUB 3, 1 unmarked (and every link that is no EPUB), 2
    // marked as the older EPUB.
    int epub_class() const;
    friend bool operator==(const Link&, const Link&) = default;
};

struct SearchLink {
    enum class Kind { Description, Template };
    Kind kind = Kind::Description;
    std::string href;
    friend bool operator==(const SearchLink&, const SearchLink&) = default;
};

struct Entry {
    std::string title;
    std::string author;
    std::string publisher;
    std::string summary;
    std::vector<Link> links;

    // The free acquisition links of known book types, best first.
    std::vector<Link> sorted_links() const;
    // Any link of kind Acquire, AcquireRestricted or Sample.
    bool has_acquisition() const;
    // The first sorted link that is an EPUB: what a tap downloads.
    std::optional<Link> download_link() const;
    // The first Navigation link: what a tap on a section opens.
    std::optional<Link> navigation_link() const;
    // The small line under the entry's row.
    std::string note() const;
    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Feed {
    std::optional<std::uint64_t> total_results;
    std::string title;
    std::string subtitle;
    std::vector<Entry> entries;
    std::optional<std::string> next;
    std::optional<std::string> previous;
    std::optional<SearchLink> search;
    friend bool operator==(const Feed&, const Feed&) = default;
};

// ---- scanning ----

struct Tag {
    std::string_view text;  // between the angle brackets
    std::size_t begin = 0;  // offset of "<"
    std::size_t end = 0;    // offset just after ">"
    bool self_closing = false;
};

struct Element {
    std::size_t begin = 0;          // offset of the start tag's "<"
    std::size_t content_begin = 0;  // just after the start tag
    std::size_t content_end = 0;    // the closing tag's "<"
    std::size_t end = 0;            // just after the closing tag
};

std::optional<Tag> next_tag(std::string_view text, std::size_t from);
bool tag_name_is(std::string_view tag, std::string_view name);
std::optional<Element> find_element(std::string_view text, std::string_view name, std::size_t from = 0);
std::optional<std::string> element_text(std::string_view text, std::string_view name);
// An unsigned decimal, white space around it allowed, one leading "+".
std::optional<std::uint64_t> read_number(std::string_view text);

// ---- links and addresses ----

std::vector<Link> links_in(std::string_view text, std::string_view base);
LinkKind link_kind(std::string_view rel, std::string_view type);
bool is_atom_type(std::string_view type);
std::string resolve_href(std::string_view base, std::string_view href);
std::string host_of(std::string_view address);

// The feed, or the sentence that says what came back instead.
std::expected<Feed, std::string> parse_feed(std::string_view text, std::string_view base);

// ---- acquisition ----

// The extension of a known book type ("epub", "kepub", "mobi", ...).
std::optional<std::string> extension_of(std::string_view type);
// The format's short upper-case name ("EPUB", "PDF", "MOBIPOCKET-EBOOK").
std::string format_name(std::string_view type);
// "{n} bytes", "{n} kB" or "{n.n} MB" in units of 1024.
std::string size_text(std::uint64_t bytes);

}  // namespace velmar_launcher::opds
