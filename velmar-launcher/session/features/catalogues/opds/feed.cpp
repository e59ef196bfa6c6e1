/*
 * Reads an OPDS page, an Atom feed, out of the raw text a catalogue sent, by searching for tags
 * and elements instead of building a tree. parse_feed takes the entries one by one and gathers the
 * text around them, from which the feed's own title, paging and search links are then read. Both
 * passes use links_in, which sorts links with link_kind and makes their addresses absolute with
 * resolve_href against the page's address. Text without a feed element gives a sentence on what
 * seems to have arrived instead.
 */
#include <algorithm>
#include <cctype>

#include "features/catalogues/opds/feed.h"
#include "orvell_formats/epub.h"

namespace velmar_launcher::opds {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Nothing means the attribute is absent, which differs from one present but empty. Entities are
// decoded, so an href written a?x=1&amp;y=2 comes out with a plain &.
std::optional<std::string> attribute_value(std::string_view tag, std::string_view name) {
    auto raw = orvell_formats::epub::attribute(tag, name);
    if (!raw) return std::nullopt;
    return orvell_formats::epub::unentity(*raw);
}

constexpr std::string_view kCatalogueRefused = "That address does not answer with a catalogue: ";

// Guesses from the first characters after white space and an XML declaration. The order matters:
// HTML also begins with "<", so it is tested before the general XML case.
std::string what_came_back(std::string_view text) {
    std::string_view t = text;
    while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
    if (t.starts_with("<?xml")) {
        auto end = t.find("?>");
        // A declaration that never closes leaves nothing to judge and is reported as an empty
        // answer.
        t = end == std::string_view::npos ? std::string_view{} : t.substr(end + 2);
        while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
    }
    if (t.empty()) return "nothing came back";
    // Fourteen characters are exactly the length of "<!doctype html"; a shorter text is taken
    // whole.
    std::string head = ascii_lower(t.substr(0, 14));
    if (head.starts_with("<!doctype html") || head.starts_with("<html")) return "a web page came back";
    if (t.front() == '{' || t.front() == '[') return "what came back is JSON";
    if (t.front() == '<') return "what came back is XML, but not an Atom feed";
    return "what came back is not XML at all";
}

}  // namespace

// Searches within the type, so parameters after it, as in
// application/atom+xml;profile=opds-catalog, do not matter.
bool is_atom_type(std::string_view type) { return ascii_lower(type).find("application/atom+xml") != std::string::npos; }

LinkKind link_kind(std::string_view rel_in, std::string_view type) {
    std::string_view rel = trim(rel_in);
    for (std::string_view prefix : {"http://opds-spec.org/", "https://opds-spec.org/"})
        if (rel.starts_with(prefix)) {
            rel.remove_prefix(prefix.size());
            break;
        }
    if (rel == "acquisition" || rel == "acquisition/open-access") return LinkKind::Acquire;
    if (rel == "acquisition/buy" || rel == "acquisition/borrow" || rel == "acquisition/subscribe")
        return LinkKind::AcquireRestricted;
    if (rel == "acquisition/sample") return LinkKind::Sample;
    if (rel == "image" || rel == "image/thumbnail") return LinkKind::Image;
    if (rel == "search") return LinkKind::Search;
    if (rel == "next") return LinkKind::Next;
    if (rel == "prev" || rel == "previous") return LinkKind::Previous;
    if (rel == "first") return LinkKind::First;
    if (rel == "last") return LinkKind::Last;
    if (rel == "start") return LinkKind::Start;
    if (rel == "up") return LinkKind::Up;
    static constexpr std::string_view navigation[] = {"subsection", "collection", "featured", "recommended",
                                                      "crawlable",  "shelf",      "new",      "popular"};
    // These relations, and a missing one, lead to a further page only when the type is Atom; the
    // same relation on a web page gives Other.
    if (rel.empty() || rel.starts_with("sort/") ||
        std::find(std::begin(navigation), std::end(navigation), rel) != std::end(navigation))
        return is_atom_type(type) ? LinkKind::Navigation : LinkKind::Other;
    return LinkKind::Other;
}

std::string resolve_href(std::string_view base, std::string_view href_in) {
    std::string_view href = trim(href_in);
    if (href.empty()) return {};
    if (href.find("://") != std::string_view::npos && !href.starts_with("/") && !href.starts_with("?"))
        return std::string(href);
    auto scheme_end = base.find("://");
    // Must come before the single-slash test, which would match too and take the other host for a
    // path.
    if (href.starts_with("//")) {
        std::string scheme = scheme_end == std::string_view::npos ? "https" : std::string(base.substr(0, scheme_end));
        return scheme + "://" + std::string(href.substr(2));
    }
    if (scheme_end == std::string_view::npos) return std::string(href);
    std::size_t authority_begin = scheme_end + 3;
    std::size_t authority_end = base.find_first_of("/?#", authority_begin);
    if (authority_end == std::string_view::npos) authority_end = base.size();
    std::string origin(base.substr(0, authority_end));
    if (href.starts_with("/")) return origin + std::string(href);
    if (href.starts_with("?") || href.starts_with("#")) {
        // Without a query or fragment in the base, cut is npos and the whole base is kept.
        auto cut = base.find_first_of("?#");
        return std::string(base.substr(0, cut)) + std::string(href);
    }
    // The path ends before the query, so that a slash inside the query is not taken for a folder.
    std::size_t path_end = base.find_first_of("?#", authority_end);
    if (path_end == std::string_view::npos) path_end = base.size();
    std::string_view path = base.substr(authority_end, path_end - authority_end);
    auto slash = path.rfind('/');
    // A base that is only a host has an empty path and gets the root folder.
    std::string dir = slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
    return origin + dir + std::string(href);
}

