// The handlers wired to the window's callbacks: one action each, in order,
// with the arguments converted; nothing before wiring.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reading/wire.h"
#include "window_fixture.h"

namespace velmar_reader::app {
namespace {

using readerui::testing::WindowTest;

// Builds a variant holding a value-initialized T and reads back its index, so an expected kind can
// be named by type and compared as a plain number. T has to be one of the alternatives of
// Act::Value, listed there exactly once, or the in-place construction does not compile.
template <class T>
std::size_t kind() {
    return Act::Value(std::in_place_type<T>).index();
}

// Wires the window to a fresh queue before each test, so a test only raises callbacks and then
// reads what was queued. GoogleTest builds a new fixture object for every test, so no action or
// grown capacity carries over from one to the next.
class WireTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, not from this one.
        // Without this check wire() would go on with a window that may not have been set up.
        if (HasFatalFailure()) return;
        // The clock is passed as a callable, so the host's input time is read when a handler asks
        // for it, not once at wiring. The lambda holds this, so the fixture has to outlive every
        // call of the handlers.
        wire(w(), queue_, [this] { return Instant::of(host().input_time()); });
    }
    readerui::WindowCallbacks& raise() { return *w().callbacks(); }
    // Hands over the queued actions in order and leaves the queue empty, so a second call in the
    // same test returns only what was raised in between.
    std::vector<Act> taken() { return queue_->take_all(); }

    // The test's own share. It is the one on top of the handlers' shares whenever a test checks
    // count().
    ActionQueue::Share queue_ = ActionQueue::make();
};

