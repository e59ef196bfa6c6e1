// Publishing the cards, questions, settings, details and statistics into a
// real reader window, the dictionary card wrapped with the window's own
// measure, and the encyclopedia card.
#include <numeric>
#include <string>
#include <vector>

#include "full_view.h"
#include "orvell_records/speed.h"
#include "view/publish.h"
#include "window_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// Fills a View by hand, publishes it into the window and compares the window's properties with
// literal numbers or with what the view's own geometry and row lists give. One window serves all
// the steps of a test, so publishing again with a field cleared also shows that nothing stays on
// from the step before. Long dictionary lines go through prepare_dictionary first, which wraps
// them, and the pixel checks need a render after the publish. The encyclopedia card takes another
// path: publish_wikipedia gets a pointer to a Page, and null closes the card.
std::string s(const QString& q) { return q.toStdString(); }

class Cards : public WindowTest {
protected:
    // The view:: in front is needed: inside the class the bare name finds this one-argument
    // member, which hides the namespace's function.
    void publish(const view::View& v) { view::publish(w(), v); }
    // Builds a selection of two boxes, since the handles, the overlay and the delete question are
    // placed from the first and the last. A selection on one line is written as the same box
    // twice. The x given here is the one the overlay's notch and the question's stem are placed
    // by.
    static select::Mark mark(select::Rect first, select::Rect last, std::uint32_t x) {
        select::Mark m;
        m.text = "word";
        m.boxes = {first, last};
        m.x = x;
        return m;
    }
};

// Sets the entries alone; the page and the wrapped width keep their defaults, so a test that wants
// a later page sets it on the result.
view::Lookup card(std::vector<view::Entry> entries) {
    view::Lookup l;
    l.entries = std::move(entries);
    return l;
}

TEST_F(Cards, TheDictionaryCardShowsItsPage) {
    for (const std::uint32_t height : {1680u, 600u}) {
        auto v = full_view(1264, height);
        // A line is its text, its style and whether it is a headword. The headword and twelve
        // senses are more than one card page holds, so this entry runs on to a second.
        std::vector<sheets::Line> lines = {{"word", 0, true}};
        for (int i = 1; i <= 12; ++i) lines.push_back({std::to_string(i) + ". sense", 1, false});
        v.dict_card = card({{"WordNet", "word", lines}, {"Jargon", "word", {{"word", 0, true}}}});
        v.dict_card->page = 1;
        publish(v);
        // The card is 647 high and stands 31 above the window's bottom, 678 together: at 1680 it
        // starts at 1002. At 600 the unsigned difference would wrap to a huge number, so the top
        // stops at 0 and the card is taller than the window.
        const float y = static_cast<float>(height > 678 ? height - 678 : 0);
        EXPECT_TRUE(w().get_dict_open());
        EXPECT_EQ(w().get_dict_x(), 31.0f);
        EXPECT_EQ(w().get_dict_y(), y);
        EXPECT_EQ(w().get_dict_width(), 1264.0f - 62);
        EXPECT_EQ(w().get_dict_height(), 647.0f);
        EXPECT_EQ(w().get_dict_title_y(), y + 101);
        EXPECT_EQ(w().get_dict_body_y(), y + 102);
        EXPECT_EQ(w().get_dict_text_y(), y + 139);
        EXPECT_EQ(w().get_dict_bar_y(), y + 556);
        EXPECT_EQ(w().get_dict_page(), 1);
        // Pages are counted through all the entries: WordNet takes pages 0 and 1 and Jargon page
        // 2, which makes three.
        EXPECT_EQ(w().get_dict_pages(), 3);
        EXPECT_EQ(s(w().get_dict_name()), "WordNet");
        EXPECT_EQ(s(w().get_dict_headword()), "word");
        // The page where the next dictionary's entry starts, here Jargon's on page 2; with no card
        // it is -1.
        EXPECT_EQ(w().get_dict_next(), 2);
        // Page 1 holds the lines 9 to 12 of the first entry.
        ASSERT_EQ(w().get_dict_senses().size(), 4u);
        EXPECT_EQ(s(w().get_dict_senses()[0].text), "9. sense");
        EXPECT_EQ(w().get_dict_senses()[0].style, 1);
        EXPECT_FALSE(w().get_dict_senses()[0].bold);
    }
    // A view without a card has to undo what the loop published: the senses are emptied and the
    // page count goes back to 1, not 0.
    auto v = full_view();
    publish(v);
    EXPECT_FALSE(w().get_dict_open());
    EXPECT_TRUE(w().get_dict_senses().empty());
    EXPECT_EQ(w().get_dict_next(), -1);
    EXPECT_EQ(w().get_dict_pages(), 1);
}

