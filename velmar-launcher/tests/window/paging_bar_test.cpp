// The paging bar: where its parts stand for a list's geometry, its chevron
// taps at the ends, and the drag on its track (a press on or off the thumb,
// moves rounded halves away from zero, the limits, release, cancel), with
// a page count of 0.
#include <string>
#include <vector>

#include <QVariantMap>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

std::unique_ptr<Scene> bar(const QVariantMap& initial = {}) {
    auto s = load_type("PagingBar", 1264, 1680, initial);
    if (s) s->watch("paged");
    return s;
}

std::vector<int> pages(const Scene& s) {
    std::vector<int> out;
    for (const auto& c : const_cast<Scene&>(s).log().calls()) out.push_back(c.args.value(0).toInt());
    return out;
}

TEST(PagingBar, PartsStandByTheListsGeometry) {
    const struct {
        QVariantMap in;
        double up_y, down_y, track_top, track_length;
    } cases[] = {
        // The defaults: a list of 5 rows of 242.5 from 319.5.
        {{}, 371, 1472, 439, 979},
        // No room above within the limit: the chevron goes inside the list.
        {{{"list_top", 441}, {"top_limit", 444}, {"row_height", 120}, {"rows", 8}}, 492.5, 1455, 560.5, 840.5},
        {{{"list_top", 441}, {"top_limit", 264}, {"row_height", 120}, {"rows", 8}}, 373, 1455, 441, 960},
        // list_bottom + 69 exactly at the limit keeps the chevron below.
        {{{"list_top", 336}, {"row_height", 136}, {"rows", 8}, {"top_limit", 264}, {"bottom_limit", 1493}},
         268,
         1478,
         336,
         1088},
        {{{"list_top", 336}, {"row_height", 136}, {"rows", 8}, {"top_limit", 264}, {"bottom_limit", 1492}},
         268,
         1364,
         336,
         974},
    };
    for (const auto& c : cases) {
        auto s = bar(c.in);
        ASSERT_TRUE(s);
        EXPECT_DOUBLE_EQ(s->get("up_y").toDouble(), c.up_y);
        EXPECT_DOUBLE_EQ(s->get("down_y").toDouble(), c.down_y);
        EXPECT_EQ(s->geometry("PagingUp"), QRectF(1167, c.up_y - 16, 52, 52));
        EXPECT_EQ(s->geometry("PagingDown"), QRectF(1167, c.down_y - 20, 52, 52));
        EXPECT_EQ(s->geometry("PagingTrack"), QRectF(1193, c.track_top, 2, c.track_length));
        EXPECT_EQ(s->geometry("PagingDrag"), QRectF(1128, c.track_top, 130, c.track_length));
        EXPECT_EQ(s->geometry("PagingUpTap"), QRectF(1128, c.up_y - 65, 130, 130));
        EXPECT_EQ(s->geometry("PagingDownTap"), QRectF(1128, c.down_y - 65, 130, 130));
    }
}

TEST(PagingBar, TheThumbIsOnePagesShareOfTheTrack) {
    auto s = bar({{"page_count", 4}});
    ASSERT_TRUE(s);
    for (const auto& [page, y] : std::vector<std::pair<int, double>>{{0, 439}, {1, 683.75}, {3, 1173.25}}) {
        s->set("page", page);
        s->process();
        EXPECT_EQ(s->geometry("PagingThumb"), QRectF(1187, y, 13, 244.75)) << page;
    }
    // No pages at all: the thumb fills the track.
    for (const int count : {0, -3}) {
        s->set("page", 0);
        s->set("page_count", count);
        s->process();
        EXPECT_EQ(s->geometry("PagingThumb"), QRectF(1187, 439, 13, 979)) << count;
    }
    EXPECT_DOUBLE_EQ(s->get("PagingThumb", "radius").toDouble(), 6.5);
    s->render();
    EXPECT_LT(s->grey(1194, 1000), 128);  // the track through the thumb
    EXPECT_LT(s->grey(1188, 1000), 128);  // the thumb's left side
}