std::string host_of(std::string_view address) {
    auto scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return {};
    std::string_view rest = address.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    // An IPv6 host contains colons itself, so it is read between its brackets before the port rule
    // applies: [::1]:8080 gives ::1.
    if (rest.starts_with("[")) {
        auto close = rest.find(']');
        return std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    return std::string(rest.substr(0, rest.find(':')));
}

// Keeps the links in document order, which parse_feed relies on when it takes the first of a kind.
std::vector<Link> links_in(std::string_view text, std::string_view base) {
    std::vector<Link> out;
    for (std::size_t i = 0;;) {
        auto tag = next_tag(text, i);
        if (!tag) break;
        i = tag->end;
        if (!tag_name_is(tag->text, "link")) continue;
        auto href = attribute_value(tag->text, "href");
        // A link without an address leads nowhere and is left out.
        if (!href || trim(*href).empty()) continue;
        Link l;
        std::string rel = orvell_formats::epub::attribute(tag->text, "rel").value_or("");
        l.type = orvell_formats::epub::attribute(tag->text, "type").value_or("");
        l.kind = link_kind(rel, l.type);
        l.href = resolve_href(base, *href);
        l.title = attribute_value(tag->text, "title").value_or("");
        if (auto v = orvell_formats::epub::attribute(tag->text, "length")) l.length = read_number(*v);
        if (auto v = orvell_formats::epub::attribute(tag->text, "count")) l.count = read_number(*v);
        out.push_back(std::move(l));
    }
    return out;
}

// Only a missing feed element is a failure; a feed without entries or title still succeeds, with
// those parts empty. base is the address the links are resolved against.
std::expected<Feed, std::string> parse_feed(std::string_view text, std::string_view base) {
    auto feed_el = find_element(text, "feed");
    if (!feed_el) return std::unexpected(std::string(kCatalogueRefused) + what_came_back(text) + ".");
    Feed feed;
    // The text between the entries, joined together, so that an entry's title or links cannot be
    // mistaken for the feed's.
    std::string outside;
    std::size_t pos = feed_el->content_begin;
    while (true) {
        auto e = find_element(text, "entry", pos);
        if (!e) break;
        outside.append(text.substr(pos, e->begin - pos));
        std::string_view content = text.substr(e->content_begin, e->content_end - e->content_begin);
        Entry entry;
        entry.title = element_text(content, "title").value_or("");
        entry.publisher = element_text(content, "publisher").value_or("");
        // The name is looked for inside the author element, so a name elsewhere in the entry is
        // not picked up.
        if (auto author = find_element(content, "author"))
            entry.author =
                element_text(content.substr(author->content_begin, author->content_end - author->content_begin), "name")
                    .value_or("");
        auto summary = element_text(content, "summary");
        // A blank summary counts as missing and gives way to the content element; if there is
        // none, it stays blank.
        if (!summary || trim(*summary).empty()) {
            if (auto c = element_text(content, "content")) summary = c;
        }
        if (summary) entry.summary = orvell_formats::epub::plain_text(*summary);
        entry.links = links_in(content, base);
        feed.entries.push_back(std::move(entry));
        pos = e->end;
    }
    // pos is capped because substr throws when it starts beyond the end of the text.
    outside.append(text.substr(std::min(pos, text.size())));
    feed.title = element_text(outside, "title").value_or("");
    feed.subtitle = element_text(outside, "subtitle").value_or("");
    if (auto total = element_text(outside, "totalResults")) feed.total_results = read_number(*total);
    for (Link& l : links_in(outside, base)) {
        if (l.kind == LinkKind::Next && !feed.next) feed.next = l.href;
        if (l.kind == LinkKind::Previous && !feed.previous) feed.previous = l.href;
        // The first search link wins, whichever form it has. A declared description type goes
        // before the look at the address; otherwise {searchTerms} in the address marks a template,
        // and anything else is treated as a description.
        if (l.kind == LinkKind::Search && !feed.search) {
            SearchLink s;
            if (ascii_lower(l.type).find("opensearchdescription") != std::string::npos)
                s.kind = SearchLink::Kind::Description;
            else if (l.href.find("{searchTerms}") != std::string::npos)
                s.kind = SearchLink::Kind::Template;
            else
                s.kind = SearchLink::Kind::Description;
            s.href = l.href;
            feed.search = std::move(s);
        }
    }
    return feed;
}

}  // namespace velmar_launcher::opds