TEST_F(Cards, TheDictionaryCardIsWrappedWithTheWindowsMeasure) {
    const std::string text =
        "A long sentence about the word in use, written out so that it takes several lines of the card at any "
        "width the reader runs at, with a very-long-hyphenated-compound-that-keeps-going-on to finish.";
    auto measure = view::window_measure(w());
    // The example style is the window's second text style: not the plain one.
    EXPECT_NE(measure("Example of use", true), measure("Example of use", false));
    // Upright, turned on its side, and a narrow window where the limits below shrink to 440 for
    // plain lines and 369 for examples, which puts the long hyphenated word to the test.
    for (const std::uint32_t width : {1264u, 1680u, 700u}) {
        auto v = full_view(width, width == 1680 ? 1264 : 1680);
        v.dict_card = card({{"WordNet", "word", {{"word", 0, true}, {text, 1, false}, {text, 2, false}}}});
        view::prepare_dictionary(w(), v);
        // Paged to its end, so that every line is wrapped (the card wraps
        // only as far as it is shown).
        view::page_dictionary(v, 1000);
        // page_dictionary gets no window and so cannot measure text; the lines it has paged to are
        // wrapped by this second preparation.
        view::prepare_dictionary(w(), v);
        const auto& lines = v.dict_card->entries[0].lines;
        ASSERT_GT(lines.size(), 4u);
        // The width kept is the card's, not the window's: 1264 gives 1202. A later preparation can
        // tell from it whether the lines still fit.
        EXPECT_EQ(v.dict_card->wrapped_width, width - 62);
        std::string plain, example;
        std::size_t plain_lines = 0, example_lines = 0;
        for (const auto& l : lines) {
            // The headword is not a piece of the long text, so it must stay out of the strings put
            // together here.
            if (l.headword) continue;
            const bool ex = l.style == 2;
            // Examples have 71 pixels less than plain senses: at 1264 wide the limits are 933 and
            // 1004.
            const double limit = ex ? double(width) - 62 - 269 : double(width) - 62 - 198;
            // Every piece fits in the window's own font, and a piece plus the
            // next word would not have.
            EXPECT_LE(measure(l.text, ex), limit) << l.text;
            (ex ? example : plain) += (ex ? example : plain).empty() ? l.text : " " + l.text;
            // Counted apart so that the two styles can be compared after the loop, as both hold
            // the same text.
            ++(ex ? example_lines : plain_lines);
        }
        // The pieces hold the text in order (a word too wide for a line is
        // cut between characters).
        auto letters = [](std::string t) {
            // Joining the pieces puts a space where a long word was cut, which the source does not
            // have. With the spaces taken out of both sides the comparison still finds lost,
            // doubled or reordered characters, though not a missing space.
            std::erase(t, ' ');
            return t;
        };
        EXPECT_EQ(letters(plain), letters(text));
        EXPECT_EQ(letters(example), letters(text));
        // The same text in the narrower column cannot need fewer lines here; equal counts are
        // allowed, since both may happen to break into the same number.
        EXPECT_GE(example_lines, plain_lines);
        // Wrapped once for a width: a second preparation changes nothing.
        const auto before = *v.dict_card;
        // The card was copied by value just before, so the comparison after this call is with the
        // old state and not with the card itself.
        view::prepare_dictionary(w(), v);
        EXPECT_EQ(*v.dict_card, before);
    }
}

// Checks the other side of the limit: a line that fits could still have been broken too early. The
// first word of each following line is added back to the line before, and the sum has to be too
// wide.
TEST_F(Cards, WrappedLinesAreAsFullAsTheMeasureAllows) {
    auto v = full_view();
    std::string words;
    // Narrow and wide words take turns, so a wrap that counted characters instead of measuring
    // them would break in other places.
    for (int i = 0; i < 60; ++i) words += (i ? " " : "") + std::string(i % 2 ? "wide" : "iii");
    v.dict_card = card({{"WordNet", "w", {{words, 0, false}}}});
    view::prepare_dictionary(w(), v);
    auto measure = view::window_measure(w());
    const auto& lines = v.dict_card->entries[0].lines;
    ASSERT_GT(lines.size(), 1u);
    // Stops one short of the end, because the last line has no next word and may be of any length.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // When the next line is a single word, find gives npos and substr takes the whole line,
        // which is the word wanted.
        const std::string next_word = lines[i + 1].text.substr(0, lines[i + 1].text.find(' '));
        EXPECT_GT(measure(lines[i].text + " " + next_word, false), 1264.0 - 62 - 198) << lines[i].text;
    }
}

TEST_F(Cards, NoteCardIsSizedForItsLines) {
    auto v = full_view();
    const auto g = v.geom();
    std::vector<details::Line> lines;
    for (int i = 0; i < 40; ++i) lines.push_back({"line " + std::to_string(i), i > 0});
    // The third value is the card's page, counted from 0, so the second page is shown and its
    // thumb is looked up for page 1 below.
    v.note_card = view::NoteCard{lines, "#n1", 1, 2};
    publish(v);
    // Forty lines are more than the card takes, so it has its full height of n lines. The rule,
    // the foot and the scroll thumb are all asked for with the same n; another count would place
    // them off the card's edges.
    const std::uint32_t n = g.notecard_lines();
    EXPECT_TRUE(w().get_note_card_open());
    EXPECT_EQ(w().get_note_card_y(), static_cast<float>(g.notecard(n).y));
    EXPECT_EQ(w().get_note_card_height(), static_cast<float>(g.notecard(n).height));
    EXPECT_EQ(w().get_note_rule_y(), static_cast<float>(g.notecard_rule(n).y));
    EXPECT_EQ(w().get_note_foot_y(), static_cast<float>(g.notecard_foot(n).y));
    EXPECT_EQ(s(w().get_note_go_text()), "Back");
    EXPECT_TRUE(w().get_note_scrolls());
    EXPECT_EQ(w().get_note_thumb_y(), static_cast<float>(g.notecard_scroll(n, 1, v.notecard_pages()).y));
    const auto page = v.notecard_page_lines();
    ASSERT_EQ(w().get_note_card_lines().size(), static_cast<qsizetype>(page.size()));
    EXPECT_EQ(s(w().get_note_card_lines()[0]), page[0].text);

    // An empty card is sized for one line.
    v.note_card = view::NoteCard{{}, "", 0, 0};
    publish(v);
    EXPECT_EQ(w().get_note_card_height(), static_cast<float>(g.notecard(1).height));
    EXPECT_EQ(s(w().get_note_go_text()), "Go to note");
    EXPECT_FALSE(w().get_note_scrolls());
}

