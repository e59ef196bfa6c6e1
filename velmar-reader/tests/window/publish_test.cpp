// Publishing the view model: the chrome, panels, sheets and lists land in a
// real reader window on the toolkit host, one batch per publish, and an
// unchanged model announces nothing the second time.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QMetaMethod>
#include <QSignalSpy>

#include "full_view.h"
#include "velmar_ui/services/bands.h"
#include "view/publish.h"
#include "window_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

using velmar_ui::bands::Value;
namespace bands = velmar_ui::bands;

std::string s(const QString& q) { return q.toStdString(); }
// A band's words as the bands module makes them: the window's text without
// the isolate marks around its figure (U+2068 ... U+2069).
std::string words(const QString& q) {
    // Works on a copy, because QString::remove edits the string in place and the argument is
    // const.
    QString t = q;
    t.remove(QChar(0x2068)).remove(QChar(0x2069));
    return t.toStdString();
}

// Fixture for these tests. A test publishes several times into the same window, so later
// expectations also check that a new model replaces what the one before it left there.
class Publish : public WindowTest {
protected:
    // The member hides the free function of the same name, which is why the call inside has to be
    // qualified with view::.
    void publish(const view::View& v) { view::publish(w(), v); }
};

TEST_F(Publish, ADraggedSliderShowsItsPageInTheBandsAndTheSlider) {
    auto v = full_view();
    v.header = Value::Pages;
    v.footer = Value::Percent;
    v.slider_page = 200;
    publish(v);
    // The expected place is the model's own place with only the page swapped for the dragged one;
    // the model's place itself stays where it was, and the texts are worked out from the copy.
    bands::Where dragged = v.place;
    dragged.page = 200;
    EXPECT_EQ(words(w().get_header_text()), bands::header(Value::Pages, dragged, v.book_speed));
    EXPECT_EQ(s(w().get_progress_text()), bands::progress_line(Value::Percent, dragged, v.book_speed));
    EXPECT_EQ(w().get_thumb_x(), static_cast<float>(v.geom().thumb_cx(200, 320)));
    EXPECT_EQ(w().get_slider_fill(), static_cast<float>(v.geom().slider_fill(200, 320).width));
    // Page 200 of 320 is 62.5 percent, and the bar is expected at the whole figure below it, 62.
    EXPECT_EQ(w().get_progress_fill(), static_cast<float>(v.geom().progress_fill(62).width));
    // Keeps the checks above from passing by accident: if the dragged page happened to give the
    // same words as the book's real place, ignoring the slider would go unnoticed.
    EXPECT_NE(s(w().get_progress_text()), bands::progress_line(Value::Percent, v.place, v.book_speed));

    // Dragged back to the start, the bands read the cover.
    v.slider_page = 1;
    publish(v);
    dragged.page = 1;
    // A slider at page 1 counts as standing on the cover, so the expected place needs the flag as
    // well as the page number.
    dragged.on_cover = true;
    EXPECT_EQ(words(w().get_footer_text()),
              bands::publisher_footer(Value::Percent, dragged, v.book_speed, std::nullopt));
}

TEST_F(Publish, TheSpeedOfTheBandsFallsBackToEveryBookBelowHalfAMinute) {
    auto v = full_view();
    v.header = Value::Time;
    // Only the middle figure differs between the two publishes. At 29 the header is worked out
    // from total_speed, at 30 from the book's own speed, so 30 itself is already enough.
    v.book_speed = {3, 29, 1};
    publish(v);
    EXPECT_EQ(words(w().get_header_text()), bands::header(Value::Time, v.place, v.total_speed));
    v.book_speed = {3, 30, 1};
    publish(v);
    EXPECT_EQ(words(w().get_header_text()), bands::header(Value::Time, v.place, v.book_speed));
}