// Raises each of the 73 callbacks once and compares the kinds by position. A new callback needs a
// call here, its kind at the same place in the expected list, and the counts raised: 73 here, and
// 74 both here and in the last test.
TEST_F(WireTest, EveryCallbackQueuesItsActionInOrder) {
    auto& r = raise();
    const QString text = QStringLiteral("k");
    r.page_tapped(1, 2, 3, 4);
    r.back_pressed();
    r.icon_pressed(text);
    r.rotate_chosen(text);
    r.panel_dismissed();
    r.slider_dragged(1);
    r.slider_released(1);
    r.back_to_page_pressed();
    r.list_pressed();
    r.annotations_pressed();
    r.search_pressed();
    r.light_changed(0.5f, 0.5f);
    r.panel_dragged(text, 1);
    r.panel_nudged(text, 1);
    r.justify_chosen(1);
    r.face_list_toggled();
    r.face_chosen(1);
    r.face_list_paged();
    r.advanced_opened();
    r.advanced_closed();
    r.advanced_reverted();
    r.advanced_applied();
    r.advanced_dragged(text, 1);
    r.advanced_nudged(text, 1);
    r.margins_sheet_opened();
    r.margins_sheet_closed();
    r.vertical_chosen(1);
    r.advanced_face_list_toggled();
    r.advanced_face_chosen(1);
    r.icon_touched(text, true);
    r.sheet_closed();
    r.tab_chosen(text);
    r.sheet_paged(1);
    r.toc_picked(1);
    r.annot_picked(1);
    r.search_edit();
    r.result_picked(1);
    r.annot_menu_opened(text);
    r.annot_menu_picked(1);
    r.key_tapped(1);
    r.recent_picked(1);
    r.history_cleared();
    r.wiki_closed();
    r.wiki_more();
    r.wiki_stepped(1);
    r.dict_paged(1);
    r.dict_closed();
    r.note_card_acted();
    r.note_card_dismissed();
    r.note_card_tapped(1, 2, 3, 4);
    r.page_touched(true, 1, 2);
    r.handle_dragged(true, 1, 2);
    r.popup_picked(1);
    r.popup_dismissed();
    r.ask_answered(true);
    r.note_closed();
    r.card_stepped(1);
    r.slider_end(true, 1);
    // Queues a SliderReleased, the same kind as slider_released; the conversion test below shows
    // how the two differ.
    r.card_released();
    r.bookmark_toggled();
    r.settings_closed();
    r.settings_paged(1);
    r.settings_row_pressed(text);
    r.settings_menu_picked(1);
    r.settings_cell_chosen(1);
    r.settings_segment_chosen(1);
    r.more_picked(1);
    r.details_closed();
    r.details_tab_chosen(text);
    r.details_paged(1);
    r.details_read_now();
    r.details_more();
    r.stats_closed();

    // Entry i belongs to the i-th call above. The 73 calls give 70 different kinds, since
    // OpenSheet stands three times and SliderReleased twice.
    const std::vector<std::size_t> expected = {kind<Act::PageTapped>(),         kind<Act::BackPressed>(),
                                               kind<Act::IconPressed>(),        kind<Act::RotateChosen>(),
                                               kind<Act::PanelDismissed>(),     kind<Act::SliderDragged>(),
                                               kind<Act::SliderReleased>(),     kind<Act::BackToPagePressed>(),
                                               kind<Act::OpenSheet>(),          kind<Act::OpenSheet>(),
                                               kind<Act::OpenSheet>(),          kind<Act::LightChanged>(),
                                               kind<Act::PanelDragged>(),       kind<Act::PanelNudged>(),
                                               kind<Act::JustifyChosen>(),      kind<Act::FaceListToggled>(),
                                               kind<Act::FaceChosen>(),         kind<Act::FaceListPaged>(),
                                               kind<Act::AdvancedOpened>(),     kind<Act::AdvancedClosed>(),
                                               kind<Act::AdvancedReverted>(),   kind<Act::AdvancedApplied>(),
                                               kind<Act::AdvancedDragged>(),    kind<Act::AdvancedNudged>(),
                                               kind<Act::MarginsSheetOpened>(), kind<Act::MarginsSheetClosed>(),
                                               kind<Act::VerticalChosen>(),     kind<Act::AdvancedFaceListToggled>(),
                                               kind<Act::AdvancedFaceChosen>(), kind<Act::IconTouched>(),
                                               kind<Act::SheetClosed>(),        kind<Act::TabChosen>(),
                                               kind<Act::SheetPaged>(),         kind<Act::TocPicked>(),
                                               kind<Act::AnnotPicked>(),        kind<Act::SearchEdit>(),
                                               kind<Act::ResultPicked>(),       kind<Act::AnnotMenuOpened>(),
                                               kind<Act::AnnotMenuPicked>(),    kind<Act::KeyTapped>(),
                                               kind<Act::RecentPicked>(),       kind<Act::HistoryCleared>(),
                                               kind<Act::WikiClosed>(),         kind<Act::WikiMore>(),
                                               kind<Act::WikiStepped>(),        kind<Act::DictPaged>(),
                                               kind<Act::DictClosed>(),         kind<Act::NoteCardActed>(),
                                               kind<Act::NoteCardDismissed>(),  kind<Act::NoteCardTapped>(),
                                               kind<Act::PageTouched>(),        kind<Act::HandleDragged>(),
                                               kind<Act::PopupPicked>(),        kind<Act::PopupDismissed>(),
                                               kind<Act::AskAnswered>(),        kind<Act::NoteClosed>(),
                                               kind<Act::CardStepped>(),        kind<Act::SliderEnd>(),
                                               kind<Act::SliderReleased>(),     kind<Act::BookmarkToggled>(),
                                               kind<Act::SettingsClosed>(),     kind<Act::SettingsPaged>(),
                                               kind<Act::SettingsRowPressed>(), kind<Act::SettingsMenuPicked>(),
                                               kind<Act::SettingsCellChosen>(), kind<Act::SettingsSegmentChosen>(),
                                               kind<Act::MorePicked>(),         kind<Act::DetailsClosed>(),
                                               kind<Act::DetailsTabChosen>(),   kind<Act::DetailsPaged>(),
                                               kind<Act::DetailsReadNow>(),     kind<Act::DetailsMore>(),
                                               kind<Act::StatsClosed>()};
    const auto acts = taken();
    // Has to be fatal: the loop below indexes the expected list by the number of actions taken,
    // and a surplus action would read past its end.
    ASSERT_EQ(acts.size(), 73u);
    for (std::size_t i = 0; i < acts.size(); ++i) EXPECT_EQ(acts[i].value.index(), expected[i]) << "call " << i;
    // The kind alone cannot tell the three sheet buttons apart, so their numbers are checked too:
    // 1 for the list, 2 for the annotations, 3 for the search.
    EXPECT_EQ(*acts[8].as<Act::OpenSheet>(), Act::OpenSheet{1});
    EXPECT_EQ(*acts[9].as<Act::OpenSheet>(), Act::OpenSheet{2});
    EXPECT_EQ(*acts[10].as<Act::OpenSheet>(), Act::OpenSheet{3});
    // Each handler holds a share of the queue, the test holds one more.
    EXPECT_EQ(queue_.count(), 74u);
}