TEST_F(Cards, SelectionHandlesStandAtTheEndsOfTheSelection) {
    auto v = full_view();
    v.selection = mark({300, 700, 200, 40}, {100, 760, 500, 40}, 400);
    publish(v);
    EXPECT_TRUE(w().get_handles_shown());
    // The values go into one vector, handle a first and then b, so that a failure prints all the
    // positions side by side.
    const std::vector<float> got = {w().get_handle_a_x(),      w().get_handle_a_y(),      w().get_handle_a_stem_x(),
                                    w().get_handle_a_stem_y(), w().get_handle_a_hit_x(),  w().get_handle_a_hit_y(),
                                    w().get_handle_hit_size(), w().get_handle_b_x(),      w().get_handle_b_y(),
                                    w().get_handle_b_stem_x(), w().get_handle_b_stem_y(), w().get_handle_b_hit_x(),
                                    w().get_handle_b_hit_y()};
    // Each handle is 40 across, on a stem 24 long, inside a touch area of 80 centred on it. Handle
    // a stands above the first box: x is 300 - 20 = 280 and y is 700 - 24 - 40 = 636. Handle b
    // hangs under the last box's last pixel column, 100 + 500 - 1 = 599: x is 579, its stem starts
    // at 760 + 40 = 800 and the handle at 824.
    EXPECT_EQ(got, (std::vector<float>{280, 636, 300, 676, 260, 616, 80, 579, 824, 599, 800, 559, 804}));

    // At the window's corner every difference stops at 0.
    v.selection = mark({5, 10, 10, 30}, {5, 10, 10, 30}, 10);
    publish(v);
    EXPECT_EQ(w().get_handle_a_x(), 0.0f);
    EXPECT_EQ(w().get_handle_a_y(), 0.0f);
    // The stem follows the stopped handle and not the box: 0 + 20 = 20, although the box starts at
    // 5. In the same way its top is 0 + 40.
    EXPECT_EQ(w().get_handle_a_stem_x(), 20.0f);
    EXPECT_EQ(w().get_handle_a_stem_y(), 40.0f);
    EXPECT_EQ(w().get_handle_b_x(), 0.0f);
    EXPECT_EQ(w().get_handle_b_stem_x(), 20.0f);

    // A selection can be there without boxes. There is then no first or last box to stand at, so
    // the handles are hidden.
    v.selection->boxes.clear();
    publish(v);
    EXPECT_FALSE(w().get_handles_shown());
}

TEST_F(Cards, TheSelectionOverlayListsItsRows) {
    struct Case {
        std::uint8_t popup;
        const char* word;
        std::vector<std::string> rows;
        const char* text;
        // Counted apart from the row labels because the two browser messages have no rows and yet
        // take the height of 2 and 3.
        std::uint32_t rows_counted, width;
    };
    const std::vector<Case> cases = {
        {2, "", {}, "", 0, 0},
        {3, "selection", {"Highlight", "Add Note", "Search"}, "", 3, 247},
        {4, "made", {"Remove Highlight", "Add Note", "Search"}, "", 3, 400},
        {5, "noted", {"Delete Annotation", "Edit Note", "Search"}, "", 3, 403},
        {6, "search", {"Back", "Search in book", "Search Wikipedia", "Search the web"}, "", 4, 396},
        {0, "nobrowser", {}, "This device has no browser, so Wikipedia cannot open here.", 2, 396},
        {1, "nobrowser", {}, "Web browser: work in progress. Coming in a future release.", 3, 396},
    };
    auto v = full_view();
    const auto g = v.geom();
    const select::Rect first{300, 900, 200, 40}, last{100, 960, 500, 40};
    v.selection = mark(first, last, 420);
    for (const Case& c : cases) {
        v.popup = c.popup;
        publish(v);
        EXPECT_EQ(s(w().get_popup_kind()), c.word);
        EXPECT_EQ(s(w().get_popup_text()), c.text);
        std::vector<std::string> labels;
        for (const auto& r : w().get_popup_rows()) {
            labels.push_back(s(r.label));
            // The labels are compared whole, so the plain Search row leads on to more choices
            // while "Search in book" does not.
            EXPECT_EQ(r.back, r.label == QStringLiteral("Back"));
            EXPECT_EQ(r.more, r.label == QStringLiteral("Search"));
        }
        EXPECT_EQ(labels, c.rows);
        // Popup 2 is the closed overlay; it has no box to compare.
        if (c.rows_counted == 0) continue;
        const auto box = g.popup_box(c.rows_counted, c.width, 420, first);
        EXPECT_EQ(w().get_popup_x(), static_cast<float>(box.x)) << c.word;
        EXPECT_EQ(w().get_popup_y(), static_cast<float>(box.y));
        EXPECT_EQ(w().get_popup_width(), static_cast<float>(box.width));
        // A row is 89 high and the frame adds 13: two rows make 191, three 280 and four 369.
        EXPECT_EQ(w().get_popup_height(), static_cast<float>(c.rows_counted * 89 + 13));
        EXPECT_EQ(w().get_popup_notch_x(), static_cast<float>(g.popup_notch_x(box, 420)));
        EXPECT_FALSE(w().get_popup_below());
        EXPECT_EQ(w().get_popup_area_width(), 0.0f);
    }

    // Too near the top for the rows: anchored to the last box, under it
    // when that is near the top too, else above it.
    v.popup = 3;
    // Three rows need 280 and a gap of 87, together 367, above the box they belong to. The first
    // box at 300 and the last at 340 both have less, so the overlay goes under the last one, at
    // 467.
    v.selection = mark({300, 300, 200, 40}, {100, 340, 500, 40}, 420);
    publish(v);
    EXPECT_TRUE(w().get_popup_below());
    EXPECT_EQ(w().get_popup_y(), 340.0f + 40 + 87);
    // The first box at 366 is one pixel short of the 367 needed, but the last at 420 has room, so
    // the overlay stands above that one, at 53.
    v.selection = mark({300, 366, 200, 40}, {100, 420, 500, 40}, 420);
    publish(v);
    EXPECT_FALSE(w().get_popup_below());
    EXPECT_EQ(w().get_popup_y(), 420.0f - 367);
    // With the dictionary card up the overlay is framed by the card.
    v.dict_card = card({{"WordNet", "w", {}}});
    publish(v);
    // The area is the dictionary card's own frame, 31 in from the side and starting at 1002;
    // without the card its width was 0.
    EXPECT_EQ(w().get_popup_area_x(), 31.0f);
    EXPECT_EQ(w().get_popup_area_y(), 1680.0f - 678);
    EXPECT_EQ(w().get_popup_area_width(), 1264.0f - 62);
    EXPECT_EQ(w().get_popup_area_height(), 647.0f);
}