TEST_F(Publish, ThePublisherFooterTakesTheLastLabelAtOrBeforeThePage) {
    auto v = full_view();
    v.footer = Value::Pages;
    v.publisher_pages = true;
    v.place.page = 42;
    // One set of publisher labels, each with the page it starts on, and the label the footer
    // should use at page 42. An empty optional means the footer is built without a label.
    struct Case {
        std::vector<std::pair<std::string, std::uint32_t>> labels;
        std::optional<std::string> label;
    };
    // Traced for page 42: with labels at 3, 42 and 43, the one at 43 lies ahead and the one at 42
    // counts, giving "xl". In the second case the nearest label, at 40, is only white space, so
    // the search goes back to "iv" at 3. When the first label starts at 43, or there are none, no
    // label is used.
    const std::vector<Case> cases = {
        {{{"iv", 3}, {"xl", 42}, {"xli", 43}}, "xl"},
        {{{"iv", 3}, {"  \t", 40}}, "iv"},  // a blank label is passed over
        {{{"xli", 43}, {"l", 50}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        v.publisher_labels = c.labels;
        publish(v);
        EXPECT_EQ(words(w().get_footer_text()), bands::publisher_footer(Value::Pages, v.place, v.book_speed, c.label))
            << c.labels.size();
    }
    // Off, the labels are not looked at.
    v.publisher_pages = false;
    // This label sits exactly on the current page, so it would be picked if the switch were
    // ignored.
    v.publisher_labels = {{"xl", 42}};
    publish(v);
    EXPECT_EQ(words(w().get_footer_text()), bands::publisher_footer(Value::Pages, v.place, v.book_speed, std::nullopt));
}

TEST_F(Publish, ChromeFlagsBackLabelAndBackToPage) {
    auto v = full_view();
    v.bars = true;
    v.progress_bar = false;
    v.origin = "home";
    v.back_page = 17;
    publish(v);
    EXPECT_TRUE(w().get_bars_shown());
    EXPECT_FALSE(w().get_show_progress());
    // Compared with what origin_label says, not with a fixed true or false, so the flag and the
    // label's wording cannot drift apart.
    EXPECT_EQ(w().get_from_books(), bands::origin_label("home") == "Back to My Books");
    EXPECT_EQ(s(w().get_back_to_page_text()), "Back to page 17");
    EXPECT_TRUE(w().get_show_page_back());
    // The mark for the page to go back to uses the slider's own scale: it stands where the thumb's
    // centre would be for page 17 of 320.
    EXPECT_EQ(w().get_page_back_x(), static_cast<float>(v.geom().thumb_cx(17, 320)));
    EXPECT_EQ(s(w().get_clock_text()), "10:42");
    EXPECT_EQ(w().get_battery_level(), 77);
    EXPECT_EQ(s(w().get_battery_text()), "Discharging");

    v.origin = "books";
    // The window still holds "Back to page 17" from the first publish, so this checks that an
    // empty back_page clears the text and the flag instead of leaving them alone.
    v.back_page.reset();
    publish(v);
    EXPECT_EQ(w().get_from_books(), bands::origin_label("books") == "Back to My Books");
    EXPECT_EQ(w().get_back_to_page_text(), QString());
    EXPECT_FALSE(w().get_show_page_back());
}

TEST_F(Publish, PanelWordsAndCoachTexts) {
    // One panel number and coach step with the word and notice they should give. The notice's
    // position is kept as a distance from the right edge, so one table serves both window widths.
    struct Case {
        std::uint8_t panel, step;
        const char* word;
        const char* notice;
        std::uint32_t from_right;  // 0: no notice
    };
    // The step matters only where a notice is listed: panel 8 has a different text and position
    // for steps 0 to 4, and panel 10 changes its text between steps 0 and 3 but stays at 65. Panel
    // 11 shares the word "notyet" but has no notice, so the word alone does not mean that a text
    // is shown.
    const Case cases[] = {
        {0, 0, "", "", 0},
        {1, 0, "rotate", "", 0},
        {2, 0, "light", "", 0},
        {3, 0, "aa", "", 0},
        {4, 0, "facelist", "", 0},
        {5, 0, "advanced", "", 0},
        {6, 0, "advfacelist", "", 0},
        {7, 0, "margins", "", 0},
        {9, 0, "more", "", 0},
        {8, 0, "notyet", "The rotation menu is here.", 423},
        {8, 1, "notyet", "The brightness panel is here.", 332},
        {8, 2, "notyet", "Type settings are here.", 247},
        {8, 3, "notyet", "Reading settings are here.", 160},
        {8, 4, "notyet", "This menu is here.", 65},
        {10, 0, "notyet", "Press and hold a word to look it up.", 65},
        {10, 3, "notyet", "Tap the middle of the page for the bars, and hold the Aa to undo.", 65},
        {11, 0, "notyet", "", 0},
    };
    for (const std::uint32_t width : {1264u, 1680u}) {
        // The second pass is the first window turned on its side. The notice keeps its distance
        // from the right edge: 423 gives x 841 at width 1264 and x 1257 at width 1680.
        auto v = full_view(width, width == 1264 ? 1680 : 1264);
        for (const Case& c : cases) {
            v.panel = c.panel;
            v.coach_step = c.step;
            publish(v);
            EXPECT_EQ(s(w().get_open_panel()), c.word) << int(c.panel);
            EXPECT_EQ(s(w().get_notice_text()), c.notice) << int(c.panel) << "/" << int(c.step);
            // Without a notice the position must be exactly 0, not the full width less nothing.
            EXPECT_EQ(w().get_notice_x(), c.from_right ? static_cast<float>(width - c.from_right) : 0.0f);
            EXPECT_EQ(w().get_more_open(), c.panel == 9);
        }
    }
}

TEST_F(Publish, RotationWordsReadBackAsTheRotation) {
    auto v = full_view();
    for (std::uint8_t r : {0, 1, 2}) {
        v.rotate = r;
        publish(v);
        // Checks the round trip, not the words: whatever publish writes for a rotation,
        // rotate_named must turn back into the same number.
        EXPECT_EQ(view::rotate_named(s(w().get_rotation())), r);
    }
}

TEST_F(Publish, TheTypeSheetExplainsTheRowsThePageRuns) {
    using orvell_records::typography::Vertical;
    struct Case {
        std::uint8_t header, footer;
        std::optional<Vertical> vertical;
        std::uint32_t height;
        const char* text;
    };
    // The first row is 48 with the header off, whatever the vertical setting; with it on, it is
    // 117 for Compact and 221 for Kobo or no setting. With the footer off, the last row is the
    // height less 48: 1264 gives 1216 and 1872 gives 1824. Heights of 40 and 100 are too small for
    // what is taken off the bottom, and there the last row stops at 0 instead of going negative.
    const Case cases[] = {
        {0, 0, std::nullopt, 1680, "The page runs rows 221 to 1465, with the header on and the footer on."},
        {0, 0, Vertical::Compact, 1680, "The page runs rows 117 to 1562, with the header on and the footer on."},
        {3, 1, Vertical::Compact, 1680, "The page runs rows 48 to 1562, with the header off and the footer on."},
        {2, 3, Vertical::Kobo, 1264, "The page runs rows 221 to 1216, with the header on and the footer off."},
        {3, 3, std::nullopt, 40, "The page runs rows 48 to 0, with the header off and the footer off."},
        {0, 3, std::nullopt, 1872, "The page runs rows 221 to 1824, with the header on and the footer off."},
        {3, 0, std::nullopt, 100, "The page runs rows 48 to 0, with the header off and the footer on."},
    };
    for (const Case& c : cases) {
        auto v = full_view(1264, c.height);
        v.header = c.header;
        v.footer = c.footer;
        v.typography_defaults.vertical = c.vertical;
        publish(v);
        EXPECT_EQ(s(w().get_vertical_text()), c.text);
        // Only Compact reads as 1; Kobo and no setting at all both read as 0.
        EXPECT_EQ(w().get_vertical(), c.vertical == Vertical::Compact ? 1 : 0);
    }
}

TEST_F(Publish, TheTypeSheetShowsTheBookOverTheDefaults) {
    using orvell_records::typography::Face;
    using orvell_records::typography::Justification;
    // Three layers meet here: the defaults, the book's own typography, and the pending choices.
    // The main sheet shows the book's choice, or the default where the book has none. The advanced
    // pane puts a pending choice ahead of those.
    auto v = full_view();
    const auto g = v.geom();
    publish(v);
    // Nothing chosen: the publisher's face and the built-in steps.
    EXPECT_EQ(s(w().get_face_name()), "Publisher Default");
    EXPECT_EQ(w().get_justify(), 0);
    // With nothing set the steps are size 9 of 24, spacing 0 of 21, margin 3 of 9 and, on the
    // advanced pane, weight 4 of 9.
    EXPECT_EQ(w().get_size_thumb(), static_cast<float>(g.aa_thumb_cx(9, 24)));
    EXPECT_EQ(w().get_spacing_thumb(), static_cast<float>(g.aa_thumb_cx(0, 21)));
    EXPECT_EQ(w().get_margin_thumb(), static_cast<float>(g.aa_thumb_cx(3, 9)));
    // The first argument of aa_fill picks the slider: 0 is size, 1 is spacing and 2 is margin.
    EXPECT_EQ(w().get_margin_fill(), static_cast<float>(g.aa_fill(2, 3, 9).width));
    EXPECT_EQ(w().get_adv_size_thumb(), static_cast<float>(g.adv_thumb_cx(9, 24)));
    EXPECT_EQ(w().get_adv_weight_thumb(), static_cast<float>(g.adv_thumb_cx(4, 9)));
    EXPECT_EQ(w().get_adv_divider_x(), static_cast<float>(g.adv_divider().x));
    EXPECT_EQ(w().get_adv_pane_height(), static_cast<float>(g.adv_panes().height));

    // Each value is set in one layer only, so the checks show where it came from. Size 12 comes
    // from the defaults and reaches both panes. The face is "Literata" on the main sheet, from the
    // defaults, but "Bitter" on the advanced pane, where the pending face wins.
    v.typography_defaults.face = Face::named("Literata");
    v.typography_defaults.size = 12;
    v.typography.spacing = 7;
    v.typography.justification = Justification::Full;
    v.typography_pending.face = Face::named("Bitter");
    v.typography_pending.weight = 6;
    publish(v);
    EXPECT_EQ(s(w().get_face_name()), "Literata");
    EXPECT_EQ(w().get_justify(), static_cast<int>(Justification::Full));
    EXPECT_EQ(w().get_size_thumb(), static_cast<float>(g.aa_thumb_cx(12, 24)));
    EXPECT_EQ(w().get_size_fill(), static_cast<float>(g.aa_fill(0, 12, 24).width));
    EXPECT_EQ(w().get_spacing_fill(), static_cast<float>(g.aa_fill(1, 7, 21).width));
    EXPECT_EQ(s(w().get_adv_face_name()), "Bitter");
    EXPECT_EQ(w().get_adv_size_thumb(), static_cast<float>(g.adv_thumb_cx(12, 24)));
    EXPECT_EQ(w().get_adv_weight_fill(), static_cast<float>(g.adv_fill(true, 6, 9).width));
}

TEST_F(Publish, TheFaceListMarksNotoSansAndTheShownFace) {
    auto v = full_view();
    v.panel = 4;
    v.typography.face = orvell_records::typography::Face::named("Noto Serif");
    publish(v);
    const auto rows = w().get_face_rows();
    const auto [names, more] = v.face_page_rows();
    ASSERT_EQ(rows.size(), names.size());
    // An empty list would skip the loop below and leave its row checks untested.
    ASSERT_FALSE(rows.empty());
    int sans = 0, chosen = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(s(rows[i].name), names[i]);
        EXPECT_EQ(rows[i].sans, names[i] == "Noto Sans");
        EXPECT_EQ(rows[i].chosen, names[i] == "Noto Serif");
        // The checks on each row would also hold on a page with neither face on it. Adding up the
        // flags and asking for exactly one of each proves that both rows are really there.
        sans += rows[i].sans;
        chosen += rows[i].chosen;
    }
    EXPECT_EQ(sans, 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(w().get_face_list_more(), more);
}

// Every outside text the reader lists reaches the window with what turns
// or hides text written as its code: a card font's family name in the
// font menu (and as the face shown), a dictionary's title and languages on
// the dictionaries page, an annotation's chapter, passage and note, and the
// book's details. The face still matches its row.
TEST_F(Publish, OutsideTextsInListsShowTheirHiddenCharactersAsCodes) {
    using orvell_records::typography::Face;
    // The raw name goes into the model, both as the font on offer and as the face chosen; the
    // second string is what the window should show for it.
    const std::string rlo = "Evil\u202eOLR.ttf", shown_rlo = "Evil<U+202E>OLR.ttf";
    auto v = full_view();
    v.faces = {rlo};
    v.panel = 4;
    v.typography.face = Face::named(rlo);
    v.typography_pending.face = Face::named(rlo);
    publish(v);
    const auto rows = w().get_face_rows();
    // One card font gives two rows, and the card font is the second of them, hence index 1 below.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(s(rows[1].name), shown_rlo);
    EXPECT_TRUE(rows[1].chosen);
    EXPECT_EQ(s(w().get_face_name()), shown_rlo);
    EXPECT_EQ(s(w().get_adv_face_name()), shown_rlo);

    v.dictionaries = {{"evil", "Words\u202e\u0007", "English\u2066", true}};
    v.settings_open = true;
    v.settings_page = 2;
    publish(v);
    const auto set = w().get_settings_rows();
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(s(set[0].label), "Words<U+202E><U+0007>");
    EXPECT_EQ(s(set[0].value), "English<U+2066>");
    v.settings_open = false;

    orvell_records::notes::Annotation a;
    a.start = a.end = "/body/p[1]";
    a.passage = "said \u202eeht";
    a.note = "mine\u200b";
    a.chapter = "One\u202e";
    v.annotations = {a};
    v.sheet = 2;
    v.annot_filter = orvell_records::notes::Filter::All;
    publish(v);
    ASSERT_EQ(w().get_annot_rows().size(), 1u);
    EXPECT_EQ(s(w().get_annot_rows()[0].passage), "said <U+202E>eht");
    EXPECT_EQ(s(w().get_annot_rows()[0].note), "mine<U+200B>");
    // The chapter is shown in capitals while the passage and note keep their case; the code for
    // the hidden character must come through that whole.
    EXPECT_EQ(s(w().get_annot_rows()[0].chapter), "ONE<U+202E>");
}

TEST_F(Publish, LightFigures) {
    auto v = full_view();
    // A quarter and a half are exact in binary floating point, so plain equality is enough for
    // these checks.
    v.brightness = 0.25f;
    v.warmth = 0.5f;
    v.has_warmth = true;
    v.dark = true;
    publish(v);
    EXPECT_EQ(w().get_brightness(), 0.25f);
    EXPECT_EQ(w().get_warmth(), 0.5f);
    EXPECT_TRUE(w().get_has_warmth());
    EXPECT_TRUE(w().get_dark_pages());
}

TEST_F(Publish, SheetsListTheirPageAndSayWhenEmpty) {
    auto v = full_view();
    v.sheet = 1;
    v.toc_page = 1;
    publish(v);
    EXPECT_EQ(s(w().get_sheet()), "toc");
    EXPECT_EQ(w().get_sheet_page(), 1);
    EXPECT_EQ(w().get_sheet_pages(), static_cast<int>(v.sheet_pages()));
    const auto toc = v.toc_rows();
    ASSERT_EQ(w().get_toc_rows().size(), toc.size());
    // Stops the test before the first row is read from an empty list.
    ASSERT_FALSE(toc.empty());
    EXPECT_EQ(s(w().get_toc_rows()[0].title), toc[0].title);
    EXPECT_EQ(w().get_toc_rows()[0].level, static_cast<int>(toc[0].level));
    // In Qt a null string equals an empty one, so this check, like the others against QString(),
    // asks only that there be no text.
    EXPECT_EQ(w().get_toc_empty_text(), QString());
    EXPECT_EQ(s(w().get_sheet_title()), "A Tale of Two Cities");
    EXPECT_EQ(w().get_scroll_bar_x(), 1264.0f - 96);
    EXPECT_EQ(w().get_tab_b_x(), static_cast<float>(v.geom().tab(1).x));

    v.toc.clear();
    // The page goes back to 0 along with the list, as page 1 belonged to the contents just
    // cleared.
    v.toc_page = 0;
    publish(v);
    EXPECT_EQ(s(w().get_toc_empty_text()), "This book has no table of contents.");
    EXPECT_TRUE(w().get_toc_rows().empty());

    // Annotations with a filter that passes none.
    v.sheet = 2;
    v.annot_filter = orvell_records::notes::Filter::Notes;
    publish(v);
    EXPECT_EQ(s(w().get_sheet()), "annot");
    // The contents are still empty here, but their message belongs to the contents sheet and must
    // go once the annotations are open.
    EXPECT_EQ(w().get_toc_empty_text(), QString());
    // The message goes by the rows left after the filter, not by the whole list: the same
    // annotations give rows again under All below, and the text goes away.
    EXPECT_EQ(s(w().get_annot_empty_text()), "No annotations yet");
    EXPECT_EQ(s(w().get_filter_text()), "Filter: Notes");
    v.annot_filter = orvell_records::notes::Filter::All;
    v.annot_sort = 0;
    publish(v);
    EXPECT_EQ(w().get_annot_empty_text(), QString());
    EXPECT_EQ(s(w().get_sort_text()), "Sort: Recent");
    const auto annots = v.annot_rows();
    ASSERT_EQ(w().get_annot_rows().size(), annots.size());
    EXPECT_EQ(s(w().get_annot_rows()[0].passage), annots[0].text);
    EXPECT_EQ(s(w().get_annot_rows()[0].chapter), annots[0].heading);
    EXPECT_EQ(w().get_annot_rows()[0].kind, annots[0].kind);
    // Both widths are the window's width less a fixed amount: 1264 - 217 is 1047 for the chapter,
    // and 1264 - 306 is 958 for the text.
    EXPECT_EQ(w().get_annot_chapter_width(), 1264.0f - 217);
    EXPECT_EQ(w().get_annot_text_width(), 1264.0f - 306);
}

TEST_F(Publish, AnnotationMenusListTheirChoices) {
    auto v = full_view();
    v.sheet = 2;
    // Flattens the open menu into one list of strings with a star after the selected row, so one
    // comparison covers the order, the words and the selection.
    auto labels = [&] {
        std::vector<std::string> out;
        for (const auto& r : w().get_menu_rows()) out.push_back(s(r.label) + (r.selected ? "*" : ""));
        return out;
    };
    v.annot_menu = view::Menu::Filter;
    v.annot_filter = orvell_records::notes::Filter::Bookmarks;
    publish(v);
    EXPECT_EQ(s(w().get_annot_menu()), "filter");
    EXPECT_FALSE(w().get_sort_closed());
    EXPECT_EQ(labels(), (std::vector<std::string>{"All", "Highlights", "Notes", "Bookmarks*"}));
    v.annot_menu = view::Menu::Sort;
    v.annot_sort = 1;
    publish(v);
    EXPECT_EQ(s(w().get_annot_menu()), "sort");
    // The flag reads true while the sort menu is the one open, and false above with the filter
    // menu open.
    EXPECT_TRUE(w().get_sort_closed());
    EXPECT_EQ(labels(), (std::vector<std::string>{"Recent", "Location*"}));
    v.annot_menu = view::Menu::More;
    publish(v);
    EXPECT_EQ(s(w().get_annot_menu()), "more");
    // A menu of actions, not choices, so no row carries the selection star.
    EXPECT_EQ(labels(), (std::vector<std::string>{"Export"}));
    v.annot_menu.reset();
    publish(v);
    EXPECT_EQ(w().get_annot_menu(), QString());
    EXPECT_TRUE(w().get_menu_rows().empty());
}

TEST_F(Publish, SearchStatusAndThePagingBar) {
    auto v = full_view();
    v.sheet = 3;
    v.search_query = "Lorry";
    v.caps = velmar_ui::keyboard::Keyboard::make("Go").caps();
    // Enough matches for more than one page. The check after this makes sure of it, since with a
    // single page the bar would stay hidden in every case below.
    for (int i = 0; i < 40; ++i) v.matches.push_back({"/p[" + std::to_string(i) + "]", "One", "Mr. Lorry said"});
    ASSERT_GT(v.sheet_pages(), 1u);
    struct Case {
        bool searching, searched, keyboard, editing;
        const char* status;
        bool bar;
    };
    // The bar needs a finished search and a closed note editor. The keyboard does not matter to
    // it: with a search done it shows both with the keys up and with them down. While a search is
    // running there is a status line and no bar.
    const Case cases[] = {
        {true, false, false, false, "Searching. Please wait...", false},
        {false, false, true, false, "", false},  // before any search, keyboard up
        {false, true, true, false, "", true},
        {false, true, true, true, "", false},  // the note editor hides it
        {false, true, false, false, "", true},
    };
    for (const Case& c : cases) {
        v.searching = c.searching;
        v.searched = c.searched;
        // An empty list of caps stands for a keyboard that is down; decltype names the list's type
        // so that the empty branch matches the field.
        v.caps = c.keyboard ? velmar_ui::keyboard::Keyboard::make("Go").caps() : decltype(v.caps){};
        v.note_editor.mode = c.editing ? select::Editor::Adding : select::Editor::Closed;
        publish(v);
        EXPECT_EQ(s(w().get_search_message()), c.status);
        EXPECT_EQ(w().get_show_scroll_bar(), c.bar) << c.searching << c.searched << c.keyboard << c.editing;
    }
    EXPECT_EQ(s(w().get_search_text()), "Lorry");
    // Halfway between row 275 and the window's height of 1680, in whole numbers: 1955 / 2 gives
    // 977.
    EXPECT_EQ(w().get_search_message_y(), (1680 + 275) / 2);
    EXPECT_EQ(w().get_search_results().size(), v.match_rows().size());
    EXPECT_TRUE(w().get_search_recent().isEmpty());  // results are shown

    // The query stays and the search still counts as done, so the message must be the one for no
    // matches, and the recent searches come back in place of the results.
    v.matches.clear();
    v.searched = true;
    publish(v);
    EXPECT_EQ(s(w().get_search_message()), "No matches in this book.");
    EXPECT_EQ(w().get_search_recent(), (QStringList{"Lorry", "Defarge"}));
    EXPECT_FALSE(w().get_show_scroll_bar());  // one page
}

TEST_F(Publish, KeyCapsCarryTheModelsKeys) {
    auto v = full_view();
    v.sheet = 3;
    v.caps = velmar_ui::keyboard::Keyboard::make("Go").caps();
    // An index into the caps, so only the key at position 3 may report itself as pressed.
    v.key_down = 3;
    v.keyboard_top = 1112;
    publish(v);
    const auto& keys = w().get_keys();
    ASSERT_EQ(keys.size(), v.caps.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& c = v.caps[i];
        EXPECT_EQ(s(keys[i].label), c.text);
        EXPECT_EQ(keys[i].kind, c.icon);
        // Each key carries two rectangles: cap_ is the one drawn and hit_ the one that takes the
        // touch. They are checked apart so that neither is filled from the other.
        EXPECT_EQ(keys[i].cap_x, static_cast<float>(c.drawn.x));
        EXPECT_EQ(keys[i].cap_height, static_cast<float>(c.drawn.height));
        EXPECT_EQ(keys[i].hit_x, static_cast<float>(c.touch.x));
        EXPECT_EQ(keys[i].hit_height, static_cast<float>(c.touch.height));
        EXPECT_EQ(keys[i].on, c.lit);
        EXPECT_EQ(keys[i].pressed, i == 3);
    }
    EXPECT_EQ(w().get_keyboard_top(), 1112.0f);
    EXPECT_TRUE(w().get_show_keyboard());
}

// Every change signal of the window's model, and every change of a list's
// rows.
class Announcements {
public:
    explicit Announcements(const ReaderWindow& window) {
        const QMetaObject* meta = window.model()->metaObject();
        // Starting at methodOffset leaves out the signals inherited from QObject and keeps those
        // the model class declares itself.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod m = meta->method(i);
            if (m.methodType() != QMetaMethod::Signal) continue;
            spies_.push_back(std::make_unique<QSignalSpy>(window.model(), m));
            names_.push_back(m.name().toStdString());
        }
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            if (meta->property(i).metaType() == QMetaType::fromType<QStringList>())
                lists_.insert(std::string(meta->property(i).name()) + "_changed");
            // The cast gives null for a property that is not a RowList pointer, and such a
            // property has no rows to listen to.
            auto* list = qvariant_cast<RowList*>(meta->property(i).read(window.model()));
            if (!list) continue;
            lists_.insert(std::string(meta->property(i).name()) + "_changed");
            for (const char* sig : {SIGNAL(dataChanged(QModelIndex, QModelIndex, QList<int>)),
                                    SIGNAL(rowsInserted(QModelIndex, int, int)),
                                    SIGNAL(rowsRemoved(QModelIndex, int, int)), SIGNAL(modelReset())}) {
                spies_.push_back(std::make_unique<QSignalSpy>(list, sig));
                names_.push_back(std::string(meta->property(i).name()) + " " + sig);
            }
        }
    }
    // What fired, leaving out the notice a list property gives each time it
    // is handed a list (the window's contract: a new list is always taken;
    // its rows say what changed).
    std::vector<std::string> fired() const {
        std::vector<std::string> out;
        // Only a list property's own "_changed" signal is left out. The row signals are stored
        // under names with a space in them, which never match an entry in lists_, so a real change
        // of rows is still reported.
        for (std::size_t i = 0; i < spies_.size(); ++i)
            if (!spies_[i]->isEmpty() && !lists_.contains(names_[i])) out.push_back(names_[i]);
        return out;
    }

private:
    // Held by pointer because a QSignalSpy cannot be copied or moved, which a growing vector would
    // need. An entry's name stands at the same index in names_, so the two must be filled
    // together.
    std::vector<std::unique_ptr<QSignalSpy>> spies_;
    std::vector<std::string> names_;
    std::set<std::string> lists_;
};