// Feeds the handlers fractions, negatives, NaN and values too large for the field. Converting such
// a float straight to an unsigned integer is undefined in C++, so the range has to be settled
// before the cast.
TEST_F(WireTest, ArgumentsAreConverted) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    raise().page_tapped(12.9f, -3.0f, nan, 5e9f);
    raise().slider_dragged(0.99f);
    raise().toc_picked(-1);
    raise().key_tapped(-1);
    raise().card_stepped(-1);
    raise().light_changed(0.35f, 0.6f);
    raise().card_released();
    raise().slider_released(0.0f);
    raise().handle_dragged(false, 4294967295.0f, 7.5f);
    raise().panel_nudged(QStringLiteral("margins"), -1);
    raise().advanced_dragged(QStringLiteral("weight"), 421.7f);
    raise().dict_paged(-5);
    raise().wiki_stepped(-2);
    const auto acts = taken();
    ASSERT_EQ(acts.size(), 13u);
    // The fraction is cut, not rounded, so 12.9 gives 12; -3 and NaN both give 0; 5e9 is above the
    // 32-bit range and stops at 4294967295.
    EXPECT_EQ(*acts[0].as<Act::PageTapped>(), (Act::PageTapped{12, 0, 0, 4294967295u}));
    EXPECT_EQ(acts[1].as<Act::SliderDragged>()->position, 0u);
    // An index is unsigned, so -1 becomes 0 instead of wrapping round to 4294967295. The page in
    // DictPaged below does the same with -5.
    EXPECT_EQ(acts[2].as<Act::TocPicked>()->index, 0u);
    // Keys and steps are signed and keep their sign: -1 arrives as -1.
    EXPECT_EQ(acts[3].as<Act::KeyTapped>()->key, -1);
    EXPECT_EQ(acts[4].as<Act::CardStepped>()->step, -1);
    EXPECT_EQ(*acts[5].as<Act::LightChanged>(), (Act::LightChanged{0.35f, 0.6f}));
    // card_released carries no position and leaves the field empty, while slider_released(0.0f)
    // stores a real 0. Code that reads the action has to keep the two apart.
    EXPECT_EQ(acts[6].as<Act::SliderReleased>()->position, std::nullopt);
    EXPECT_EQ(acts[7].as<Act::SliderReleased>()->position, std::optional<std::uint32_t>(0));
    // 4294967295 is not a float: it rounds up to 2^32, the largest value.
    EXPECT_EQ(*acts[8].as<Act::HandleDragged>(), (Act::HandleDragged{false, 4294967295u, 7}));
    EXPECT_EQ(*acts[9].as<Act::PanelNudged>(), (Act::PanelNudged{"margins", -1}));
    EXPECT_EQ(*acts[10].as<Act::AdvancedDragged>(), (Act::AdvancedDragged{"weight", 421}));
    EXPECT_EQ(acts[11].as<Act::DictPaged>()->page, 0u);
    EXPECT_EQ(acts[12].as<Act::WikiStepped>()->step, -2);
}

TEST_F(WireTest, TextArrivesByteForByteAndOutlivesTheCall) {
    {
        // The QString dies at the end of this block, before the queue is read, so the action must
        // own its text. The emoji takes two UTF-16 units in the QString and four bytes in UTF-8,
        // which a conversion unit by unit would break.
        const QString word = QString::fromUtf8("Übersicht — “ψ” 😀");
        raise().settings_row_pressed(word);
    }
    const auto acts = taken();
    ASSERT_EQ(acts.size(), 1u);
    EXPECT_EQ(acts[0].as<Act::SettingsRowPressed>()->key, "Übersicht — “ψ” 😀");
}