TEST_F(Cards, DeleteQuestionsStandAboveOrBelowTheSelection) {
    auto v = full_view();
    const auto g = v.geom();
    const float x = (1264 - 884) / 2;
    struct Case {
        std::uint8_t ask;
        std::optional<select::Rect> last;
        const char* key;
        const char* title;
        const char* text;
        float y;
        bool stem;
    };
    // The question is 429 high and keeps 37 clear above the last box, 466 in all. A box at 466
    // just fits it at y 0, and one at 900 puts it at 434. At 465 it goes below, to 465 + 40 + 38 =
    // 543, without a stem. The box ending at 4 would give 42, which is raised to the least value,
    // 43; no selection gives 43 too.
    const Case cases[] = {
        {0, select::Rect{100, 466, 300, 40}, "highlight", "Delete highlight",
         "This will remove the highlight from this book. Are you sure?", 0, true},
        {1, select::Rect{100, 900, 300, 40}, "annotation", "Delete annotation",
         "This highlight has a note attached to it. Are you sure you want to delete it?", 434, true},
        {2, select::Rect{100, 465, 300, 40}, "bookmark", "Delete bookmark",
         "This will remove the bookmark from this page. Are you sure?", 465 + 40 + 38, false},
        {0, select::Rect{100, 0, 300, 4}, "highlight", "Delete highlight",
         "This will remove the highlight from this book. Are you sure?", 43, false},
        {0, std::nullopt, "highlight", "Delete highlight",
         "This will remove the highlight from this book. Are you sure?", 43, false},
    };
    for (const Case& c : cases) {
        v.ask = c.ask;
        // Without this the case that has no selection would be placed by the one before it.
        v.selection.reset();
        // The first box stays near the top in all the cases, so the expected positions can come
        // from the last box alone.
        if (c.last) v.selection = mark({50, 10, 20, 20}, *c.last, 640);
        publish(v);
        EXPECT_EQ(s(w().get_ask_kind()), c.key);
        EXPECT_EQ(s(w().get_ask_title()), c.title);
        EXPECT_EQ(s(w().get_ask_body()), c.text);
        EXPECT_EQ(s(w().get_ask_cancel_text()), "Cancel");
        EXPECT_EQ(s(w().get_ask_confirm_text()), "Continue");
        EXPECT_EQ(w().get_ask_x(), x);
        EXPECT_EQ(w().get_ask_y(), c.y) << c.key << " " << (c.last ? c.last->y : -1);
        EXPECT_EQ(w().get_ask_stem_shown(), c.stem);
        EXPECT_EQ(w().get_ask_cancel_x(), x + 58);
        EXPECT_EQ(w().get_ask_confirm_x(), x + 278);
        EXPECT_EQ(w().get_ask_buttons_y(), c.y + 291);
        if (c.stem) {
            const auto stem =
                g.ask_stem({static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(c.y), 884, 429}, 640);
            EXPECT_EQ(w().get_ask_stem_x(), static_cast<float>(stem.x));
            EXPECT_EQ(w().get_ask_stem_y(), static_cast<float>(stem.y));
        }
    }

    // 255 means that no delete question is asked, which leaves the card to the sync question.
    v.ask = 255;
    v.question = view::Question{"/p[3]", "Sync reading progress?", "Another device is at page 12. Go there?"};
    publish(v);
    EXPECT_EQ(s(w().get_ask_kind()), "sync");
    EXPECT_EQ(s(w().get_ask_title()), "Sync reading progress?");
    EXPECT_EQ(s(w().get_ask_body()), "Another device is at page 12. Go there?");
    EXPECT_EQ(s(w().get_ask_cancel_text()), "Not now");
    EXPECT_EQ(s(w().get_ask_confirm_text()), "Yes");
    EXPECT_FALSE(w().get_ask_stem_shown());
    // Centred on the window, with the half pixel dropped: 1251 / 2 is 625. The last delete case
    // left no selection behind.
    EXPECT_EQ(w().get_ask_y(), (1680 - 429) / 2);

    v.question.reset();
    publish(v);
    EXPECT_EQ(w().get_ask_kind(), QString());
}

