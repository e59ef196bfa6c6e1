// Taps, swipes and paging: what a touch means, which list a swipe pages
// and how far, the paging bar, names of icons and controls, typed keys and
// the boxes drawn over the page.
#include <gtest/gtest.h>

#include "view/view.h"

namespace {

namespace view = velmar_reader::view;
using view::View;

// The last argument pair is the page size. Layout 0 splits the width in thirds with the boundary
// pixel going to the zone on its right: on 300 pixels, x 99 is still the left zone, 100 and 199
// the middle, 200 the right.
TEST(Taps, ZonesByLayout) {
    // A 300 x 300 page: columns and rows at 0, 150 and 250.
    struct Case {
        std::uint8_t layout;
        // When false, a zone that would turn the page answers 255 instead, while a zone that means
        // 2 keeps its answer.
        bool taps_turn;
        std::uint32_t x, y;
        // 0 is the previous page, 1 the next page, 2 the chrome and 255 no action. The swipe test
        // below uses the same codes for 0, 1 and 255.
        std::uint8_t means;
    };
    const Case cases[] = {
        {0, true, 0, 0, 0},
        {0, true, 150, 0, 2},
        {0, true, 150, 299, 2},
        {0, true, 250, 150, 1},
        {0, true, 99, 0, 0},
        {0, true, 100, 0, 2},
        {0, true, 199, 0, 2},
        {0, true, 200, 0, 1},
        {1, true, 150, 0, 1},
        {1, true, 150, 150, 1},
        {1, true, 150, 250, 2},
        {1, true, 0, 250, 0},
        {1, true, 250, 250, 1},
        {2, true, 0, 0, 1},
        {2, true, 250, 0, 0},
        {2, true, 150, 250, 2},
        {2, true, 150, 0, 1},
        {3, true, 0, 0, 0},
        {3, true, 299, 150, 2},
        {3, true, 150, 250, 1},
        // Swipe-only turning: the sides do nothing, the chrome still answers.
        {0, false, 0, 0, 255},
        {0, false, 150, 0, 2},
        {1, false, 150, 0, 255},
        {1, false, 150, 250, 2},
        {3, false, 0, 250, 255},
        {3, false, 0, 150, 2},
    };
    // The layout is cast to int for the message because a uint8_t would be streamed as a
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(view::tap_means_at(c.layout, c.taps_turn, c.x, c.y, 300, 300), c.means)
            << "layout " << int(c.layout) << (c.taps_turn ? "" : " swipe-only") << " at " << c.x << "," << c.y;
    // With no width or no height there are no zones to pick from, so both empty sizes are checked
    // and give the chrome.
    EXPECT_EQ(view::tap_means_at(0, true, 0, 0, 0, 300), 2) << "an empty page is all chrome";
    EXPECT_EQ(view::tap_means_at(0, true, 0, 0, 300, 0), 2);
}

// Two rules decide a swipe: it must travel more than 96 pixels across, and more across than up or
// down. 200 across with 200 down is refused, 200 across with 199 down is a swipe.
TEST(Swipes, HorizontalTravelOverNinetySix) {
    struct Case {
        // The coordinates are unsigned, so a swipe to the left, such as 300 to 203, has its end
        // below its start; subtracting in the wrong order would wrap round to a huge distance.
        std::uint32_t x0, y0, x1, y1;
        std::uint8_t means;
    };
    const Case cases[] = {
        {100, 500, 196, 500, 255},                             // 96 pixels: no swipe
        {100, 500, 197, 500, 0},                               // 97 to the right: previous page
        {300, 500, 203, 500, 1},                               // 97 to the left: next page
        {100, 500, 300, 700, 255},                             // a diagonal with equal travel
        {300, 700, 100, 500, 255}, {100, 500, 300, 699, 0},    // more across than down
        {300, 500, 100, 301, 1},   {100, 100, 100, 900, 255},  // straight down
    };
    for (const Case& c : cases)
        EXPECT_EQ(view::swipe_means(c.x0, c.y0, c.x1, c.y1), c.means)
            << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
}

// A view with a contents sheet of `pages` pages.
View with_contents(std::uint32_t pages) {
    // Pages before the last are filled and the last gets one entry, the fewest that need that many
    // pages: for 3 pages, twice the capacity plus one. The count must be at least 1, since pages -
    // 1 is unsigned and would wrap at 0.
    View v(1264, 1680);
    v.sheet = 1;
    v.toc.assign(v.geom().list_capacity() * (pages - 1) + 1, {"t", "/p", 1, 1});
    return v;
}

// Builds a dictionary card with one entry per number given, that number being the entry's count of
// lines; the first line of an entry is the one flagged true.
view::Lookup card_of(std::initializer_list<std::size_t> line_counts) {
    view::Lookup card;
    for (std::size_t n : line_counts) {
        view::Entry e{"D", "w", {}};
        for (std::size_t i = 0; i < n; ++i) e.lines.push_back({"l" + std::to_string(i), 0, i == 0});
        card.entries.push_back(e);
    }
    return card;
}

// One view is carried through the whole test and layers are piled onto it, so the order of the
// steps matters: the sheet stays open underneath while details, settings and the dictionary card
// in turn take the swipe from what was set before.
TEST(Paging, TargetsInTheirOrder) {
    View v = with_contents(3);
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetSheet);
    v.annot_menu = view::Menu::Filter;
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetNone) << "an open annotation menu holds the sheet";
    v.annot_menu.reset();
    v.details_tab = 0;
    v.synopsis.assign(40, {"line", false});
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetDetails);
    v.settings_open = true;
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetSettings);
    // Settings are still open here, so None shows that the popup outranks them, and the next step
    // that a dictionary card outranks this popup in turn.
    v.popup = 3;
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetNone) << "a selection overlay takes the swipe from the lists";
    v.dict_card = card_of({3, 12});
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetDictionary);
    v.popup = 6;
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetNone) << "the search overlay is over the card";
    // The dictionary card is still set from above, so a note card, a question, an ask of 0 and the
    // note editor are each expected to hold the swipe back from it.
    v.popup = 2;
    v.note_card = view::NoteCard{};
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetNone);
    v.note_card.reset();
    v.question = view::Question{"/p", "t", "x"};
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetNone);
    v.question.reset();
    v.ask = 0;
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetNone);
    v.ask = 255;
    v.note_editor.mode = 0;
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetNone);
}

