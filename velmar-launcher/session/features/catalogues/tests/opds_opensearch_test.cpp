/*
 * Checks the two halves of catalogue search: parse_opensearch picks a template from a description
 * document, and expand_search_template puts the user's words into it. The template passes between
 * them as plain text with its placeholders intact.
 */
#include "features/catalogues/opds/opensearch.h"

#include <gtest/gtest.h>

namespace {

using namespace velmar_launcher::opds;

// HTML and suggestion addresses are passed over. Of the Atom ones, b wins: it has the OPDS profile
// that a lacks and the {searchTerms} that c lacks.
TEST(OpenSearch, ChoosesTheBestAtomTemplate) {
    auto t = parse_opensearch(R"(<OpenSearchDescription>
      <Url type="text/html" template="https://h/html?q={searchTerms}"/>
      <Url type="application/atom+xml" rel="suggestions" template="https://h/sugg?q={searchTerms}"/>
      <Url type="application/atom+xml" template="https://h/a?q={searchTerms}&amp;x=1"/>
      <os:url type="application/atom+xml;profile=opds-catalog;kind=acquisition" template="https://h/b?q={searchTerms}"/>
      <Url type="application/atom+xml;profile=opds-catalog" template="https://h/c"/>
    </OpenSearchDescription>)");
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, "https://h/b?q={searchTerms}");
    auto first = parse_opensearch(R"(<Url type="application/atom+xml" template="/a?q={searchTerms}&amp;x"/>
                                     <Url type="application/atom+xml" template="/b"/>)");
    // Entities are decoded, but a relative template comes back unresolved, so the caller has to
    // resolve it against the description's address.
    EXPECT_EQ(first, "/a?q={searchTerms}&x");
    auto none = parse_opensearch(
        R"(<Url type="text/html" template="x"/><Url rel="Suggestions" type="application/atom+xml" template="y"/><Url type="application/atom+xml"/>)");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(),
              "That catalogue's search offers nothing this device can read: it answers in a format this reader has "
              "no way to show.");
}

TEST(OpenSearch, FillingTemplates) {
    // The question mark makes startPage optional, yet it is still filled, with 1.
    EXPECT_EQ(expand_search_template("https://h/s?q={searchTerms}&p={startPage?}", "war peace"),
              "https://h/s?q=war%20peace&p=1");
    // A prefix such as os: is ignored and an unknown optional name becomes empty. Words are
    // escaped byte by byte, so & cannot start a new parameter.
    EXPECT_EQ(expand_search_template("https://h/s?q={os:searchTerms}&n={count}&l={language}&o={x?}&e={inputEncoding}",
                                     "a&b+c\xC3\xA9"),
              "https://h/s?q=a%26b%2Bc%C3%A9&n=48&l=*&o=&e=UTF-8");
    // An unknown name without the question mark is required, so the search is refused.
    EXPECT_EQ(expand_search_template("https://h/s?q={x}", "w").error(),
              "That catalogue's search asks for something this device cannot supply (x), so it cannot be searched "
              "from here.");
    // A brace that is not closed is copied as ordinary text.
    EXPECT_EQ(expand_search_template("https://h/{searchTerms}/{open", "a b"), "https://h/a%20b/{open");
    EXPECT_EQ(percent_encode("A-z.0_~ /"), "A-z.0_~%20%2F");
}

}  // namespace
