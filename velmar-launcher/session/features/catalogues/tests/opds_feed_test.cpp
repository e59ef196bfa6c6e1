/*
 * Checks how the text of an OPDS catalogue becomes a Feed, and how an Entry then chooses a
 * download and words its note. The text goes through parse_feed with the address it came from,
 * since hrefs are resolved against that address during parsing. The smaller functions that parsing
 * depends on (link_kind, resolve_href, read_number, element_text) are also called directly, so a
 * failure there points at the faulty step. The acquisition tests build Link and Entry values by
 * hand and need no XML. Tests share no state and can run in any order.
 */
#include "features/catalogues/opds/feed.h"

#include <gtest/gtest.h>

namespace {

using namespace velmar_launcher::opds;

// Each case adds its own reason and a full stop to this, so the whole sentence shown to the user
// is compared.
const char* kRefusal = "That address does not answer with a catalogue: ";

// The refusal depends on the content. An XML declaration in front of html still makes a web page,
// and whitespace alone counts as nothing.
TEST(OpdsFeed, NotAFeedSaysWhatCameBack) {
    struct Case {
        const char* text;
        const char* what;
    };
    for (Case c : std::vector<Case>{
             {"<!DOCTYPE HTML><html><body>404</body></html>", "a web page came back"},
             {"<?xml version=\"1.0\"?>\n  <html><body/></html>", "a web page came back"},
             {"", "nothing came back"},
             {" \n\t ", "nothing came back"},
             {"{\"error\": 1}", "what came back is JSON"},
             {"<?xml version=\"1.0\"?><rss><channel/></rss>", "what came back is XML, but not an Atom feed"},
             {"Service unavailable", "what came back is not XML at all"},
         }) {
        auto f = parse_feed(c.text, "https://example.org/opds");
        // A stop is needed here, because error() below has a meaning only when parsing failed.
        ASSERT_FALSE(f) << c.text;
        EXPECT_EQ(f.error(), std::string(kRefusal) + c.what + ".");
    }
}

// Element names are matched without their prefix and without regard to case, so atom:entry and
// ENTRY both count as entries, and dcterms:publisher is read although its prefix is not declared.
TEST(OpdsFeed, EntriesLinksAndFeedLevelFields) {
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- <feed> in a comment is no feed -->
<atom:feed xmlns:atom="http://www.w3.org/2005/Atom" xmlns:opensearch="http://a9.com/-/spec/opensearch/1.1/">
  <atom:entry>
    <atom:title>First &amp; Best</atom:title>
    <atom:author><atom:name>  Ann
       Author </atom:name></atom:author>
    <dcterms:publisher>Pub</dcterms:publisher>
    <atom:summary type="html">&lt;p&gt;A  &lt;b&gt;bold&lt;/b&gt; tale&lt;/p&gt;</atom:summary>
    <atom:link rel="http://opds-spec.org/acquisition/open-access" type="application/epub+zip" href="get/1.epub" length=" +2048 "/>
    <atom:link rel="http://opds-spec.org/image" type="image/jpeg" href="/covers/1.jpg"/>
    <atom:link type="application/epub+zip"/>
  </atom:entry>
  <ENTRY><title>Outer</title><entry><title>Inner</title></entry><summary> </summary><content>Body text</content></ENTRY>
  <title>The  Catalogue</title>
  <opensearch:totalResults> +42 </opensearch:totalResults>
  <link rel="next" href="?page=2" type="application/atom+xml"/>
  <link rel="next" href="?page=99"/>
  <link rel="previous" href="/a/b/list.xml?page=0"/>
  <link rel="search" type="application/opensearchdescription+xml" href="//example.org/search.xml"/>
</atom:feed>)";
    auto f = parse_feed(text, "https://example.org/a/b/list.xml?page=1");
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->title, "The Catalogue");
    // Spaces and a plus sign around the total are accepted.
    EXPECT_EQ(f->total_results, 42u);
    // The entry nested in ENTRY does not become a third one.
    ASSERT_EQ(f->entries.size(), 2u);
    const Entry& e = f->entries[0];
    EXPECT_EQ(e.title, "First & Best");
    // Runs of whitespace, line breaks included, shrink to one space and the ends are trimmed.
    EXPECT_EQ(e.author, "Ann Author");
    EXPECT_EQ(e.publisher, "Pub");
    // The escapes are decoded first, which uncovers p and b tags; those are then dropped and the
    // double space closed up.
    EXPECT_EQ(e.summary, "A bold tale");
    ASSERT_EQ(e.links.size(), 2u);  // the link without href is skipped
    // A relative href replaces what follows the last slash of the base path, so list.xml?page=1
    // gives way to get/1.epub.
    EXPECT_EQ(e.links[0].href, "https://example.org/a/b/get/1.epub");
    EXPECT_EQ(e.links[0].kind, LinkKind::Acquire);
    EXPECT_EQ(e.links[0].length, 2048u);
    EXPECT_EQ(e.links[1].kind, LinkKind::Image);
    EXPECT_EQ(e.links[1].href, "https://example.org/covers/1.jpg");
    // The nested entry ends at its own closing tag; the outer one keeps its title.
    EXPECT_EQ(f->entries[1].title, "Outer");
    // The summary of this entry is blank, so the content element stands in for it.
    EXPECT_EQ(f->entries[1].summary, "Body text");
    // The first of two next links wins, so page=99 is ignored. An href of just a query keeps the
    // path of the base, list.xml included.
    EXPECT_EQ(f->next, "https://example.org/a/b/list.xml?page=2");
    EXPECT_EQ(f->previous, "https://example.org/a/b/list.xml?page=0");
    ASSERT_TRUE(f->search);
    EXPECT_EQ(f->search->kind, SearchLink::Kind::Description);
    // An address starting with two slashes borrows the scheme of the base and nothing else.
    EXPECT_EQ(f->search->href, "https://example.org/search.xml");
}