TEST(Paging, SearchSheetWithTheKeyboardUp) {
    View v(1264, 1680);
    v.sheet = 3;
    // One match more than a page holds makes two pages, so there is something to page once the
    // sheet may take the swipe.
    v.matches.assign(v.geom().search_capacity() + 1, {"/p", "c", "e"});
    v.caps = velmar_ui::keyboard::Keyboard::make("Go").caps();
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetNone) << "before any search the keys take the swipe";
    v.searching = true;
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetSheet);
    // The flags are tried one at a time: a search under way or a finished one is enough to give
    // the sheet the swipe, even with the keys still up.
    v.searching = false;
    v.searched = true;
    EXPECT_EQ(view::paged_by_swipe(v), view::TargetSheet);
}

// The result says whether the page moved, not whether the whole step was taken.
TEST(Paging, StepsStopAtTheEnds) {
    View v = with_contents(3);
    EXPECT_FALSE(view::page_by_swipe(v, -1)) << "back from page 0";
    EXPECT_EQ(v.toc_page, 0u);
    // A step too long is cut to the last page: 0 + 5 becomes 2 of pages 0 to 2, and still counts
    // as moved.
    EXPECT_TRUE(view::page_by_swipe(v, 5));
    EXPECT_EQ(v.toc_page, 2u);
    EXPECT_FALSE(view::page_by_swipe(v, 1)) << "forward from the last page";
    EXPECT_TRUE(view::page_by_swipe(v, -1));
    EXPECT_EQ(v.toc_page, 1u);

    // Moving the settings page closes its choice menu, only when it moved.
    View s(1264, 1680);
    s.settings_open = true;
    s.settings_menu = orvell_records::settings::Row::Header;
    EXPECT_FALSE(view::page_by_swipe(s, -1));
    EXPECT_TRUE(s.settings_menu);
    EXPECT_TRUE(view::page_by_swipe(s, 1));
    EXPECT_EQ(s.settings_page, 1u);
    EXPECT_FALSE(s.settings_menu);
    EXPECT_TRUE(view::page_by_swipe(s, 9));
    EXPECT_EQ(s.settings_page, 2u) << "three settings pages with no dictionary";
}

