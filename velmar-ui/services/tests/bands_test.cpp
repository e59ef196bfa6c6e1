/*
 * Checks the exact words the reader shows in its header, footer, progress line and small labels,
 * and the time estimate in minutes. Value chooses what a band shows, Where carries title, chapter
 * and page position, and Speed carries the reading record; the band tests build a Where with dune,
 * change a field or two and compare the whole string. Away from the cover, Time without a usable
 * speed gives an empty header or footer, while the progress line falls back to a page count.
 */
#include "velmar_ui/services/bands.h"

#include <gtest/gtest.h>

#include "orvell_testing/log.h"

using orvell_testing::said;
using velmar_ui::bands::Value;

// Blanks around the word are trimmed but case must match, so " percent " is accepted and "Percent"
// yields the fallback passed as third argument. The second argument is the key named in the log
// line.
TEST(BandValue, ParsesTrimmedWordsAndFallsBackWithOneLine) {
    EXPECT_EQ(Value::parse(" percent ", "header", Value::Off), Value::Percent);
    EXPECT_EQ(Value::parse("off", "footer", Value::Pages), Value::Off);
    Value got;
    auto lines = said([&] { got = Value::parse("Percent", "footer", Value::Time); });
    EXPECT_EQ(got, Value::Time);
    EXPECT_EQ(
        lines,
        std::vector<std::string>{
            R"(velmar-reader: reader.conf: footer="Percent" is not one of pages, percent, time, off - using time)"});
}

namespace bands = velmar_ui::bands;
using orvell_records::speed::Speed;

namespace {
// Sets no chapter and no cover flag, so the texts speak of the whole book until a test fills those
// in.
bands::Where dune(std::uint32_t page, std::uint32_t pages) {
    bands::Where w;
    w.title = "Dune";
    w.page = page;
    w.pages = pages;
    return w;
}
const Speed none{};
// 600 seconds over 10 pages is 60 seconds a page, so the minutes expected below equal the pages
// left.
const Speed pace{10, 600, 1, false};  // a minute a page
}  // namespace

TEST(Bands, Footer) {
    EXPECT_EQ(bands::footer(Value::Pages, dune(5, 300), none), "DUNE · 5 OF 300");
    EXPECT_EQ(bands::footer(Value::Percent, dune(150, 300), none), "DUNE · 50%");
    // A book with no pages must read 0% and not divide by zero.
    EXPECT_EQ(bands::footer(Value::Percent, dune(150, 0), none), "DUNE · 0%");
    EXPECT_EQ(bands::footer(Value::Off, dune(5, 300), pace), "");
    bands::Where cover = dune(1, 300);
    cover.on_cover = true;
    // The cover is settled before the speed: the title stands alone even though Time has no
    // estimate here.
    EXPECT_EQ(bands::footer(Value::Time, cover, none), "DUNE");
    EXPECT_EQ(bands::footer(Value::Percent, cover, none), "DUNE");
    // 45 pages left at a minute a page.
    EXPECT_EQ(bands::footer(Value::Time, dune(255, 300), pace), "DUNE · 45 MINS LEFT");
    // 29 seconds for ten pages gives no estimate, and then the title goes too.
    EXPECT_EQ(bands::footer(Value::Time, dune(255, 300), Speed{10, 29, 1, false}), "");
    EXPECT_EQ(bands::footer(Value::Time, dune(300, 300), pace), "DUNE · LESS THAN A MINUTE LEFT");
    bands::Where strasse = dune(1, 2);
    strasse.title = "Straße";
    // Upper-casing can lengthen a title, since ß becomes SS.
    EXPECT_EQ(bands::footer(Value::Pages, strasse, none), "STRASSE · 1 OF 2");
}

TEST(Bands, Header) {
    bands::Where w = dune(40, 300);
    w.chapter = "Part One";
    w.chapter_page = 3;
    w.chapter_pages = 20;
    // The pages left in the chapter, as the time choice counts them.
    EXPECT_EQ(bands::header(Value::Pages, w, none), "PART ONE · 17 PAGES LEFT");
    w.chapter_page = 19;
    EXPECT_EQ(bands::header(Value::Pages, w, none), "PART ONE · 1 PAGE LEFT");
    w.chapter_page = 20;
    EXPECT_EQ(bands::header(Value::Pages, w, none), "PART ONE · 0 PAGES LEFT");
    w.chapter_page = 3;
    // Percent follows the book and not the chapter: 40 of 300 is 13%, where 3 of 20 would be 15%.
    EXPECT_EQ(bands::header(Value::Percent, w, none), "PART ONE · 13%");
    // 17 pages left in the chapter.
    EXPECT_EQ(bands::header(Value::Time, w, pace), "PART ONE · 17 MINS LEFT");
    EXPECT_EQ(bands::header(Value::Time, w, none), "");
    EXPECT_EQ(bands::header(Value::Off, w, pace), "");
    bands::Where plain = dune(40, 300);
    // With no chapter the title and the book's own count step in: 300 - 40 = 260 pages, or 4 hours
    // 20 at a minute each.
    EXPECT_EQ(bands::header(Value::Pages, plain, none), "DUNE · 260 PAGES LEFT");
    EXPECT_EQ(bands::header(Value::Time, plain, pace), "DUNE · 4 HRS 20 MINS LEFT");
    plain.on_cover = true;
    EXPECT_EQ(bands::header(Value::Percent, plain, none), "DUNE · 0%");
}

