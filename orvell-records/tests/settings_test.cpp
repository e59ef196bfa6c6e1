/*
 * Pins the text forms that settings take on the device: row keys, the refresh choice as
 * reader.conf writes it, dictionary keys and pages, and the labels of the two bands. Strings go
 * through parse or named and come back through key, as_str or label, so both directions have to
 * agree. Refused refresh values are checked twice, by the value kept and by the line logged.
 */
#include "orvell_records/settings.h"

#include <gtest/gtest.h>

#include "orvell_testing/log.h"

namespace settings = orvell_records::settings;
using orvell_testing::said;
using settings::Refresh;
using settings::Row;

TEST(SettingsRows, KeysAreExact) {
    EXPECT_EQ(Row::named("header"), Row(Row::Header));
    EXPECT_EQ(Row::named("turn-by"), Row(Row::TurnBy));
    EXPECT_EQ(Row::named("edge-brightness")->key(), "edge-brightness");
    EXPECT_EQ(Row::named("Header"), std::nullopt);
    EXPECT_EQ(Row::named("bars"), std::nullopt);
    // The cast relies on kinds 0 to 11 being contiguous; a kind numbered 12 or more would not be
    // covered until this bound grows.
    for (int i = 0; i < 12; ++i) {
        Row r(static_cast<Row::Kind>(i));
        EXPECT_EQ(Row::named(r.key()), r);
    }
}

TEST(SettingsRefresh, ParsesTheFileFormAndKeepsTheCurrentChoiceOtherwise) {
    EXPECT_EQ(Refresh::parse(" chapter ", Refresh()), Refresh::chapter());
    EXPECT_EQ(Refresh::parse("+7", Refresh()), Refresh::pages(7));
    EXPECT_EQ(Refresh::parse("07", Refresh()), Refresh::pages(7));
    EXPECT_EQ(Refresh::parse("10", Refresh()), Refresh::pages(10));
    // Below the range, above it, negative, wrong case, empty, and 2^32, which does not fit in 32
    // bits.
    for (const char* bad : {"0", "11", "-3", "Chapter", "", "4294967296"}) {
        Refresh got;
        auto lines = said([&] { got = Refresh::parse(bad, Refresh::chapter()); });
        EXPECT_EQ(got, Refresh::chapter()) << bad;
        EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: reader.conf: refresh=\"" + std::string(bad) +
                                                  "\" is not 1 to 10 or chapter - using chapter"});
    }
    auto lines = said([] { Refresh::parse("x", Refresh::pages(3)); });
    EXPECT_EQ(lines, std::vector<std::string>{
                         R"(velmar-reader: reader.conf: refresh="x" is not 1 to 10 or chapter - using 3)"});
}

TEST(SettingsRefresh, MenuLabelsAndFileForms) {
    auto all = Refresh::all();
    EXPECT_EQ(all.front(), Refresh::pages(1));
    // Page counts sit at index n - 1, so index 9 is ten pages and chapter comes after them.
    EXPECT_EQ(all[9], Refresh::pages(10));
    EXPECT_EQ(all.back(), Refresh::chapter());
    EXPECT_EQ(Refresh::pages(1).label(), "1 page");
    EXPECT_EQ(Refresh::pages(10).label(), "10 pages");
    EXPECT_EQ(Refresh::chapter().label(), "Chapter");
    EXPECT_EQ(Refresh().as_str(), "5");
    EXPECT_EQ(Refresh::chapter().as_str(), "chapter");
}

TEST(SettingsDictionaries, KeysAndPaging) {
    EXPECT_EQ(settings::dict_key("en-fr"), "dictionary:en-fr");
    EXPECT_EQ(settings::dict_folder("dictionary:en-fr"), "en-fr");
    // A bare prefix is still a dictionary key, with an empty folder; without the colon it is no
    // such key.
    EXPECT_EQ(settings::dict_folder("dictionary:"), "");
    EXPECT_EQ(settings::dict_folder("dictionary"), std::nullopt);

    struct Case {
        std::size_t count, pages;
    } cases[] = {{0, 3}, {1, 3}, {12, 3}, {13, 4}, {24, 4}, {25, 5}};
    // Twelve dictionaries fill a page, at least one such page exists, and two pages precede it: 13
    // gives 2 + 2 = 4.
    for (auto& k : cases) EXPECT_EQ(settings::pages(k.count), k.pages) << k.count;
    using Range = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(settings::dict_slice(0, 2), (Range{0, 0}));
    EXPECT_EQ(settings::dict_slice(30, 0), (Range{0, 0}));
    EXPECT_EQ(settings::dict_slice(30, 1), (Range{0, 0}));
    EXPECT_EQ(settings::dict_slice(13, 2), (Range{0, 12}));
    // Page p starts at (p - 2) * 12, cut to the count: page 3 of 13 is 12 to 13, page 4 is empty.
    EXPECT_EQ(settings::dict_slice(13, 3), (Range{12, 13}));
    EXPECT_EQ(settings::dict_slice(13, 4), (Range{13, 13}));
    // The index counts from zero, and a total of 0 is shown as 1.
    EXPECT_EQ(settings::page_of(0, 0), "Page 1 of 1");
    EXPECT_EQ(settings::page_of(2, 4), "Page 3 of 4");
}

TEST(SettingsBands, LabelsForHeaderAndFooter) {
    EXPECT_EQ(settings::band_labels(true),
              (std::array<std::string, 4>{"Pages left in chapter", "Percent of chapter read",
                                          "Time remaining in chapter", "Off"}));
    EXPECT_EQ(settings::band_labels(false)[1], "Percent of book read");
}