TEST_F(Cards, TheNoteEditorEndsAboveTheKeyboard) {
    auto v = full_view();
    v.note_editor = {select::Editor::Editing, 2, "my note", "the passage"};
    v.caps = velmar_ui::keyboard::Keyboard::make("Done").caps();
    v.keyboard_top = 1112;
    publish(v);
    EXPECT_TRUE(w().get_note_open());
    EXPECT_TRUE(w().get_show_keyboard());
    EXPECT_EQ(s(w().get_note_heading()), "Edit note");
    EXPECT_EQ(s(w().get_note_quote()), "the passage");
    EXPECT_EQ(s(w().get_note_text()), "my note");
    EXPECT_EQ(w().get_note_box_y(), 393.0f);
    // The box runs from 393 to 393 + 667 = 1060, which leaves 52 above the keyboard's top at 1112.
    EXPECT_EQ(w().get_note_box_height(), 1112.0f - 445);
    EXPECT_EQ(w().get_note_editor_width(), 1264.0f - 132);
    // The reader reads the editor's box back for the fast refresh.
    const auto areas = w().fast_refresh_areas();
    ASSERT_EQ(areas.size(), 2u);

    // A keyboard top of 0, at the window's bottom or past it does not bound the box, which then
    // ends by the window: 1680 - 25 - 445 = 1210. Taking 445 from an unsigned 0 would wrap around.
    for (const std::uint32_t top : {0u, 1680u, 5000u}) {
        v.keyboard_top = top;
        v.note_editor.mode = select::Editor::Adding;
        publish(v);
        EXPECT_EQ(s(w().get_note_heading()), "Add note");
        EXPECT_EQ(w().get_note_box_height(), 1680.0f - 25 - 445) << top;
    }
    v.note_editor.mode = select::Editor::Closed;
    publish(v);
    EXPECT_FALSE(w().get_note_open());
    EXPECT_FALSE(w().get_show_keyboard());  // no search sheet either
    // Sheet 3 is the search sheet. The key caps have stayed in the view all along, so it is the
    // open editor or this sheet that brings the keyboard up, and a finished search takes it down
    // again.
    v.sheet = 3;
    publish(v);
    EXPECT_TRUE(w().get_show_keyboard());
    v.searched = true;
    publish(v);
    EXPECT_FALSE(w().get_show_keyboard());
}

TEST_F(Cards, ThePictureCardTakesThreeFifthsOfTheWindow) {
    auto v = full_view();
    v.picture_card = 12;
    publish(v);
    EXPECT_TRUE(w().get_card_tabs_shown());
    // Whole pixels: 758.4 is cut to 758, and the card is centred with (1264 - 758) / 2 = 253 at
    // each side.
    EXPECT_EQ(w().get_card_width(), 758.0f);  // 1264 * 3 / 5
    EXPECT_EQ(w().get_card_height(), 1008.0f);
    EXPECT_EQ(w().get_card_x(), 253.0f);
    // (1680 - 178) / 2 - 504
    EXPECT_EQ(w().get_card_y(), 247.0f);
    // The tabs are 614 high and centred on the card's middle, 247 + 504 = 751, so they start at
    // 751 - 307 = 444.
    EXPECT_EQ(w().get_card_tabs_y(), 504.0f + 247 - 307);
    EXPECT_EQ(w().get_card_tab_height(), 614.0f);
    EXPECT_EQ(w().get_card_tab_width(), 122.0f);
    EXPECT_EQ(w().get_card_tab2_x(), 1264.0f - 122);
    v.picture_card.reset();
    publish(v);
    EXPECT_FALSE(w().get_card_tabs_shown());
}

TEST_F(Cards, SettingsPagesHeadingsAndNotes) {
    struct Case {
        std::uint32_t page;
        // With the value 2 the second page loses its Button Controls heading, while its note stays
        // where it was.
        std::uint8_t page_buttons;
        bool dictionaries;
        const char *heading, *subheading, *note;
        float note_y;
    };
    const Case cases[] = {
        {0, 0, true, "Reading Progress", "Page Appearance",
         "If chapter progress is unavailable, the indicator shows your position in the whole book.", 656},
        {1, 0, true, "Onscreen Controls", "Button Controls",
         "Pick a tap layout for turning pages and opening the reading controls.", 351},
        {1, 2, true, "Onscreen Controls", "", "Pick a tap layout for turning pages and opening the reading controls.",
         351},
        {2, 0, true, "Dictionaries", "", "", 357},
        {2, 0, false, "Dictionaries", "",
         "No dictionaries yet. Put each one in its own folder under dict on the card, with its .ifo, .idx and .dict "
         "or .dict.dz together, and it will be here the next time a book is opened.",
         357},
    };
    for (const Case& c : cases) {
        // A new view for each case, since one of them empties the dictionaries.
        auto v = full_view();
        v.settings_open = true;
        v.settings_page = c.page;
        v.page_buttons = c.page_buttons;
        if (!c.dictionaries) v.dictionaries.clear();
        publish(v);
        EXPECT_TRUE(w().get_settings_shown());
        EXPECT_EQ(w().get_page_buttons(), c.page_buttons);
        EXPECT_EQ(s(w().get_settings_heading()), c.heading);
        EXPECT_EQ(s(w().get_settings_subheading()), c.subheading) << c.page << int(c.page_buttons);
        EXPECT_EQ(s(w().get_settings_note()), c.note);
        EXPECT_EQ(w().get_settings_note_y(), c.note_y);
        EXPECT_EQ(w().get_settings_page(), static_cast<int>(c.page));
        EXPECT_EQ(w().get_settings_pages(), 3);
        // The page is counted from 0 in the view and from 1 in the text.
        EXPECT_EQ(s(w().get_settings_page_text()), "Page " + std::to_string(c.page + 1) + " of 3");
        EXPECT_EQ(w().get_settings_band_y(), static_cast<float>(v.geom().set_band(c.page, 0).y));
        EXPECT_EQ(w().get_settings_band2_y(), static_cast<float>(v.geom().set_band(c.page, 1).y));
        const auto rows = v.set_rows();
        ASSERT_EQ(w().get_settings_rows().size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(s(w().get_settings_rows()[i].key), rows[i].key);
            EXPECT_EQ(s(w().get_settings_rows()[i].value), rows[i].value);
            EXPECT_EQ(w().get_settings_rows()[i].y, static_cast<float>(rows[i].row_top));
            EXPECT_EQ(w().get_settings_rows()[i].rule_y, static_cast<float>(rows[i].rule));
        }
    }
}

