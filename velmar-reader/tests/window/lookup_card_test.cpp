// The look-up card's pieces inside its frame: the header chevron and next
// answer, the Wikipedia header action, the rows by level, the page
// indicator and the page-turn strip, in dictionary and Wikipedia modes.
#include "overlay_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

SenseRow sense(const char* text, int level, bool heading = false) {
    return SenseRow{QString::fromUtf8(text), level, heading};
}

// A dictionary look-up as the view publishes it on a 1264 x 1680 window:
// card (31, 1002) 1202 x 647, rows from 1104, indicator from 1141 (399
// high), strip from 1558.
void publish_dict(ReaderWindow& w, int page, int pages, int next = -1) {
    auto batch = w.batch();
    w.set_dict_open(true);
    w.set_dict_x(31);
    w.set_dict_y(1002);
    w.set_dict_width(1202);
    w.set_dict_height(647);
    w.set_dict_title_y(1103);
    w.set_dict_body_y(1104);
    w.set_dict_text_y(1141);
    w.set_dict_body_height(399);
    w.set_dict_bar_y(1558);
    w.set_dict_close_x(1084);
    w.set_dict_name(QStringLiteral("Oxford English"));
    w.set_dict_senses(
        {sense("serendipity (n.)", 0), sense("1. luck in finding things", 1), sense("a happy accident", 2)});
    w.set_dict_page(page);
    w.set_dict_pages(pages);
    w.set_dict_next(next);
}

void publish_wiki(ReaderWindow& w, int page, int pages, bool article = false, bool loaded = true) {
    auto batch = w.batch();
    w.set_wiki_open(true);
    w.set_wiki_article(article);
    w.set_wiki_can_read_more(loaded);
    w.set_wiki_lines({sense("Serendipity", 0, true), sense("Serendipity is an unplanned fortunate discovery.", 0)});
    w.set_wiki_page(page);
    w.set_wiki_pages(pages);
}

TEST_F(OverlayTest, DictionaryCardRowsByLevelAndItsHeader) {
    publish_dict(w(), 0, 1);
    const auto lines = items("LookupLine");
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<QRectF> expected = {QRectF(105, 1002 + 128.9, 1008, 0), QRectF(124, 1002 + 175.9, 1008, 0),
                                          QRectF(176, 1002 + 222.9, 937, 0)};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QRectF b = box(lines[i]);
        EXPECT_NEAR(b.left(), expected[i].left(), 1e-3) << i;
        EXPECT_NEAR(b.top(), expected[i].top(), 1e-3) << i;
        EXPECT_NEAR(b.width(), expected[i].width(), 1e-3) << i;
    }
    // The header chevron marks the way to the next answer; with one answer
    // there is no next-answer area, and the header swallows taps.
    EXPECT_EQ(box("LookupChevron"), QRectF(31 + 1084, 1002 + 31, 34, 34));
    EXPECT_EQ(item("LookupNextArea"), nullptr);
    EXPECT_EQ(item("WikiFooterText"), nullptr);
    render();
    tap(600, 1050);
    EXPECT_EQ(take(), Calls{});
    w().set_dict_next(4);
    EXPECT_EQ(box("LookupNextArea"), QRectF(31, 1003, 1202, 100));
    tap(600, 1050);
    tap(600, 500);  // outside the card
    EXPECT_EQ(take(), (Calls{"dict_paged 4", "dict_closed"}));
}

TEST_F(OverlayTest, OnePageShowsAFullThumbAndTheStripDoesNothing) {
    for (const int pages : {1, 0}) {
        publish_dict(w(), 0, pages);
        EXPECT_EQ(item("LookupPagingBar"), nullptr);
        EXPECT_EQ(box("LookupSinglePageBar"), QRectF(31 + 1154, 1141, 2, 399));
        EXPECT_EQ(box("LookupSinglePageRule"), QRectF(31 + 1148.5, 1141, 13, 399));
        render();
        tap(300, 1600);
        tap(900, 1600);
        EXPECT_EQ(take(), Calls{}) << pages;
    }
    for (const bool dark : {false, true}) {
        set_dark(dark);
        render();
        const std::uint16_t ink = dark ? kWhite : kBlack;
        const std::uint16_t paper = dark ? kBlack : kWhite;
        EXPECT_EQ(pixel(1180, 1340), ink);    // the thumb's left border
        EXPECT_EQ(pixel(1186, 1340), paper);  // its paper over the track
        EXPECT_EQ(pixel(1191, 1340), ink);    // its right border
        EXPECT_EQ(pixel(600, 1103), 0x8410);  // the grey header rule stays grey
    }
}

