#include "orvell_platform/visible.h"

#include <gtest/gtest.h>

#include "orvell_platform/text.h"

namespace text = orvell_platform::text;

TEST(RevealHidden, ShowsWhatPrintsNothingAsItsCode) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"book.epub", "book.epub"},
        // A right-to-left override that hides the extension.
        {"rtl\u202Eetad.epub", "rtl<U+202E>etad.epub"},
        // The other bidirectional controls: embeddings, isolates, marks.
        {"\u202A\u202B\u202C\u202D", "<U+202A><U+202B><U+202C><U+202D>"},
        {"a\u2066b\u2067c\u2068d\u2069", "a<U+2066>b<U+2067>c<U+2068>d<U+2069>"},
        // Zero-width characters and their kin.
        {"zero\u200Bwidth\u2060\uFEFF", "zero<U+200B>width<U+2060><U+FEFF>"},
        {"soft\u00ADhyphen", "soft<U+00AD>hyphen"},
        {"\u180E", "<U+180E>"},
        // Tag characters spell hidden text; beyond the plane, five digits.
        {"x\U000E0041\U000E007F", "x<U+E0041><U+E007F>"},
        // Controls and separators that would break a one-line row.
        {"two\nlines\t\x1b", "two<U+000A>lines<U+0009><U+001B>"},
        {"c1\xc2\x85", "c1<U+0085>"},
        // The ends of printable ASCII, which is copied in runs.
        {"del\x7f~ !\x1f", "del<U+007F>~ !<U+001F>"},
        {"line\u2028para\u2029", "line<U+2028>para<U+2029>"},
    };
    for (const auto& c : cases) EXPECT_EQ(text::reveal_hidden(c.in), c.out) << text::quoted(c.in);
}

TEST(RevealHidden, KeepsEveryVisibleCharacter) {
    // Letters of other scripts, right-to-left ones included, emoji with
    // their variation selector, spaces, combining accents, the Arabic number
    // sign (a format character that is drawn) and the private use area.
    const std::string kept[] = {
        "caf\u00e9 \u00a0na\u0308ive",
        "\u05e9\u05dc\u05d5\u05dd.epub",
        "\u0645\u0631\u062d\u0628\u0627",
        "\u2764\uFE0F \U0001F600",
        "\u0600123",
        "\uE000",
        "\u2026 \u00b7 \u2014",
        // The joiners and direction marks are part of the text: Persian's
        // non-joiner inside a word, a family emoji's joiners, the marks
        // around a Latin name in Arabic prose.
        "\u0645\u06CC\u200C\u0634\u0648\u062F",
        "\U0001F468\u200D\U0001F469\u200D\U0001F467",
        "\u0627\u0644\u0643\u062A\u0627\u0628 \u200EDebian\u200E \u200F(\u0661)\u061C",
        "Caf\u200Ce \u200Dx",
    };
    for (const auto& s : kept) EXPECT_EQ(text::reveal_hidden(s), s) << text::quoted(s);
    EXPECT_FALSE(text::is_hidden_char(U'a'));
    EXPECT_FALSE(text::is_hidden_char(U' '));
    EXPECT_TRUE(text::is_hidden_char(0x202E));
    for (char32_t c : {0x200C, 0x200D, 0x200E, 0x200F, 0x061C}) {
        EXPECT_FALSE(text::is_hidden_char(c)) << unsigned(c);
        EXPECT_TRUE(text::is_text_mark(c)) << unsigned(c);
    }
    EXPECT_FALSE(text::is_text_mark(0x200B));
}

TEST(RevealHidden, BrokenBytesBecomeTheReplacementCharacter) {
    EXPECT_EQ(text::reveal_hidden("bad\xff.epub"), "bad\uFFFD.epub");
    EXPECT_EQ(text::reveal_hidden("cut\xe2\x80"), "cut\uFFFD\uFFFD");
    // An overlong form of U+202E is no way around it: it is not UTF-8.
    EXPECT_EQ(text::reveal_hidden("\xf0\x82\x80\xae"), "\uFFFD\uFFFD\uFFFD\uFFFD");
}