// The answer has three values: 2 when nothing lies over the page and the book may turn, 1 when an
// overlay moved to another page, and 0 when an overlay took the step but stayed where it was.
TEST(Paging, OverlayTakesTheStepOrTurnsTheBook) {
    View book(1264, 1680);
    EXPECT_EQ(view::page_overlay(book, 1), 2) << "nothing over the page: the book turns";

    View one = with_contents(1);
    EXPECT_EQ(view::paged_by_swipe(one), view::TargetNone);
    EXPECT_EQ(view::page_overlay(one, 1), 0) << "a one-page sheet takes the step without change";

    View three = with_contents(3);
    EXPECT_EQ(view::page_overlay(three, 1), 1);
    three.panel = 2;
    EXPECT_EQ(view::page_overlay(three, 1), 0) << "a panel over the sheet";

    View note(1264, 1680);
    note.note_card = view::NoteCard{};
    // One line more than the card holds gives two pages, the second with a single line, which the
    // checks below count.
    note.note_card->lines.assign(note.geom().notecard_lines() + 1, {"x", false});
    EXPECT_EQ(note.notecard_pages(), 2u);
    EXPECT_EQ(view::page_overlay(note, 1), 1);
    EXPECT_EQ(note.note_card->page, 1u);
    EXPECT_EQ(note.notecard_page_lines().size(), 1u);
    // At the card's last page the step is still swallowed with 0; an answer of 2 here would turn
    // the book underneath the note.
    EXPECT_EQ(view::page_overlay(note, 1), 0);

    View dict(1264, 1680);
    dict.dict_card = card_of({3});
    EXPECT_EQ(view::page_overlay(dict, 1), 0) << "a one-page card takes the step";
    dict.dict_card = card_of({3, 12, 1});
    EXPECT_EQ(view::page_overlay(dict, 2), 1);
    EXPECT_EQ(dict.dict_card->page, 2u);
    dict.popup = 6;
    EXPECT_EQ(view::page_overlay(dict, 1), 0);
    dict.popup = 2;
    dict.settings_menu = orvell_records::settings::Row::Rotate;
    EXPECT_EQ(view::page_overlay(dict, 1), 0) << "an open settings menu blocks paging";

    View stats(1264, 1680);
    stats.stats_open = true;
    EXPECT_EQ(view::page_overlay(stats, 1), 0);
}

// The tappable bar reaches 50 pixels to either side of its centre, both ends included. For the
// sheet on a 1264 wide page the centre is 1168, so x from 1118 to 1218 hits it.
TEST(Paging, BarUnderTheTouch) {
    View v = with_contents(2);
    const auto g = v.geom();
    const std::uint32_t centre = 1264 - 96;
    EXPECT_TRUE(view::on_paging_bar(v, g, centre - 50));
    EXPECT_FALSE(view::on_paging_bar(v, g, centre - 51));
    EXPECT_TRUE(view::on_paging_bar(v, g, centre + 50));
    EXPECT_FALSE(view::on_paging_bar(v, g, centre + 51));
    v.sheet = 0;
    v.settings_open = true;
    EXPECT_TRUE(view::on_paging_bar(v, g, 1197));
    EXPECT_FALSE(view::on_paging_bar(v, g, 1100));
    v.settings_open = false;
    v.details_tab = 0;
    v.synopsis.assign(40, {"line", false});
    // Makes sure the details are what a swipe would page; otherwise the refusal below could come
    // from there being nothing to page at all.
    ASSERT_EQ(view::paged_by_swipe(v), view::TargetDetails);
    EXPECT_FALSE(view::on_paging_bar(v, g, 1197)) << "the details card's bar is not tappable";
    v.details_tab = 2;
    v.dict_card = card_of({20});
    EXPECT_TRUE(view::on_paging_bar(v, g, 1264 - 78));
    // A page 40 wide is narrower than the bar's distance from the right edge, so an unsigned
    // centre would wrap without the clamp.
    EXPECT_TRUE(view::on_paging_bar(v, velmar_ui::geom::Geom{40, 600}, 0)) << "the centre clamps at 0";
    View nothing(1264, 1680);
    EXPECT_FALSE(view::on_paging_bar(nothing, g, 1197));
}