// The book's title must not leak upwards: a feed without a title of its own has an empty one, and
// heading() can then fall back to the catalogue's name.
TEST(OpdsFeed, FeedTitleNeverComesFromAnEntry) {
    auto f = parse_feed("<feed><entry><title>Book</title></entry><link rel='search' href='/s?q={searchTerms}'/></feed>",
                        "http://h/x");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->title, "");
    EXPECT_FALSE(f->total_results);
    ASSERT_TRUE(f->search);
    // With no description type, an href holding {searchTerms} is taken as a ready template that
    // needs no further fetch.
    EXPECT_EQ(f->search->kind, SearchLink::Kind::Template);
    // The braces must survive resolving unescaped, or expand_search_template would find no
    // placeholder to fill.
    EXPECT_EQ(f->search->href, "http://h/s?q={searchTerms}");
}

// The relation decides first and the media type settles the rest: subsection is Navigation with an
// Atom type but Other with text/html. Both http and https spellings of the OPDS relations are
// accepted.
TEST(OpdsFeed, LinkKinds) {
    const std::string ns = "http://opds-spec.org/";
    EXPECT_EQ(link_kind(ns + "acquisition/open-access", ""), LinkKind::Acquire);
    EXPECT_EQ(link_kind("https://opds-spec.org/acquisition/buy", ""), LinkKind::AcquireRestricted);
    EXPECT_EQ(link_kind(ns + "acquisition/sample", ""), LinkKind::Sample);
    EXPECT_EQ(link_kind("subsection", "application/atom+xml;profile=opds-catalog"), LinkKind::Navigation);
    EXPECT_EQ(link_kind("subsection", "text/html"), LinkKind::Other);
    EXPECT_EQ(link_kind("", "Application/Atom+XML"), LinkKind::Navigation);
    EXPECT_EQ(link_kind(ns + "sort/new", "application/atom+xml"), LinkKind::Navigation);
    // Case matters in this relation, although it does not in the media type above.
    EXPECT_EQ(link_kind("Next", ""), LinkKind::Other);
    EXPECT_EQ(link_kind(" prev ", ""), LinkKind::Previous);
    // An Atom type is not enough for Navigation when the relation is alternate.
    EXPECT_EQ(link_kind("alternate", "application/atom+xml"), LinkKind::Other);
}

TEST(OpdsFeed, ResolvingAndHosts) {
    const std::string base = "https://cat.example:8443/a/b/list.xml?x=1#f";
    EXPECT_EQ(resolve_href(base, "cover.jpg"), "https://cat.example:8443/a/b/cover.jpg");
    EXPECT_EQ(resolve_href(base, "/x"), "https://cat.example:8443/x");
    EXPECT_EQ(resolve_href(base, "?q=2"), "https://cat.example:8443/a/b/list.xml?q=2");
    // Another host brings its own port, so 8443 is not carried over.
    EXPECT_EQ(resolve_href(base, "//cdn.example/b.epub"), "https://cdn.example/b.epub");
    EXPECT_EQ(resolve_href("http://h", "//cdn/b"), "http://cdn/b");
    EXPECT_EQ(resolve_href("http://h", "b"), "http://h/b");
    // Resolving trims a full address but does not judge its scheme; check_fetch_address is what
    // refuses file addresses.
    EXPECT_EQ(resolve_href(base, " file:///etc/passwd "), "file:///etc/passwd");
    // Dot segments are left as they are, not folded.
    EXPECT_EQ(resolve_href(base, "../up"), "https://cat.example:8443/a/b/../up");
    EXPECT_EQ(resolve_href("no-scheme", "x"), "x");
    EXPECT_EQ(resolve_href(base, "  "), "");
    // User name, password, port and the brackets of an IPv6 address are all stripped.
    EXPECT_EQ(host_of("https://user:pw@[2001:db8::1]:8080/p"), "2001:db8::1");
    EXPECT_EQ(host_of("http://example.org:8080/p"), "example.org");
    EXPECT_EQ(host_of("example.org/p"), "");
    // The host ends at the question mark, so an @ in the query is not mistaken for the end of a
    // user name.
    EXPECT_EQ(host_of("https://h?q=a@b"), "h");
}

