#include "orvell_formats/epub.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

namespace epub = orvell_formats::epub;

TEST(Epub, Unentity) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"&lt;&#x41;&#65;", "<AA"},
             {"a &amp;lt; b", "a &lt; b"},  // replaced text is not scanned again
             {"&quot;&apos;&gt;", "\"'>"},
             {"&nbsp;x", "&nbsp;x"},
             {"fish & chips", "fish & chips"},
             {"&;&a;&#;&#x;&#+;&#-65;&#xZZ;", "&;&a;&#;&#x;&#+;&#-65;&#xZZ;"},
             {"&#+65;&#x+41;&#X4a;&#0;", std::string("AAJ\0", 4)},
             {"&#xD800;&#x110000;&#99999999999;", "&#xD800;&#x110000;&#99999999999;"},
             {"&#x1F600;", "\U0001F600"},
             {"&LT;", "&LT;"},
             {"tail &amp", "tail &amp"},
         }) {
        EXPECT_EQ(epub::unentity(c.in), c.out) << c.in;
    }
}

TEST(Epub, Attribute) {
    EXPECT_EQ(epub::attribute("rootfile full-path = 'OPS/a.opf' media-type=\"x\"", "full-path").value(), "OPS/a.opf");
    EXPECT_EQ(epub::attribute("item id=\"a&amp;b\"", "id").value(), "a&amp;b");  // raw
    // Names that only end in the wanted one are other attributes.
    EXPECT_FALSE(epub::attribute("img data-src=\"x\"", "src").has_value());
    EXPECT_FALSE(epub::attribute("img xlink:href=\"x\"", "href").has_value());
    EXPECT_EQ(epub::attribute("img data-src=\"x\" src=\"y\"", "src").value(), "y");
    // An unquoted value ends the look-up, later occurrences included.
    EXPECT_FALSE(epub::attribute("img src=x src=\"y\"", "src").has_value());
    EXPECT_FALSE(epub::attribute("img src=\"open", "src").has_value());
    // A name without "=" after it is passed over.
    EXPECT_EQ(epub::attribute("meta srcset src=\"z\"", "src").value(), "z");
    EXPECT_EQ(epub::attribute("a\thref\n=\r\f\"v\"", "href").value(), "v");
    EXPECT_FALSE(epub::attribute("item", "id").has_value());
}

TEST(Epub, FindTag) {
    const std::string xml =
        "<?xml version=\"1.0\"?><!-- <rootfile full-path=\"no\"> --><container><ns:RootFile full-path=\"a.opf\"/>"
        "<rootfile full-path=\"b.opf\"/></container>";
    // The comment's text is skipped only as far as its first ">".
    auto tag = epub::find_tag(xml, "rootfile");
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(*tag, "ns:RootFile full-path=\"a.opf\"/");
    EXPECT_FALSE(epub::find_tag("</rootfile>", "rootfile").has_value());
    EXPECT_FALSE(epub::find_tag("<rootfiles>", "rootfile").has_value());
    EXPECT_TRUE(epub::name_matches("rootfile/", "rootfile"));
    EXPECT_TRUE(epub::name_matches("opf:META\tname", "meta"));
    EXPECT_FALSE(epub::name_matches("metadata", "meta"));
}

// Every reader of an EPUB takes the package the first rootfile names.
TEST(Epub, PackagePath) {
    struct Case {
        std::string container;
        std::optional<std::string> path;
    };
    for (const Case& c : std::vector<Case>{
             {"<container><rootfiles><rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>",
              "OEBPS/content.opf"},
             {"<opf:rootfile media-type='x' full-path='Text/a&amp;b.opf'/>", "Text/a&b.opf"},
             // The first rootfile rules, even when it names nothing.
             {"<rootfile/><rootfile full-path=\"b.opf\"/>", std::nullopt},
             {"<rootfile full-path=\"\"/>", ""},
             {"<rootfiles></rootfiles>", std::nullopt},
             {"", std::nullopt},
         }) {
        EXPECT_EQ(epub::package_path(c.container), c.path) << c.container;
    }
}

}  // namespace
