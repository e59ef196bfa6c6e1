// The view model: its first state, the paging rule of its lists, and the
// rows it derives for the contents, fonts, settings, details, annotations,
// search results and keyboard.
#include "view/view.h"

#include <gtest/gtest.h>

#include "orvell_records/settings.h"
#include "view/outside.h"

namespace {

using velmar_reader::view::View;
namespace view = velmar_reader::view;
namespace notes = orvell_records::notes;
using orvell_records::settings::Row;

// Each row gives items, capacity and page, then the expected page count and the slice as a
// half-open range. 17 items at 16 a page make 2 pages, and page 1 is [16, 17). An empty list still
// counts as one page.
TEST(PagingRule, CountAndSlices) {
    struct Case {
        std::size_t items;
        std::uint32_t capacity, page, pages;
        std::size_t from, to;
    };
    // With capacity 0 taken as 1, five items fill five pages and page 4 is [4, 5). Page 7 of ten
    // items at four a page would start at 28, so both ends are held at 10 and stay usable as
    // indexes.
    for (const Case c : {Case{0, 16, 0, 1, 0, 0}, Case{16, 16, 0, 1, 0, 16}, Case{17, 16, 1, 2, 16, 17},
                         Case{5, 0, 4, 5, 4, 5}, Case{5, 1, 2, 5, 2, 3},  // capacities below 2 count as 1
                         Case{10, 4, 7, 3, 10, 10}}) {                    // a page past the end is empty
        SCOPED_TRACE(testing::Message() << c.items << " items, capacity " << c.capacity << ", page " << c.page);
        EXPECT_EQ(view::page_count(c.items, c.capacity), c.pages);
        EXPECT_EQ(view::page_slice(c.items, c.capacity, c.page), std::make_pair(c.from, c.to));
    }
}

TEST(ViewModel, FirstState) {
    const View v(1264, 1680);
    EXPECT_EQ(v.origin, "home");
    EXPECT_EQ(v.place.page, 1u);
    EXPECT_EQ(v.place.pages, 1u);
    EXPECT_TRUE(v.place.title.empty() && v.place.chapter.empty());
    EXPECT_FALSE(v.slider_page || v.back_page || v.dict_card || v.note_card || v.question || v.selection ||
                 v.settings_menu || v.annot_menu);
    EXPECT_EQ(v.battery_level, -1);
    // key_down is an index into the caps, so -1 matches none of them and no key is drawn pressed.
    EXPECT_EQ(v.key_down, -1);
    EXPECT_EQ(v.ask, 255);
    EXPECT_EQ(v.note_editor.mode, 2);
    EXPECT_EQ(v.popup, 2);
    EXPECT_EQ(v.details_tab, 2);
    EXPECT_EQ(v.panel + v.coach_step + v.sheet, 0);
    EXPECT_EQ(v.annot_sort, 1);
    EXPECT_TRUE(v.can_auto_rotate);
    EXPECT_EQ(v.page_buttons, 0);
    EXPECT_TRUE(v.progress_bar && v.pinch && v.edge_brightness);
    EXPECT_FALSE(v.bars || v.publisher_pages || v.dark || v.swipe_only || v.settings_open || v.stats_open);
    EXPECT_EQ(v.refresh, orvell_records::settings::Refresh::pages(5));
    EXPECT_EQ(v.typography, orvell_records::typography::Typography{});
    EXPECT_FALSE(v.shown_face());
    // With nothing open every list has its one page.
    EXPECT_EQ(v.sheet_pages(), 1u);
    EXPECT_EQ(v.dict_pages(), 1u);
    EXPECT_EQ(v.notecard_pages(), 1u);
}

// The current row is the last entry whose start page is not after the page being read. At most one
// row is marked.
TEST(ViewModel, ContentsRowsMarkTheEntryAtOrBeforeThePage) {
    View v(1264, 1680);
    v.sheet = 1;
    EXPECT_EQ(v.sheet_pages(), 1u) << "an empty contents list still has one page";
    EXPECT_TRUE(v.toc_rows().empty());

    // The fields are title, path, depth and start page. On page 4 the entries starting at 1, 3 and
    // 4 qualify and the last of them, "One.1", is marked. Depths 0 and 1 both give indent 0, depth
    // 2 gives 1, and depth 5 is held at 2.
    v.toc = {{"Cover", "/a", 0, 1}, {"One", "/b", 1, 3}, {"One.1", "/c", 2, 4}, {"Deep", "/d", 5, 9}};
    v.place.page = 4;
    auto rows = v.toc_rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (view::ListRow{"Cover", 0, false}));
    EXPECT_EQ(rows[1], (view::ListRow{"One", 0, false}));
    EXPECT_EQ(rows[2], (view::ListRow{"One.1", 1, true}));
    EXPECT_EQ(rows[3], (view::ListRow{"Deep", 2, false}));