TEST_F(WireTest, TheQueueGrowsByDoublingAndKeepsItsOrder) {
    // Neither making the queue nor wiring it sets storage aside; the first action does.
    EXPECT_EQ(queue_->capacity(), 0u);
    raise().search_pressed();
    EXPECT_EQ(queue_->capacity(), 4u);
    // With the search before them these make four actions, which just fill the capacity of 4.
    for (int i = 0; i < 3; ++i) raise().toc_picked(i);
    EXPECT_EQ(queue_->capacity(), 4u);
    // The fifth action finds the queue full and doubles it to 8. The checks below show that the
    // four already queued came through the move in their old order.
    raise().search_pressed();
    EXPECT_EQ(queue_->capacity(), 8u);
    const auto acts = taken();
    ASSERT_EQ(acts.size(), 5u);
    EXPECT_EQ(*acts[0].as<Act::OpenSheet>(), Act::OpenSheet{3});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(acts[1 + i].as<Act::TocPicked>()->index, static_cast<std::uint32_t>(i));
    EXPECT_EQ(*acts[4].as<Act::OpenSheet>(), Act::OpenSheet{3});
    // Emptied, the queue keeps its storage.
    EXPECT_EQ(queue_->size(), 0u);
    EXPECT_EQ(queue_->capacity(), 8u);
}

// Raises the callbacks directly, with no touch sent through the host, so each time is what
// host().input_time() gives at that call.
TEST_F(WireTest, TouchesCarryClockReadingsInOrder) {
    raise().icon_touched(QStringLiteral("aa"), true);
    raise().page_touched(false, 3, 4);
    raise().icon_touched(QStringLiteral("aa"), false);
    raise().slider_end(false, -1);
    const auto acts = taken();
    ASSERT_EQ(acts.size(), 4u);
    const Instant down = acts[0].as<Act::IconTouched>()->at;
    const Instant page = acts[1].as<Act::PageTouched>()->at;
    const Instant up = acts[2].as<Act::IconTouched>()->at;
    const Instant end = acts[3].as<Act::SliderEnd>()->at;
    // Less-or-equal, because two readings taken this close together may be the same.
    EXPECT_LE(down, page);
    EXPECT_LE(page, up);
    EXPECT_LE(up, end);
    EXPECT_LT(down.nanoseconds, 1'000'000'000u);
    EXPECT_EQ(acts[3].as<Act::SliderEnd>()->direction, -1);
}

// The touches carry the finger's own moments, as the input stamped them,
// however close together they are delivered.
TEST_F(WireTest, AWiredPageTapQueuesTouchedTappedTouched) {
    using namespace std::chrono_literals;
    host().process();
    (void)host().render();
    // Two seconds in the past, so a handler that read the clock on delivery would give a clearly
    // later time and fail the equality checks. The release is stamped 900 ms after the press
    // although both are delivered back to back.
    const auto t0 = std::chrono::steady_clock::now() - 2s;
    host().touch(velmar_ui::toolkit::TouchPhase::Down, {10.4, 20.6}, t0);
    host().touch(velmar_ui::toolkit::TouchPhase::Up, {11, 21}, t0 + 900ms);
    const auto acts = taken();
    // Two touches give three actions: the press, then the tap, then the release. The tap is queued
    // before the release that completes it.
    ASSERT_EQ(acts.size(), 3u);
    EXPECT_TRUE(acts[0].as<Act::PageTouched>()->down);
    EXPECT_EQ(acts[0].as<Act::PageTouched>()->x, 10u);
    EXPECT_EQ(acts[0].as<Act::PageTouched>()->at, Instant::of(t0));
    // The tap carries both ends, press first: 10.4 and 20.6 are cut to 10 and 20, then come 11 and
    // 21 from the release.
    EXPECT_EQ(*acts[1].as<Act::PageTapped>(), (Act::PageTapped{10, 20, 11, 21}));
    EXPECT_FALSE(acts[2].as<Act::PageTouched>()->down);
    EXPECT_EQ(acts[2].as<Act::PageTouched>()->at, Instant::of(t0 + 900ms));
}

// Uses the base fixture, because WireTest would already have wired the window in SetUp.
TEST_F(WindowTest, NothingIsQueuedBeforeWiringAndSharesGoWithTheWindow) {
    auto queue = ActionQueue::make();
    w().callbacks()->search_pressed();
    w().callbacks()->page_tapped(1, 2, 3, 4);
    EXPECT_EQ(queue->size(), 0u);
    wire(w(), queue, Instant::now);
    EXPECT_EQ(queue.count(), 74u);
    // Destroying the window destroys its handlers and with them their 73 shares. Only the local
    // one is left; a higher count would mean something still keeps the queue alive after the
    // window is gone.
    window_.reset();
    EXPECT_EQ(queue.count(), 1u);
}

}  // namespace
}  // namespace velmar_reader::app
