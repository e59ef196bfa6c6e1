/*
 * Checks the text helpers on plain, non-ASCII and broken input, mostly as pairs of input and
 * expected output. Byte escapes spell out the UTF-8, so that invisible characters and malformed
 * sequences can be seen in the source. The helpers treat broken bytes differently: quoted,
 * lossy_utf8 and upper put U+FFFD in their place, while trim and collapse_spaces leave them as
 * they are. Failure messages pass through quoted in the lossy test to keep them readable.
 */
#include "orvell_platform/text.h"

#include <gtest/gtest.h>

namespace text = orvell_platform::text;

TEST(Quoted, EscapesLikeAStringLiteral) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\nline\r", "\"tab\\there\\nline\\r\""},
        {std::string("nul\0x", 5), "\"nul\\0x\""},
        {"\x1b[0m", "\"\\u{1b}[0m\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"bad\xff byte", "\"bad\xef\xbf\xbd byte\""},
        {"zero\xe2\x80\x8bwidth", "\"zero\\u{200b}width\""},
        {"rtl\u202Eetad\u061C\u180E", "\"rtl\\u{202e}etad\\u{61c}\\u{180e}\""},
        {"it's", "\"it's\""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::quoted(c.in), c.out) << c.in;
}

TEST(Trim, RemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(text::trim("  a b \t\n"), "a b");
    EXPECT_EQ(text::trim("\xc2\xa0x\xe3\x80\x80"), "x");      // NBSP and ideographic space
    EXPECT_EQ(text::trim("\xe2\x80\x8bx"), "\xe2\x80\x8bx");  // zero-width space is not white space
    EXPECT_EQ(text::trim("   "), "");
    EXPECT_EQ(text::trim("\xff "), "\xff");
    EXPECT_EQ(text::trim_start(" x "), "x ");
    EXPECT_EQ(text::trim_end(" x "), " x");
}

TEST(Text, ValidUtf8IsToldFromBrokenBytes) {
    EXPECT_TRUE(text::is_valid_utf8(""));
    EXPECT_TRUE(text::is_valid_utf8("plain and \xc3\xa9 and \xef\xbf\xbd"));
    EXPECT_FALSE(text::is_valid_utf8("\xff"));
    EXPECT_FALSE(text::is_valid_utf8("ab\xc3"));
    // These three bytes would decode to U+D800, which UTF-8 does not allow although their bit
    // pattern looks well formed.
    EXPECT_FALSE(text::is_valid_utf8("\xed\xa0\x80"));  // a surrogate
}

// Each broken byte becomes one U+FFFD and every other byte stays, the
// ASCII on either side of a broken one too.
TEST(Text, LossyUtf8KeepsTheTextAndMarksEachBrokenByte) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\xffb"
    // would be one escape. The surrogate gives three marks, one per byte, and a cut-off lead byte
    // does not swallow the "a" behind it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"plain words", "plain words"},
        {"caf\xc3\xa9 na\xc3\xafve \xe2\x80\x94 \xf0\x9f\x93\x96", "caf\xc3\xa9 na\xc3\xafve \xe2\x80\x94 \xf0\x9f\x93\x96"},
        {"a\xff" "b", "a\xef\xbf\xbd" "b"},
        {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"ab\xc3", "ab\xef\xbf\xbd"},
        {"\xc3" "a", "\xef\xbf\xbd" "a"},
        {"x\xed\xa0\x80y", "x\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbdy"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(text::lossy_utf8(in), out) << text::quoted(in);
        EXPECT_TRUE(text::is_valid_utf8(text::lossy_utf8(in))) << text::quoted(in);
    }
}

TEST(Text, UpperUsesTheFullMapping) {
    // The result can have more letters than the input: ß becomes SS and the single ligature ﬁ
    // becomes FI.
    EXPECT_EQ(text::upper("Straße · ﬁne 12"), "STRASSE · FINE 12");
    EXPECT_EQ(text::upper("istanbul"), "ISTANBUL");
    EXPECT_EQ(text::upper(""), "");
    EXPECT_EQ(text::upper("a\xff"), "A\xEF\xBF\xBD");
}

TEST(CollapseSpaces, RunsOfUnicodeWhiteSpaceBecomeOneSpace) {
    EXPECT_EQ(text::collapse_spaces("  a \t\n b  "), "a b");
    EXPECT_EQ(text::collapse_spaces("a\xc2\xa0\xe3\x80\x80z"), "a z");     // NBSP and ideographic space
    EXPECT_EQ(text::collapse_spaces("a\xe2\x80\x8bz"), "a\xe2\x80\x8bz");  // zero-width space is no white space
    // One space is left of the two, yet the broken byte beside them is not replaced.
    EXPECT_EQ(text::collapse_spaces("bad\xff  byte"), "bad\xff byte");     // kept as it was
    EXPECT_EQ(text::collapse_spaces(" \n "), "");
}

TEST(Counted, OnlyOneTakesTheSingular) {
    EXPECT_EQ(text::counted(1, "piece", "pieces"), "1 piece");
    EXPECT_EQ(text::counted(0, "piece", "pieces"), "0 pieces");
    EXPECT_EQ(text::counted(2, "book", "books"), "2 books");
    // The singular goes by the exact value 1, not by magnitude, so -1 takes the plural.
    EXPECT_EQ(text::counted(-1, "mine", "mines"), "-1 mines");
}