// Taps on the strip's halves and on the indicator, with two and with many
// pages, in both modes: the dictionary asks for pages, Wikipedia for steps.
TEST_F(OverlayTest, PagingAsksForPagesOrStepsByMode) {
    struct Case {
        bool wiki;
        int page, pages;
        Calls expected;  // previous half, next half, indicator at page 4 (when many)
    };
    const std::vector<Case> cases = {
        {false, 0, 2, {"dict_paged 1"}},
        {false, 1, 2, {"dict_paged 0"}},
        {false, 2, 5, {"dict_paged 1", "dict_paged 3", "dict_paged 4"}},
        {false, 4, 5, {"dict_paged 3"}},
        {true, 0, 2, {"wiki_stepped 1"}},
        {true, 1, 2, {"wiki_stepped -1"}},
        {true, 2, 5, {"wiki_stepped -1", "wiki_stepped 1", "wiki_stepped 2"}},
        {true, 0, 5, {"wiki_stepped 1", "wiki_stepped 4"}},
    };
    for (const auto& c : cases) {
        open(1264, 1680);
        if (c.wiki) {
            publish_wiki(w(), c.page, c.pages);
        } else {
            publish_dict(w(), c.page, c.pages);
        }
        ASSERT_NE(item("LookupPagingBar"), nullptr);
        EXPECT_EQ(item("LookupSinglePageBar"), nullptr);
        render();
        const QRectF card = box("LookupCardBody");
        const double strip = card.bottom() - (c.wiki ? 60 : 45);
        tap(card.left() + card.width() / 4, strip);
        tap(card.left() + 3 * card.width() / 4, strip);
        if (c.pages == 5) {
            // Page 4 of the indicator's track, from card y 139.
            const double track = card.height() - (c.wiki ? 278 : 248);
            tap(card.right() - 47, card.top() + 139 + track * 4.5 / 5);
        }
        EXPECT_EQ(take(), c.expected) << (c.wiki ? "wiki " : "dict ") << c.page << "/" << c.pages;
    }
}

TEST_F(OverlayTest, DraggingTheIndicatorThumbAsksOnRelease) {
    publish_wiki(w(), 0, 5);
    render();
    // Card (31, 809) 1202 x 840: track from 948, 562 high, 112.4 per page.
    const double x = 31 + 1202 - 47;
    press(x, 948 + 50);
    move(x, 948 + 50 + 112.4 * 1.2);
    move(x, 948 + 50 + 112.4 * 3.1);
    EXPECT_EQ(take(), Calls{});
    release(x, 948 + 50 + 112.4 * 3.1);
    EXPECT_EQ(take(), (Calls{"wiki_stepped 3"}));
    // Back onto the current page: nothing.
    press(x, 948 + 50);
    move(x, 948 + 200);
    move(x, 948 + 60);
    release(x, 948 + 60);
    EXPECT_EQ(take(), Calls{});
}

TEST_F(OverlayTest, WikipediaCardHeaderActionAndLayout) {
    publish_wiki(w(), 0, 1);
    EXPECT_EQ(box("LookupCardBody"), QRectF(31, 809, 1202, 840));
    EXPECT_EQ(item("LookupChevron"), nullptr);
    EXPECT_EQ(box("WikiFooterText"), QRectF(31 + 902, 809 + 30, 250, 55));
    EXPECT_EQ(item("WikiFooterText")->property("text").toString(), QStringLiteral("Read article"));
    EXPECT_EQ(box("WikiFooterArea"), QRectF(31 + 872, 809, 330, 120));
    render();
    tap(1150, 850);
    tap(600, 500);  // outside the card
    EXPECT_EQ(take(), (Calls{"wiki_more", "wiki_closed"}));

    // The whole article fills the window and offers "Close"; the backdrop
    // can no longer be reached.
    publish_wiki(w(), 0, 1, true, false);
    EXPECT_EQ(box("LookupCardBody"), QRectF(0, 0, 1264, 1680));
    EXPECT_EQ(item("WikiFooterText")->property("text").toString(), QStringLiteral("Close"));
    tap(1200, 50);
    tap(600, 500);
    EXPECT_EQ(take(), (Calls{"wiki_closed"}));

    // A summary still loading: no header action at all.
    publish_wiki(w(), 0, 1, false, false);
    EXPECT_EQ(item("WikiFooterText"), nullptr);
    EXPECT_EQ(item("WikiFooterArea"), nullptr);
    tap(1150, 850);
    EXPECT_EQ(take(), Calls{});

    // Both open: the Wikipedia card wins.
    publish_dict(w(), 0, 1, 2);
    EXPECT_EQ(item("LookupNextArea"), nullptr);
    EXPECT_EQ(item("LookupChevron"), nullptr);
    EXPECT_EQ(box("LookupCardBody"), QRectF(31, 809, 1202, 840));
}

TEST_F(OverlayTest, WikipediaCardOnOtherWindowSizes) {
    open(1264, 800);
    publish_wiki(w(), 0, 1);
    EXPECT_EQ(box("LookupCardBody"), QRectF(31, 0, 1202, 800));
    open(1404, 1872);
    publish_wiki(w(), 0, 3);
    EXPECT_EQ(box("LookupCardBody"), QRectF(31, 1001, 1342, 840));
    render();
    tap(31 + 1342 * 0.75, 1001 + 840 - 60);
    EXPECT_EQ(take(), (Calls{"wiki_stepped 1"}));
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