    v.toc = {{"Late", "/x", 1, 5}};
    v.place.page = 2;
    EXPECT_FALSE(v.toc_rows()[0].current) << "no entry starts at or before page 2";

    // One entry more than a page holds must open a second page, and that page shows only the entry
    // left over.
    const std::uint32_t cap = v.geom().list_capacity();
    v.toc.assign(cap + 1, {"t", "/p", 1, 1});
    EXPECT_EQ(v.sheet_pages(), 2u);
    v.toc_page = 1;
    EXPECT_EQ(v.toc_rows().size(), 1u);
}

TEST(ViewModel, FaceListWrapsRoundItsPages) {
    View v(1264, 1680);
    const std::uint32_t cap = v.geom().font_list_capacity();
    // "Publisher Default" takes the first row, so cap faces make cap + 1 rows. The last face is
    // then alone on page 1.
    for (std::uint32_t i = 0; i < cap; ++i) v.faces.push_back("Face " + std::to_string(i));
    auto [first, more] = v.face_page_rows();
    EXPECT_TRUE(more) << "Publisher Default and the card's faces fill more than one page";
    ASSERT_EQ(first.size(), cap);
    EXPECT_EQ(first[0], "Publisher Default");
    v.face_page = 1;
    EXPECT_EQ(v.face_page_rows().first, std::vector<std::string>{"Face " + std::to_string(cap - 1)});
    v.face_page = 2;  // equal to the page count: page 0 again
    EXPECT_EQ(v.face_page_rows().first, first);

    // Outside the advanced sheet the name comes from the book's own typography.
    v.typography.face = orvell_records::typography::Face::named("Face 1");
    EXPECT_EQ(v.shown_face(), "Face 1");
    v.panel = 5;  // the advanced sheet shows its working copy
    // The working copy has no face yet, so nothing is shown although the book itself still has
    // "Face 1".
    EXPECT_FALSE(v.shown_face());
    // With no face in the working copy, the sheet falls back to the one in the defaults.
    v.typography_defaults.face = orvell_records::typography::Face::named("Noto Serif");
    EXPECT_EQ(v.shown_face(), "Noto Serif");
}