// The tap-layout picker marks the tap layout in force, the page-button
// block the keys' way, each read off the drawn page: the chosen tile's
// frame is ink and the others' light grey, and the direction choice's
// highlight lies under the way the keys turn.
TEST_F(Cards, TheSecondSettingsPageMarksTheLayoutAndTheKeysWay) {
    constexpr std::uint16_t kInk = 0x0000;
    // The frame holds 16-bit pixels of 5, 6 and 5 bits, so the grey 0xD9 has to be cut down the
    // same way before it is compared: 27, 54 and 27, which is 0xDEDB.
    constexpr std::uint16_t kLightGrey = (0xD9 >> 3) << 11 | (0xD9 >> 2) << 5 | 0xD9 >> 3;
    // The four tiles' left edges at 1264 wide, their frames' top at 464.
    const int tiles[] = {157, 421, 685, 949};
    // The direction choice: 136 to 1120 at y 1443, split 497 to 487; its
    // row under the labels.
    const int row = 1443 + 82, split = 136 + 497;
    // Looks at the five red bits alone and takes anything below 8 of 31 as ink, so a pixel that is
    // not quite black still counts.
    const auto ink = [&](int x, int y) { return (pixel(x, y) >> 11) < 8; };
    auto v = full_view();
    v.settings_open = true;
    v.settings_page = 1;
    // Goes through the four layouts and both directions. Layout 0 comes with each direction, so
    // the highlight is seen to follow the keys and not the layout.
    for (const auto& [layout, inverted] :
         {std::pair<std::uint8_t, bool>{2, false}, {3, true}, {0, true}, {1, false}, {0, false}}) {
        SCOPED_TRACE(std::to_string(layout) + (inverted ? " inverted" : " default"));
        v.layout = layout;
        v.buttons_inverted = inverted;
        publish(v);
        render();
        // Four pixels in from the tile's left edge and four down from its top, which lands on the
        // frame and not on the picture inside.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(tiles[i] + 4, 468), i == layout ? kInk : kLightGrey) << i;
        EXPECT_EQ(ink(150, row), !inverted);
        // The samples ten pixels to each side of the split would catch a highlight of the wrong
        // width, which the outer ones would miss.
        EXPECT_EQ(ink(split - 10, row), !inverted);
        EXPECT_EQ(ink(split + 10, row), inverted);
        EXPECT_EQ(ink(1100, row), inverted);
    }
}

TEST_F(Cards, ASettingsMenuIsNamedByItsRowAndBoxedBesideIt) {
    auto v = full_view();
    v.settings_open = true;
    v.settings_page = 0;
    v.settings_menu = orvell_records::settings::Row::Footer;
    publish(v);
    const auto rows = v.set_rows();
    // The row is looked up by its key, because the menu's box depends on where the row stands in
    // the page's list.
    const auto at = std::find_if(rows.begin(), rows.end(), [](const view::SetRow& r) { return r.key == "footer"; });
    ASSERT_NE(at, rows.end());
    const auto menu = v.set_menu_rows(orvell_records::settings::Row::Footer);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(s(w().get_settings_menu_title()), "footer");
    ASSERT_EQ(w().get_settings_menu_rows().size(), menu.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
        EXPECT_EQ(s(w().get_settings_menu_rows()[i].label), menu[i].label);
        EXPECT_EQ(w().get_settings_menu_rows()[i].selected, menu[i].chosen);
    }
    const auto box =
        v.geom().set_menu(0, static_cast<std::uint32_t>(at - rows.begin()), static_cast<std::uint32_t>(menu.size()));
    EXPECT_EQ(w().get_settings_menu_x(), static_cast<float>(box.x));
    EXPECT_EQ(w().get_settings_menu_y(), static_cast<float>(box.y));
    EXPECT_EQ(w().get_settings_menu_width(), static_cast<float>(box.height));
    // Closing the menu has to clear both its title and its rows; the window still holds those of
    // the footer menu.
    v.settings_menu.reset();
    publish(v);
    EXPECT_EQ(w().get_settings_menu_title(), QString());
    EXPECT_TRUE(w().get_settings_menu_rows().empty());
}