TEST_F(Publish, AnUnchangedSecondPublishAnnouncesNothing) {
    auto v = full_view();
    // Sheet, panel, settings, selection, popup, note card and dictionary card are all filled at
    // once, so the second publish passes over many groups of properties that hold real values, not
    // just empty ones.
    v.sheet = 2;
    v.bars = true;
    v.panel = 4;
    v.caps = velmar_ui::keyboard::Keyboard::make("Go").caps();
    v.settings_open = true;
    v.selection = select::Mark{std::nullopt, "a", "b", "word", {{300, 700, 120, 40}}, 360};
    v.popup = 3;
    v.ask = 0;
    v.note_card = view::NoteCard{{{"A note", false}, {"on two lines", true}}, "#n1", 0, 1};
    v.details_tab = 1;
    v.dict_card.emplace();
    v.dict_card->entries = {{"WordNet", "word", {{"word", 0, true}, {"1. a unit of language", 1, false}}}};
    publish(v);
    // Uses up the drawing caused by the first publish, so that the render after the second one
    // answers for that publish alone.
    render();
    {
        Announcements heard(w());
        publish(v);
        EXPECT_EQ(heard.fired(), std::vector<std::string>{});
        EXPECT_TRUE(render().empty());
    }

    // A page turn announces what it changed, the bands among them, and
    // leaves the rest alone.
    Announcements heard(w());
    v.place.page = 43;
    publish(v);
    const auto fired = heard.fired();
    EXPECT_NE(std::find(fired.begin(), fired.end(), "progress_text_changed"), fired.end());
    EXPECT_EQ(std::find(fired.begin(), fired.end(), "face_name_changed"), fired.end());
    EXPECT_EQ(std::find(fired.begin(), fired.end(), "toc_rows dataChanged(QModelIndex,QModelIndex,QList<int>)"),
              fired.end());
}