// The rows depend on the settings page, on what the book supplies and on the device, so the tests
// look at keys and kinds as well as at texts.
TEST(ViewModel, SettingsRowsOfTheFirstTwoPages) {
    View v(1264, 1680);
    auto rows = v.set_rows();
    std::vector<std::string> keys;
    for (const auto& r : rows) keys.push_back(r.key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"header", "footer", "progress", "refresh", "rotate", "adobe-pages", "dark"}));
    // The rows must sit exactly where the geometry puts them. The same calls are made here with
    // page 0 and the row's index, so a change of layout needs no new numbers in this test.
    const auto g = v.geom();
    for (std::uint32_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].key);
        EXPECT_EQ(rows[i].label_cap_top, g.set_label_cap_top(0, i));
        EXPECT_EQ(rows[i].row_top, g.set_row(0, i).y);
        EXPECT_EQ(rows[i].row_height, g.set_row(0, i).height);
        // A row with no line under it carries 0 as its rule, since the geometry then returns
        // nothing to take a y from.
        EXPECT_EQ(rows[i].rule, g.set_row_rule(0, i) ? g.set_row_rule(0, i)->y : 0u);
    }
    EXPECT_EQ(rows[0].label, "Header:");
    EXPECT_EQ(rows[2].kind, view::SetRow::Switch);
    EXPECT_TRUE(rows[2].on);
    EXPECT_EQ(rows[3].value, "5 pages");
    EXPECT_EQ(rows[4].value, "Auto rotate");

    // Without publisher labels the row is not available, whatever the switch says.
    v.publisher_pages = true;
    // Neither entry counts as a label: the first has only spaces for its text and the second has
    // page 0. The row stays unavailable until one entry has both a readable text and a page.
    v.publisher_labels = {{"  ", 3}, {"iv", 0}};
    auto adobe = v.set_rows()[5];
    EXPECT_EQ(adobe.kind, view::SetRow::NotAvailable);
    EXPECT_FALSE(adobe.on);
    EXPECT_EQ(adobe.value, "Not supplied");
    v.publisher_labels.push_back({"iv", 4});
    adobe = v.set_rows()[5];
    // The switch was set before any label existed, so it shows as on as soon as the row becomes
    // available.
    EXPECT_EQ(adobe.kind, view::SetRow::Switch);
    EXPECT_TRUE(adobe.on);
    EXPECT_EQ(adobe.value, "");

    v.settings_page = 1;
    EXPECT_EQ(v.set_rows().size(), 5u);
    EXPECT_EQ(v.set_rows().back().key, "buttons");
    // The value 2 takes the buttons row away, which leaves "turn-by" as the last of four rows.
    // With the starting value 0 there were five.
    v.page_buttons = 2;
    rows = v.set_rows();
    ASSERT_EQ(rows.size(), 4u) << "a device without page buttons has no buttons row";
    EXPECT_EQ(rows[3].key, "turn-by");
    EXPECT_EQ(rows[3].value, "Tapping or swiping");
    EXPECT_EQ(rows[0].kind, view::SetRow::Layouts);
}

// A menu is built from the view's present value each time, so the chosen mark follows the setting
// and not a remembered row.
TEST(ViewModel, SettingsMenus) {
    View v(1264, 1680);
    v.rotate = 2;
    auto rotate = v.set_menu_rows(Row::Rotate);
    EXPECT_EQ(rotate, (std::vector<view::MenuRow>{{"Auto rotate", false}, {"Portrait", false}, {"Landscape", true}}));
    // Without auto rotate its row is left out and the others move up. The value is still 2, but
    // Landscape is now row 1, so the value must not be used as a row index.
    v.can_auto_rotate = false;
    EXPECT_EQ(v.set_menu_rows(Row::Rotate), (std::vector<view::MenuRow>{{"Portrait", false}, {"Landscape", true}}));

    v.refresh = orvell_records::settings::Refresh::chapter();
    auto refresh = v.set_menu_rows(Row::Refresh);
    ASSERT_EQ(refresh.size(), 11u);
    EXPECT_TRUE(refresh.back().chosen);
    // Checking the last row alone would miss a second mark, so the chosen rows are counted too.
    EXPECT_EQ(std::count_if(refresh.begin(), refresh.end(), [](auto& r) { return r.chosen; }), 1);

    v.swipe_only = true;
    EXPECT_EQ(v.set_menu_rows(Row::TurnBy),
              (std::vector<view::MenuRow>{{"Tapping or swiping", false}, {"Swiping only", true}}));
    v.footer = 3;
    auto footer = v.set_menu_rows(Row::Footer);
    ASSERT_EQ(footer.size(), 4u);
    EXPECT_TRUE(footer[3].chosen);
    // The menu and the settings row must name the same choice in the same words.
    EXPECT_EQ(footer[3].label, v.set_value(Row::Footer));
    // The dark row has no menu, and asking for one gives an empty list.
    EXPECT_TRUE(v.set_menu_rows(Row::Dark).empty());
}