TEST(OpdsFeed, NumbersAndElements) {
    EXPECT_EQ(read_number(" +42 "), 42u);
    // The last value is 2 to the power 64, one more than 64 bits can hold; it is refused instead
    // of wrapping to 0.
    for (const char* bad : {"4.2", "4e2", "-4", "", "+", "18446744073709551616"}) EXPECT_FALSE(read_number(bad)) << bad;
    // Present but empty gives an empty string, while an element that is not closed gives no value
    // at all.
    EXPECT_EQ(element_text("<a><b/></a>", "b"), "");
    EXPECT_FALSE(element_text("<a><b>unclosed</a>", "b"));
    EXPECT_EQ(element_text("<x:T>  one <i>two</i>\n three </x:T>", "t"), "one <i>two</i> three");
}

// Order is by epub_class first, then by length, smallest first, with an unknown length after the
// known ones. Among the plain EPUBs that gives a (300000), c (2000000), then b. The one-byte
// e.epub still comes after them because its title puts it in class 2, and MOBI follows every EPUB.
// PDF is left out.
TEST(OpdsAcquisition, RankingAndDownloadLink) {
    Entry e;
    auto link = [](std::string type, std::string title, std::string href, std::optional<std::uint64_t> len,
                   LinkKind kind = LinkKind::Acquire) {
        Link l;
        l.type = type;
        l.title = title;
        l.href = href;
        l.length = len;
        l.kind = kind;
        return l;
    };
    e.links = {link("application/x-mobipocket-ebook", "", "b.mobi", 10),
               link("application/epub+zip", "", "b.epub", std::nullopt),
               link("application/epub+zip", "", "c.epub", 2000000),
               link("application/epub+zip", "Older EPUB 3 reader", "d.epub", 900000000),
               link("application/epub+zip", "older", "e.epub", 1),
               link("APPLICATION/EPUB+ZIP; charset=x", "", "a.epub", 300000),
               link("application/pdf", "", "x.pdf", 1)};
    auto s = e.sorted_links();
    std::vector<std::string> order;
    for (auto& l : s) order.push_back(l.href);
    EXPECT_EQ(order, (std::vector<std::string>{"d.epub", "a.epub", "c.epub", "b.epub", "e.epub", "b.mobi"}));
    // The title says both Older and EPUB 3; the EPUB 3 mark wins, even at 900 MB.
    EXPECT_EQ(e.download_link()->href, "d.epub");
    EXPECT_EQ(e.links[4].epub_class(), 2);
    // An epub3 in the address is enough for class 0 when the title is empty.
    EXPECT_EQ(link("application/epub+zip", "", "https://h/epub3/x", 1).epub_class(), 0);

    Entry shop;
    shop.links = {link("application/epub+zip", "", "buy", 1, LinkKind::AcquireRestricted)};
    // A link that must be bought makes the entry a book and names its format, but gives nothing to
    // download.
    EXPECT_TRUE(shop.has_acquisition());
    EXPECT_FALSE(shop.download_link());
    EXPECT_EQ(shop.note(), "EPUB");

    Entry pdf;
    pdf.links = {link("application/pdf", "", "x.pdf", 1), link("text/html", "", "x.html", 1),
                 link("application/pdf", "", "y.pdf", 1)};
    EXPECT_TRUE(pdf.sorted_links().empty());
    // Formats this reader cannot use are still named, each once, so the second PDF adds nothing.
    EXPECT_EQ(pdf.note(), "PDF, HTML");

    Entry book;
    book.publisher = " P ";
    book.links = {link("application/epub+zip", "", "b.epub", 1258291)};
    // 1258291 / 1048576 is just under 1.2, shown with one decimal. With no author, the publisher
    // is trimmed and added.
    EXPECT_EQ(book.note(), "EPUB \u00B7 1.2 MB \u00B7 P");

    EXPECT_EQ(format_name("application/x-mobipocket-ebook"), "MOBIPOCKET-EBOOK");
    EXPECT_EQ(format_name("application/vnd.comicbook+zip"), "COMICBOOK");
    EXPECT_EQ(format_name(""), "an unnamed format");
    EXPECT_EQ(extension_of(" Application/EPUB+zip ;profile=x"), "epub");
    EXPECT_EQ(extension_of("text/fb2+xml"), "fb2");
    // No extension means the format is not one to download, which fits the empty sorted_links
    // above.
    EXPECT_FALSE(extension_of("application/pdf"));
}

// For a section the author comes before the link's count, and the count before the summary.
TEST(OpdsAcquisition, SectionNotes) {
    Entry s;
    Link nav;
    nav.kind = LinkKind::Navigation;
    nav.count = 523;
    s.links = {nav};
    s.summary = "All the books";
    EXPECT_EQ(s.note(), "523");
    s.author = "  Someone ";
    EXPECT_EQ(s.note(), "Someone");
    Entry plain;
    plain.summary = "Just words";
    EXPECT_EQ(plain.note(), "Just words");
}

}  // namespace