// Pages left times seconds, divided by pages read, plus 30 to round: 45 * 600 / 10 = 2700 seconds,
// then 2730 / 60 = 45. At the 64-bit limit the added 30 must not wrap, or the answer would drop to
// 0.
TEST(Bands, TimeLeftArithmetic) {
    EXPECT_EQ(bands::minutes_left(45, Speed{10, 600, 0, false}), 45u);
    EXPECT_EQ(bands::minutes_left(45, Speed{10, 29, 0, false}), std::nullopt);
    EXPECT_EQ(bands::minutes_left(45, Speed{0, 600, 0, false}), std::nullopt);
    EXPECT_EQ(bands::minutes_left(1, Speed{2, 59, 0, false}), 0u);  // 29 s + 30 under a minute
    EXPECT_EQ(bands::minutes_left(1, Speed{2, 61, 0, false}), 1u);
    // A product past 64 bits counts as the largest value.
    EXPECT_EQ(bands::minutes_left(UINT64_MAX, Speed{1, 1000, 0, false}), UINT64_MAX / 60);
}

TEST(Bands, ProgressLine) {
    EXPECT_EQ(bands::progress_line(Value::Pages, dune(5, 300), none), "PAGE 5 OF 300");
    EXPECT_EQ(bands::progress_line(Value::Pages, dune(0, 0), none), "PAGE 0 OF 0");
    // Off still prints a page line here, with both numbers raised to at least 1, while Pages above
    // prints its zeros as they are.
    EXPECT_EQ(bands::progress_line(Value::Off, dune(0, 0), none), "PAGE 1 OF 1");
    bands::Where cover = dune(0, 300);
    cover.on_cover = true;
    EXPECT_EQ(bands::progress_line(Value::Pages, cover, none), "PAGE 1 OF 300");
    EXPECT_EQ(bands::progress_line(Value::Percent, dune(150, 300), none), "DUNE · 50%");
    EXPECT_EQ(bands::progress_line(Value::Time, dune(290, 300), pace), "DUNE · 10 MINS LEFT");
    EXPECT_EQ(bands::progress_line(Value::Time, dune(0, 0), none), "PAGE 1 OF 1");
}

TEST(Bands, PublisherFooterAndSmallTexts) {
    EXPECT_EQ(bands::publisher_footer(Value::Pages, dune(5, 300), none, std::string("xii")),
              "DUNE · Publisher page xii");
    // A label of nothing but blanks counts as no label, so the ordinary page count returns.
    EXPECT_EQ(bands::publisher_footer(Value::Pages, dune(5, 300), none, std::string(" \t")), "DUNE · 5 OF 300");
    EXPECT_EQ(bands::publisher_footer(Value::Pages, dune(5, 300), none, std::nullopt), "DUNE · 5 OF 300");
    EXPECT_EQ(bands::publisher_footer(Value::Percent, dune(150, 300), none, std::string("xii")), "DUNE · 50%");
    bands::Where cover = dune(1, 300);
    cover.on_cover = true;
    EXPECT_EQ(bands::publisher_footer(Value::Pages, cover, none, std::string("i")), "DUNE");

    EXPECT_EQ(bands::chapter_row(dune(1, 2)), "Cover");
    bands::Where w = dune(1, 2);
    w.chapter = "One";
    EXPECT_EQ(bands::chapter_row(w), "One");
    EXPECT_EQ(bands::back_to_page(42), "Back to page 42");
    // The origin word is trimmed and matched with its case; "Library" and an empty word both lead
    // Home.
    EXPECT_EQ(bands::origin_label(" library\n"), "Back to My Books");
    EXPECT_EQ(bands::origin_label("Library"), "Back to Home");
    EXPECT_EQ(bands::origin_label(""), "Back to Home");
}