// Two fixed settings pages come first, then the dictionaries at twelve a page. Thirteen
// dictionaries need two pages, which makes four in all.
TEST(ViewModel, DictionaryRowsTwelveAPage) {
    View v(1264, 1680);
    // The fields are id, name, language and whether it is on. Only d0 has a language and only d3
    // is off, so the checks below can tell the rows apart.
    for (int i = 0; i < 13; ++i)
        v.dictionaries.push_back(
            {"d" + std::to_string(i), "Dict " + std::to_string(i), i == 0 ? "English" : "", i != 3});
    EXPECT_EQ(v.settings_pages(), 4u);
    v.settings_page = 2;
    auto rows = v.set_rows();
    ASSERT_EQ(rows.size(), 12u);
    // The key joins a fixed prefix and the dictionary's id, which keeps it apart from the plain
    // keys of the other rows.
    EXPECT_EQ(rows[0].key, "dictionary:d0");
    EXPECT_EQ(rows[0].label, "Dict 0");
    EXPECT_EQ(rows[0].value, "English");
    EXPECT_EQ(rows[0].kind, view::SetRow::Dictionary);
    EXPECT_FALSE(rows[3].on);
    EXPECT_EQ(rows[11].row_top, v.geom().set_row(2, 11).y);
    // Dictionary 12 is the first one on settings page 3, so its place is worked out from row 0 of
    // that page and not from its index in the whole list.
    v.settings_page = 3;
    rows = v.dict_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].key, "dictionary:d12");
    EXPECT_EQ(rows[0].row_top, v.geom().set_row(3, 0).y) << "the page's first row";

    View none(1264, 1680);
    EXPECT_EQ(none.settings_pages(), 3u) << "the dictionaries page is there with no dictionary";
}

// The number of lines grows with the height and never falls below one here, even at 600. The pair
// 882 and 883 marks the exact height at which a second line fits.
TEST(ViewModel, DetailLinesPerPageFollowTheHeight) {
    for (auto [h, n] :
         {std::pair{600u, 1u}, {838u, 1u}, {882u, 1u}, {883u, 2u}, {1404u, 13u}, {1679u, 14u}, {1680u, 14u}})
        EXPECT_EQ(view::details_per_page(h), n) << h;

    // By the table above, a height of 838 leaves one line a page, so the page number picks out a
    // single detail.
    View v(1264, 838);
    v.details_tab = 0;
    auto lines = v.detail_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "This book carries no synopsis.");
    // The fields are size, language, file name, path and format. The size comes fourth among the
    // lines, which is page 3 counted from 0.
    v.details = {1234, "en", "book.epub", "/books", "EPUB"};
    v.details_tab = 1;
    EXPECT_EQ(v.detail_pages(), 5u) << "five details of the file, one line a page";
    v.details_page = 3;
    EXPECT_EQ(v.detail_lines()[0].text, "File Size: 1.2 KB");
}

// A row carries its chapter as a heading only when the chapter differs from that of the row before
// it in the arranged list. The comparison reaches across page breaks but does not see rows that
// the filter removed.
TEST(ViewModel, AnnotationRowsHeadChapterChangesAcrossPages) {
    View v(1264, 1680);
    // The clock and every creation time are the same instant, so each date reads "TODAY" in
    // whatever time zone the test runs.
    v.now = 1700000000;
    auto a = [](notes::Kind k, std::uint32_t page, const char* chapter, const char* passage) {
        notes::Annotation n;
        n.kind = k;
        n.start = n.end = "/p";
        n.created = 1700000000;
        n.page = page;
        n.chapter = chapter;
        n.passage = passage;
        return n;
    };
    v.annotations = {a(notes::Kind::Highlight, 1, "Über", "one"), a(notes::Kind::Note, 2, "Über", "two"),
                     a(notes::Kind::Highlight, 3, "Über", "three"), a(notes::Kind::Bookmark, 4, "Über", "four"),
                     a(notes::Kind::Highlight, 5, "Next", "five")};
    v.annotations[1].note = "mine";
    v.sheet = 2;
    const std::uint32_t cap = v.geom().annot_capacity();
    // The page numbers and row counts below hold only for three rows a page, so the test stops
    // here if the layout changes.
    ASSERT_EQ(cap, 3u) << "the layout this test was written for";
    EXPECT_EQ(v.sheet_pages(), 2u);
    auto rows = v.annot_rows();
    ASSERT_EQ(rows.size(), 3u);
    // The heading is put in capitals beyond ASCII as well, "Über" becoming "ÜBER". The last field
    // is the annotation's index.
    EXPECT_EQ(rows[0], (view::AnnotRow{"ÜBER", "TODAY", "", "one", 0}));
    EXPECT_EQ(rows[1], (view::AnnotRow{"", "TODAY", "mine", "two", 1}));
    // Page 1 holds "four" and "five". "three" on page 0 is also in "Über", so only "five" opens a
    // new chapter.
    v.annot_page = 1;
    rows = v.annot_rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].heading, "") << "same chapter as the last row of the page before";
    EXPECT_EQ(rows[1].heading, "NEXT");

    v.annot_filter = notes::Filter::Bookmarks;
    // The filter leaves one bookmark and so one page. The page has to go back to 0, or the slice
    // would lie past the end.
    v.annot_page = 0;
    EXPECT_EQ(v.sheet_pages(), 1u);
    rows = v.annot_rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].heading, "ÜBER") << "the first row of the arranged list heads its chapter";

    // Search results use the same heading rule, but their date and note stay empty.
    v.matches = {{"/a", "One", "x"}, {"/b", "One", "y"}, {"/c", "Two", "z"}};
    auto found = v.match_rows();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], (view::AnnotRow{"ONE", "", "", "x", 0}));
    EXPECT_EQ(found[1].heading, "");
    EXPECT_EQ(found[2].heading, "TWO");
}