TEST(PagingBar, ChevronTapsAskForTheNextPageButNotPastTheEnds) {
    const struct {
        int page, count;
        double x, y;
        std::vector<int> asked;
    } cases[] = {
        {0, 3, 1190, 371, {}},    // up on the first page
        {1, 3, 1190, 371, {0}},   // up
        {1, 3, 1190, 1472, {2}},  // down
        {2, 3, 1190, 1472, {}},   // down on the last page
        {0, 0, 1190, 1472, {}},   // down without pages
        {1, 3, 1130, 308, {0}},   // the up area's top left corner
        {1, 5, 1190, 1410, {2}},  // the down area reaches 11 into the track
        {1, 5, 1190, 1406, {4}},  // just above it the track jumps to the last page
        {1, 3, 1120, 1472, {}},   // left of the areas
    };
    for (const auto& c : cases) {
        auto s = bar({{"page", c.page}, {"page_count", c.count}});
        ASSERT_TRUE(s);
        s->tap(c.x, c.y);
        EXPECT_EQ(pages(*s), c.asked) << c.page << "/" << c.count << " at " << c.x << "," << c.y;
    }
}

// A track of 400 from y 500 (the owner gives it): with 4 pages each is
// 100 long.
const QVariantMap kTrack = {
    {"page_count", 4}, {"track_top", 500}, {"track_length", 400}, {"up_y", 432}, {"down_y", 954}};

TEST(PagingBar, DragsMoveTheThumbAndTheReleaseAsksForItsPage) {
    const struct {
        std::string what;
        int page;
        std::vector<double> ys;  // press, moves..., release at the last
        int shown_after_press;
        std::vector<int> asked;
    } cases[] = {
        {"a press on the thumb and a release", 1, {650, 650}, 1, {}},
        {"a press below the thumb jumps it", 0, {870, 870}, 3, {3}},
        {"a press above the thumb jumps it", 3, {510, 510}, 0, {0}},
        {"one and a half thumbs down round away from zero", 0, {550, 700, 700}, 0, {2}},
        {"just under one and a half stay at one", 0, {550, 699, 699}, 0, {1}},
        {"one and a half thumbs up round away from zero", 2, {750, 600, 600}, 2, {0}},
        {"far past the end stops at the last page", 1, {650, 1600, 1600}, 1, {3}},
        {"far past the start stops at the first", 2, {750, 10, 10}, 2, {0}},
        {"back where it started asks nothing", 2, {750, 950, 760, 760}, 2, {}},
    };
    for (const auto& c : cases) {
        auto s = bar(kTrack);
        ASSERT_TRUE(s);
        s->set("page", c.page);
        s->process();
        s->press(1190, c.ys.front());
        s->process();
        EXPECT_TRUE(s->get("dragging").toBool()) << c.what;
        EXPECT_EQ(s->get("shown_page").toInt(), c.shown_after_press) << c.what;
        for (std::size_t i = 1; i + 1 < c.ys.size(); ++i) s->move(1190, c.ys[i]);
        s->release(1190, c.ys.back());
        s->process();
        EXPECT_FALSE(s->get("dragging").toBool()) << c.what;
        EXPECT_EQ(pages(*s), c.asked) << c.what;
        EXPECT_EQ(s->get("shown_page").toInt(), c.page) << c.what << ": the owner has not answered";
    }
}

TEST(PagingBar, TheThumbFollowsTheDragAndACancelPutsItBack) {
    auto s = bar(kTrack);
    ASSERT_TRUE(s);
    s->press(1190, 550);
    s->move(1190, 760);
    s->process();
    EXPECT_EQ(s->get("shown_page").toInt(), 2);
    EXPECT_EQ(s->geometry("PagingThumb"), QRectF(1187, 700, 13, 100));
    EXPECT_TRUE(pages(*s).empty());
    // The area is taken away under the finger.
    s->set("PagingDrag", "enabled", false);
    s->process();
    EXPECT_FALSE(s->get("dragging").toBool());
    EXPECT_EQ(s->geometry("PagingThumb"), QRectF(1187, 500, 13, 100));
    s->release(1190, 760);
    s->process();
    EXPECT_TRUE(pages(*s).empty());
}

TEST(PagingBar, WithoutPagesEveryDragEndsOnTheFirst) {
    auto s = bar({{"page_count", 0}, {"track_top", 500}, {"track_length", 400}, {"up_y", 432}, {"down_y", 954}});
    ASSERT_TRUE(s);
    s->set("page", 1);  // an owner's stale page
    s->process();
    s->press(1190, 880);
    s->move(1190, 1300);
    s->release(1190, 1300);
    s->process();
    EXPECT_EQ(pages(*s), std::vector<int>{0});
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