TEST_F(Publish, OnePublishIsOneBatch) {
    auto v = full_view();
    // Sets the starting state before the handler is connected, so that the publish under test
    // really changes bars_shown and announces it.
    publish(v);
    v.bars = true;
    v.stats_open = true;
    v.place.page = 100;
    // When the first group's change is announced, the last group is written.
    bool stats_seen = false;
    int announced = 0;
    // A functor connected without a context object runs directly where the signal is emitted, so
    // it sees the model as it stands in the middle of the publish. If each property were announced
    // as soon as it was written, the statistics would still hold their old values here.
    QObject::connect(w().model(), &WindowModel::bars_shown_changed, [&] {
        ++announced;
        // Page 100 of 320 is 31.25 percent, shown as 31. This needs both the new page and the
        // statistics to be in place by the time the bars are announced.
        stats_seen = w().get_stats_shown() && w().get_stats_book_percent() == 31;
    });
    publish(v);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(stats_seen);
}

TEST_F(Publish, TheWindowShowsTheBandsAndBarsItIsGiven) {
    auto v = full_view();
    v.header = Value::Pages;
    v.footer = Value::Off;
    publish(v);
    render();
    EXPECT_NE(item("HeaderText"), nullptr);
    EXPECT_EQ(item("ChromeTopPanel"), nullptr);
    // The header band's words are drawn: ink in the band above the page.
    int ink = 0;
    // Counts every pixel in the top 80 rows that differs from 0xFFFF. The limit of 50 asks only
    // that something was drawn, so the test does not depend on the exact shapes of the letters.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < kWidth; ++x) ink += pixel(x, y) != 0xFFFF;
    EXPECT_GT(ink, 50);

    // The header band and the top bar take turns: with the bars up, the header's item must be gone
    // from the scene, not just covered, and the clock's item must exist.
    v.bars = true;
    publish(v);
    render();
    EXPECT_EQ(item("HeaderText"), nullptr);
    EXPECT_NE(item("ChromeTopPanel"), nullptr);
    EXPECT_NE(item("ClockText"), nullptr);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