// The rows run parallel to the caps, so key_down picks the same index in both. The count makes
// sure no other key is pressed as well.
TEST(ViewModel, KeyRowsPressOneCap) {
    View v(1264, 1680);
    v.caps = velmar_ui::keyboard::Keyboard::make("Go").caps();
    v.key_down = 2;
    auto rows = v.key_rows();
    ASSERT_EQ(rows.size(), v.caps.size());
    EXPECT_EQ(rows[2].cap, v.caps[2]);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r.pressed; }), 1);
    EXPECT_TRUE(rows[2].pressed);
}

// The stored names are lower case and differ from the menu's labels, so "Portrait" is not read
// back. An unknown name gives no value instead of a default.
TEST(ViewModel, NamesReadBack) {
    EXPECT_EQ(view::rotate_named("auto"), 0);
    EXPECT_EQ(view::rotate_named("landscape"), 2);
    EXPECT_FALSE(view::rotate_named("Portrait"));
    EXPECT_EQ(view::parse_menu("sort"), view::Menu::Sort);
    EXPECT_FALSE(view::parse_menu("export"));
}

// Texts from outside as the glass shows them: what hides or turns text is
// written as its code, a long one is cut with an ellipsis within its limit,
// and a definition keeps its line breaks (and nothing else of its controls).
TEST(OutsideText, HidesNothingAndKeepsToItsLength) {
    struct Case {
        const char* what;
        std::string in;
        // The limit counts characters, and the ellipsis is one of them: 41 letters with a limit of
        // 40 become 39 and the ellipsis. A limit of 0 means none.
        std::size_t most;
        bool lines;
        std::string out;
    };
    // Some literals are split because a hex escape takes in every hex digit after it: "\x07b"
    // would be one escape and not a control followed by the letter b. With lines kept, a carriage
    // return and line feed become one break and a tab becomes a space.
    const Case cases[] = {
        {"plain", "Desk", 40, false, "Desk"},
        {"an override", "rtl\u202etxt.exe", 40, false, "rtl<U+202E>txt.exe"},
        {"C0 controls",
         "a\x07"
         "b\x1b"
         "c",
         40, false, "a<U+0007>b<U+001B>c"},
        {"a line break in a name", "one\ntwo", 40, false, "one<U+000A>two"},
        {"exactly at the limit", std::string(40, 'x'), 40, false, std::string(40, 'x')},
        {"one past it", std::string(41, 'x'), 40, false, std::string(39, 'x') + "\u2026"},
        {"300 characters", std::string(300, 'y'), 40, false, std::string(39, 'y') + "\u2026"},
        {"cut on characters, not bytes", "\u00e9\u00e9\u00e9\u00e9", 3, false, "\u00e9\u00e9\u2026"},
        {"a cut after a space", "ab cdef", 4, false, "ab\u2026"},
        {"no limit", std::string(300, 'z'), 0, false, std::string(300, 'z')},
        {"lines kept", "one\r\ntwo\tthree\n\u202efour", 0, true, "one\ntwo three\n<U+202E>four"},
        {"not UTF-8",
         "a\xff"
         "b",
         40, false,
         "a\ufffd"
         "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(view::outside(c.in, c.most, c.lines), c.out) << c.what;
}

}  // namespace