TEST_F(Cards, MoreMenuAndDetailsCard) {
    // An upright window, a turned one, and one so low that no room is left for the text.
    for (const std::uint32_t height : {1680u, 1264u, 100u}) {
        auto v = full_view(height == 1680 ? 1264 : 1680, height);
        v.panel = 9;
        v.details_tab = 0;
        v.synopsis = {};
        for (int i = 0; i < 50; ++i) v.synopsis.push_back({"synopsis line " + std::to_string(i), i > 0});
        v.details_page = 1;
        v.author = "Charles Dickens";
        publish(v);
        std::vector<std::string> more;
        for (const auto& r : w().get_more_rows()) more.push_back(s(r.label));
        EXPECT_EQ(more, (std::vector<std::string>{"View Details", "Dictionary", "Hints and Tips"}));
        EXPECT_TRUE(w().get_more_open());
        EXPECT_EQ(s(w().get_details_view()), "synopsis");
        EXPECT_EQ(s(w().get_details_title()), "A Tale of Two Cities");
        EXPECT_EQ(s(w().get_details_author()), "Charles Dickens");
        const bool tall = height >= 1680;
        EXPECT_EQ(w().get_details_tabs_y(), tall ? 787.0f : 550.0f);
        EXPECT_EQ(w().get_details_text_y(), tall ? 895.0f : 658.0f);
        // The text ends 110 above the window's bottom: 1570 at 1680 and 1154 at 1264. At 100 the
        // difference would be negative, so it stops at 0.
        EXPECT_EQ(w().get_details_bottom_y(), tall ? 1570.0f : height > 110 ? height - 110.0f : 0.0f);
        const auto lines = v.detail_lines();
        ASSERT_EQ(w().get_details_lines().size(), static_cast<qsizetype>(lines.size()));
        // The low window may have no lines on the page, and the first one must not be read then.
        if (!lines.empty()) {
            EXPECT_EQ(s(w().get_details_lines()[0]), lines[0].text);
        }
        EXPECT_EQ(s(w().get_details_page_text()), "Page 2 of " + std::to_string(v.detail_pages()));
        EXPECT_EQ(w().get_details_paged(), v.detail_pages() > 1);
    }
    auto v = full_view();
    v.details_tab = 1;
    publish(v);
    EXPECT_EQ(s(w().get_details_view()), "details");
    v.details_tab = 2;
    publish(v);
    EXPECT_EQ(w().get_details_view(), QString());
    EXPECT_FALSE(w().get_more_open());
}

// The average minutes of a session is the book's own record's when it
// holds a page and half a minute, every book's (reader.conf's totals)
// otherwise: 473 s over two sessions is 4 minutes, and the same 473 s in
// the one session a book's own record holds, beside totals of two sessions
// over every book, is that book's 8. Halves of a minute round up.
TEST_F(Cards, MinutesPerSessionComeFromTheRecordTheFiguresUse) {
    struct Case {
        // A record is pages, seconds and sessions, in that order.
        orvell_records::speed::Speed book, all;
        const char* minutes;
    };
    const Case cases[] = {
        {{3, 473, 2}, {3, 473, 2}, "4"},     // one book read twice
        {{3, 473, 1}, {4, 473, 2}, "8"},     // the book's one session; another book's session in the totals
        {{0, 473, 2}, {0, 473, 2}, "4"},     // no page turned in the book: the totals
        {{3, 29, 1}, {9, 900, 2}, "8"},      // under half a minute in the book: the totals
        {{3, 89, 1}, {3, 89, 1}, "1"},       // 1 min 29 s
        {{3, 90, 1}, {3, 90, 1}, "2"},       // 1 min 30 s
        {{3, 5400, 4}, {3, 5400, 4}, "23"},  // 22.5 minutes
        {{}, {}, "0"},                       // no sessions anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.book.seconds) + " s / " + std::to_string(c.book.sessions) + " in the book, " +
                     std::to_string(c.all.seconds) + " s / " + std::to_string(c.all.sessions) + " in all");
        auto v = full_view();
        v.stats_open = true;
        v.book_speed = c.book;
        v.total_speed = c.all;
        publish(v);
        // Half a minute per session is added before the whole division: 473 s in two sessions is
        // (473 + 60) / 120 = 4, and 5400 s in four is (5400 + 120) / 240 = 23.
        EXPECT_EQ(s(w().get_stats_minutes_per_session()), c.minutes);
    }
}

TEST_F(Cards, StatisticsFigures) {
    auto v = full_view();
    v.stats_open = true;
    v.book_speed = {120, 3600, 4};       // this book: an hour, four sittings
    v.total_speed = {4000, 90000, 150};  // every book: 25 hours
    v.roll = {12, 3};
    v.place.chapter_page = 5;
    v.place.chapter_pages = 20;
    publish(v);
    EXPECT_TRUE(w().get_stats_shown());
    // The figures are passed on in tenths: 3600 s is 10 tenths of an hour, and 120 pages in 60
    // minutes are 20 tenths of a page a minute.
    EXPECT_EQ(s(w().get_stats_hours()), orvell_records::speed::tenths(10));
    EXPECT_EQ(s(w().get_stats_minutes_per_session()), "15");
    EXPECT_EQ(s(w().get_stats_pages_per_minute()), orvell_records::speed::tenths(20));
    EXPECT_EQ(s(w().get_stats_total_hours()), orvell_records::speed::tenths(250));
    // The tile counts the finished books, not the books read.
    EXPECT_EQ(s(w().get_stats_books_finished()), "3");
    EXPECT_EQ(w().get_stats_book_percent(), static_cast<int>(v.place.percent()));
    EXPECT_EQ(w().get_stats_chapter_percent(), 20);  // 4 of 20 pages behind
    // Three finished books of the twelve read.
    EXPECT_EQ(w().get_stats_finished_percent(), 25);

    // Under half a minute in this book: every book's record instead.
    v.book_speed = {2, 29, 1};
    publish(v);
    EXPECT_EQ(s(w().get_stats_hours()), orvell_records::speed::tenths(250));
    // 94500 / 9000 comes to 10 minutes. The pages a minute below are cut and not rounded: 26.67
    // tenths become 26.
    EXPECT_EQ(s(w().get_stats_minutes_per_session()), std::to_string((90000 + 30 * 150) / (60 * 150)));
    EXPECT_EQ(s(w().get_stats_pages_per_minute()), orvell_records::speed::tenths(600 * 4000 / 90000));

    // No record, no chapter count: zeros, not a division by zero.
    v.book_speed = {};
    v.total_speed = {};
    v.roll = {};
    // The chapter page is still 5 here, so the percentage has to look at the count before
    // dividing.
    v.place.chapter_pages = 0;
    publish(v);
    EXPECT_EQ(s(w().get_stats_minutes_per_session()), "0");
    EXPECT_EQ(s(w().get_stats_pages_per_minute()), orvell_records::speed::tenths(0));
    EXPECT_EQ(w().get_stats_chapter_percent(), 0);
    EXPECT_EQ(w().get_stats_finished_percent(), 0);
}

