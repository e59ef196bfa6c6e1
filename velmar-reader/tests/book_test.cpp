// Typography given to the engine: the order of the settings, the first
// refusal, margins and the device's pixels.
#include "book/start.h"

#include "engine_world.h"
#include "helpers.h"

namespace {

using velmar_reader::book::apply;
using velmar_reader::book::font_pixels_at;
using velmar_reader::book::Margins;
using velmar_reader::book::margins_for;

// A target that records what it was given and refuses one setting.
struct Recorder {
    // Stands in for the engine in apply: each setter turns its arguments into one line of text, so
    // order and values can be compared as plain strings.
    std::vector<std::string> calls;
    std::string refuse;
    crengine::error::Status take(const std::string& call) {
        // The call is recorded before it may be refused, so a refused setting still counts in
        // calls.
        calls.push_back(call);
        // refuse is matched as a prefix, so "spacing" refuses "spacing 109". The empty check
        // matters because an empty prefix would match every call.
        if (!refuse.empty() && call.rfind(refuse, 0) == 0)
            return std::unexpected(crengine::error::Error::here("cre_set", crengine::error::Kind::Arg, "no thanks"));
        return {};
    }
    crengine::error::Status set_font_face(std::string_view f, bool o) {
        return take("face " + std::string(f) + " " + (o ? "1" : "0"));
    }
    crengine::error::Status set_font_size(std::uint32_t v) { return take("size " + std::to_string(v)); }
    crengine::error::Status set_line_spacing(std::uint32_t v) { return take("spacing " + std::to_string(v)); }
    crengine::error::Status set_margins(std::uint32_t l, std::uint32_t t, std::uint32_t r, std::uint32_t b) {
        return take("margins " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
                    std::to_string(b));
    }
    crengine::error::Status set_justify(crengine::engine::Justify j) {
        // Recorded by its number, so justify = 1 in the settings shows up as "justify 1".
        return take("justify " + std::to_string(int(j)));
    }
    crengine::error::Status set_font_weight(std::uint32_t v) { return take("weight " + std::to_string(v)); }
    crengine::error::Status set_font_gamma(std::uint32_t v) { return take("gamma " + std::to_string(v)); }
};

TEST(Typeset, SettingsInOrderAndWeightOnlyWhenSet) {
    orvell_records::typography::Resolved t;
    t.face_name = "Literata";
    t.face_chosen = true;
    t.font_size = 65;
    t.line_spacing = 109;
    t.margin_offset = -24;
    t.justify = 1;
    Recorder r;
    // The explicit 30 wins over the stored font size of 65. The offset of -24 moves only the
    // sides: 96 - 24 = 72 on the left and 92 - 24 = 68 on the right. With no weight set, the list
    // ends at justify.
    ASSERT_TRUE(apply(r, t, 30u, 1264, 1680, true, true));
    EXPECT_EQ(r.calls, (std::vector<std::string>{"face Literata 1", "size 30", "spacing 109", "margins 72 221 68 215",
                                                 "justify 1"}));
    // The first number goes to the weight and the second to the gamma, which adds two calls after
    // justify, at indexes 5 and 6.
    t.weight = std::pair{400u, 100u};
    t.compact = true;
    Recorder w;
    ASSERT_TRUE(apply(w, t, std::nullopt, 1264, 1680, false, true));
    EXPECT_EQ(w.calls.back(), "gamma 100");
    // Compact and with the first bar flag off, the top shrinks from 221 to 48 and the bottom from
    // 215 to 118, while the sides keep the offset.
    EXPECT_EQ(w.calls[3], "margins 72 48 68 118");
    EXPECT_EQ(w.calls[5], "weight 400");

    Recorder refusing;
    // Spacing is the third setting, so face and size have been given by the time apply stops, and
    // the refused call itself makes the count three.
    refusing.refuse = "spacing";
    auto r2 = apply(refusing, t, std::nullopt, 1264, 1680, true, true);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().text(), "the engine refused the line spacing: cre_set: no thanks");
    EXPECT_EQ(refusing.calls.size(), 3u) << "later settings are left as they were";
    // Clears both the recorded calls and the earlier refusal. The weight pair set on t above is
    // still there, which is what lets apply get as far as the gamma.
    refusing = {};
    refusing.refuse = "gamma";
    EXPECT_EQ(apply(refusing, t, std::nullopt, 1264, 1680, true, true).error().text(),
              "the engine refused the glyph gamma: cre_set: no thanks");
}