// Names match whole and in their exact case: "Gear" and the bare beginning "font" find nothing. 0
// is a real index, for "rotate" and "font-face", so a missing name has to be told apart from it.
TEST(Names, IconsAndControls) {
    EXPECT_EQ(view::icon_named("rotate"), 0);
    EXPECT_EQ(view::icon_named("gear"), 3);
    EXPECT_EQ(view::icon_named("more"), 4);
    EXPECT_FALSE(view::icon_named("Gear"));
    EXPECT_EQ(view::control_named("font-face"), 0);
    EXPECT_EQ(view::control_named("weight"), 5);
    EXPECT_EQ(view::control_named("vertical"), 6);
    EXPECT_FALSE(view::control_named("font"));
}

// The text is edited in place and the result tells whether Return was among the keys, which is why
// the loop works on a copy of each case's text.
TEST(Typing, KeysChangeTheText) {
    struct Case {
        std::string before, key, after;
        bool returned;
    };
    // U+0085 is a control character that takes two bytes in UTF-8, so both the filter and the
    // backspace have to work on whole characters, not on bytes.
    const Case cases[] = {
        {"", "\b", "", false},
        {"caf\u00E9", "\b", "caf", false},    // a whole two-byte character
        {"a\U0001F600", "\b", "a", false},    // a whole four-byte character
        {"ab", "c\nd", "abc", true},          // only what precedes Return
        {"x", "\t\x1B\u0085y", "xy", false},  // control characters are ignored
        {"", "\u00E9t\u00E9", "\u00E9t\u00E9", false},
    };
    for (const Case& c : cases) {
        std::string t = c.before;
        EXPECT_EQ(view::type_key(t, c.key), c.returned) << c.before << " + " << c.key;
        EXPECT_EQ(t, c.after);
    }
}

// Each page mark pairs an index into the annotations with its boxes. Index 0 is the highlight, so
// its two boxes give two washes, and the selection's box follows them.
TEST(PageOps, MarksFirstThenAFreshSelection) {
    View v(1264, 1680);
    orvell_records::notes::Annotation hl, bm;
    hl.kind = orvell_records::notes::Kind::Highlight;
    bm.kind = orvell_records::notes::Kind::Bookmark;
    v.annotations = {hl, bm};
    const velmar_ui::geom::Rect a{1, 2, 3, 4}, b{5, 6, 7, 8}, c{9, 9, 9, 9};
    v.page_marks = {{0, {a, b}}, {1, {c}}, {7, {c}}};  // a bookmark and an index past the list draw nothing
    // The empty first field is the annotation the selection belongs to: none, so this is a fresh
    // selection and is inverted.
    v.selection = velmar_reader::select::Mark{std::nullopt, "/s", "/e", "t", {c}, 0};
    using Op = velmar_reader::marks::PageOp;
    EXPECT_EQ(view::page_ops(v), (std::vector<Op>{{Op::Wash, a}, {Op::Wash, b}, {Op::Invert, c}}));
    v.selection->annotation = 0;  // an existing highlight's selection is not inverted
    EXPECT_EQ(view::page_ops(v), (std::vector<Op>{{Op::Wash, a}, {Op::Wash, b}}));
}

}  // namespace