TEST_F(Cards, TheEncyclopediaCardIsWrappedForItsWindowAndPaged) {
    app::publish_wikipedia(w(), nullptr, 1264, 1680);
    EXPECT_FALSE(w().get_wiki_open());

    auto page = wikipedia::Page::loading("Paris", false);
    wikipedia::Answer answer{"Paris", "", false};
    for (int i = 0; i < 40; ++i) answer.text += "Paris is the capital and largest city of France. ";
    page.finish(answer);
    // Leaves the probe bold on purpose: the card's lines have to be measured in the plain face, so
    // publishing must set it back, or the wrap would be made for wider letters.
    w().set_probe_bold(true);
    app::publish_wikipedia(w(), &page, 1264, 1680);
    EXPECT_TRUE(w().get_wiki_open());
    EXPECT_FALSE(w().get_probe_bold());
    EXPECT_TRUE(w().get_wiki_can_read_more());
    EXPECT_FALSE(w().get_wiki_article());
    EXPECT_EQ(s(w().get_wiki_title()), "Paris");
    EXPECT_EQ(page.wrapped_width, 1264u);
    auto measure = view::window_measure(w());
    for (const auto& line : page.lines) EXPECT_LE(measure(line, false), 1264.0 - 260) << line;
    const std::uint32_t per = wikipedia::lines_per_card_page(1680, false);
    // Also guards the writes and reads at index per further down, which need a second page.
    ASSERT_GT(page.lines.size(), per);
    EXPECT_EQ(w().get_wiki_pages(), static_cast<int>(page.page_count()));
    auto rows = w().get_wiki_lines();
    // One row more than the page's lines, because the title is put in front as a bold row. The
    // text therefore starts at row 1, on later pages too.
    ASSERT_EQ(rows.size(), per + 1);
    EXPECT_TRUE(rows[0].bold);
    EXPECT_EQ(s(rows[0].text), "Paris");
    EXPECT_FALSE(rows[1].bold);
    EXPECT_EQ(s(rows[1].text), page.lines[0]);

    // Stepped on: the next page's lines; the same size wraps nothing again.
    ASSERT_TRUE(page.step(1));
    // Marks the first line of the second page. A new wrap would write over the word, so finding it
    // in the window shows that the same size was not wrapped again.
    page.lines[per] = "kept";
    app::publish_wikipedia(w(), &page, 1264, 1680);
    EXPECT_EQ(w().get_wiki_page(), 1);
    EXPECT_EQ(s(w().get_wiki_lines()[1].text), "kept");

    // A quarter turn wraps again for the new width and keeps the page.
    app::publish_wikipedia(w(), &page, 1680, 1264);
    EXPECT_EQ(page.wrapped_width, 1680u);
    EXPECT_EQ(page.wrapped_height, 1264u);
    EXPECT_NE(page.lines[per], "kept");
    EXPECT_EQ(w().get_wiki_page(), 1);

    app::publish_wikipedia(w(), nullptr, 1680, 1264);
    EXPECT_FALSE(w().get_wiki_open());
}

TEST_F(Cards, TheOpenCardIsDrawnOverThePage) {
    auto v = full_view();
    publish(v);
    render();
    QQuickItem* frame = item("LookupCardFrame");
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->isVisible());
    // A copy of the pixels, as the next render fills frame_ with the new picture.
    const auto blank = frame_;
    v.dict_card = card({{"WordNet", "word", {{"word", 0, true}, {"1. a unit of language", 1, false}}}});
    // Wraps the lines before they are published, the order the card needs to show them within its
    // width.
    view::prepare_dictionary(w(), v);
    publish(v);
    render();
    // The card's frame stands where the dictionary card was put, and is
    // drawn there.
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(w().model()->get_lookup_open());
    int changed_inside = 0, changed_above = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (frame_[static_cast<std::size_t>(y) * kWidth + x] != blank[static_cast<std::size_t>(y) * kWidth + x])
                ++(y >= 1680 - 678 ? changed_inside : changed_above);
    EXPECT_GT(changed_inside, 1000);
    // Not one pixel above the card's top, row 1002, may change: the card covers the page and does
    // not move it. Below that row a count is enough, since the text's exact pixels depend on the
    // font.
    EXPECT_EQ(changed_above, 0);
    EXPECT_EQ(w().model()->get_lookup_y(), 1680.0f - 678);
    EXPECT_EQ(w().model()->get_lookup_height(), 647.0f);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