TEST(Typeset, MarginsAndPixels) {
    // The offset is added to side margins of 96 and 92, giving 216 and 212; top and bottom do not
    // depend on it.
    EXPECT_EQ(margins_for(120, false, 1264, 1680, true, true), (Margins{216, 221, 212, 215}));
    // A side margin stops at a quarter of the page width: 1264 / 4 = 316 here, and 400 / 4 = 100
    // in the next case.
    EXPECT_EQ(margins_for(1000, false, 1264, 1680, true, true), (Margins{316, 221, 316, 215}));
    EXPECT_EQ(margins_for(1000, false, 400, 1680, true, true), (Margins{100, 221, 100, 215}));
    // 96 - 200 and 92 - 200 are below zero, so both sides stop at 0 and do not wrap around as
    // unsigned numbers.
    EXPECT_EQ(margins_for(-200, false, 400, 1680, true, true), (Margins{0, 221, 0, 215}));
    // The bottom margin stops at the page height: the compact 118 becomes 100 on a page 100 high,
    // and the last case gives 30 on a page 30 high. The top keeps its 117 and 48.
    EXPECT_EQ(margins_for(0, true, 1264, 100, true, true), (Margins{96, 117, 92, 100}));
    EXPECT_EQ(margins_for(0, false, 1264, 30, false, false), (Margins{96, 48, 92, 30}));

    // Sizes are meant for 300 dots per inch and scaled to the device: 65 * 226 / 300 is 48.97,
    // rounded to 49. A size of 0 still gives one pixel.
    EXPECT_EQ(font_pixels_at(65, std::nullopt, 300), 65u);
    EXPECT_EQ(font_pixels_at(65, std::nullopt, 226), 49u);
    EXPECT_EQ(font_pixels_at(0, std::nullopt, 300), 1u);
    // An explicit size is already in device pixels and is not scaled.
    EXPECT_EQ(font_pixels_at(65, 20u, 226), 20u);
    // Doubling the largest 32-bit value would overflow, so the result stays at that maximum.
    EXPECT_EQ(font_pixels_at(4294967295u, std::nullopt, 600), 4294967295u);
}

}  // namespace

// Opening a book logs whose patterns hyphenate it, once: each book here
// opened as every mode that shows a page opens it (the page preview), its
// language written into the book itself.
TEST(Hyphenation, TheLogSaysWhosePatterns) {
    if (!reader_test::EngineWorld::usable()) GTEST_SKIP() << "fonts-noto-core is needed";
    reader_test::EngineWorld w;
    struct Case {
        const char* language;  // the book's, none for a plain text
        const char* said;
    };
    for (const Case& c : std::vector<Case>{
             {"de", "this book is hyphenated by the de-DE patterns, its language being \"de\""},
             {"fr-CA", "this book is hyphenated by the fr patterns, its language being \"fr-CA\""},
             // No other language's patterns for a language none ship for.
             {"tr", "this book is laid out without hyphenation, as no patterns ship for its language, \"tr\""},
             {"el", "this book is hyphenated by the el-GR patterns, its language being \"el\""},
             {nullptr, "this book is hyphenated by the en-GB patterns, as it names no language"},
         }) {
        // Also names the book and its picture, so each case has files of its own in the shared
        // directory.
        const std::string name = c.language ? c.language : "none";
        const auto book = w.dir / (name + (c.language ? ".fb2" : ".txt"));
        // The sentence is the same German one in each tagged book, so the expected patterns can
        // follow only from the lang element. The null language takes the plain text branch, where
        // no string is built from it.
        orvell_testing::put(book, c.language ? "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                               "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\">"
                                               "<description><title-info><book-title>Hyphenation</book-title><lang>" +
                                                   std::string(c.language) +
                                                   "</lang></title-info></description><body><section><p>"
                                                   "Eine Silbentrennungsprobe.</p></section></body></FictionBook>\n"
                                             : std::string("A plain text of no language.\n"));
        // Runs the reader as a separate process, drawing page 1 into a PNG, and reads its log from
        // the output.
        const auto r =
            reader_test::run_reader({"--preview", book.string(), "1", (w.dir / (name + ".png")).string()}, w.env());
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> told;
        for (const auto& l : r.lines())
            if (l.starts_with("velmar-reader: this book is ")) told.push_back(l);
        // Comparing the whole list, not searching it, is what proves that the line is said exactly
        // once.
        EXPECT_EQ(told, std::vector<std::string>{"velmar-reader: " + std::string(c.said)}) << name << ":\n" << r.err;
    }
}
