/*
 * Turns what the window reports into actions: whenever a callback fires, its handler builds one
 * Act from the arguments and pushes it on the shared queue, so the work itself is left to whatever
 * takes actions off that queue. Arguments are made ready on the way in: positions go through
 * whole_pixels, indices and page numbers through index_of, and Qt strings through owned_text.
 * Steps, modes, key values and light levels pass unchanged, because their sign or fraction matters
 * or is left for the receiver to judge. Several callbacks may share one action type, told apart by
 * its arguments.
 */
#include "reading/wire.h"

#include <cmath>
#include <limits>
#include <optional>

namespace velmar_reader::app {

// Converting a float that does not fit to an unsigned integer is undefined in C++, so each value
// that cannot be cast is answered before the cast is reached.
std::uint32_t whole_pixels(float value) noexcept {
    // NaN needs its own test: it compares false with everything, so it would pass both range
    // checks and reach the cast.
    if (std::isnan(value) || value <= 0.0f) return 0;
    // The bound is 2^32 because a float can hold that exactly, while 4294967295 would be rounded
    // up to it. The largest float below the bound is 4294967040, which fits.
    if (value >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    // Cuts toward zero: 12.9 gives 12 and 0.4 gives 0.
    return static_cast<std::uint32_t>(value);
}

// A plain cast would turn -1 into 4294967295. With the test it becomes 0, so a receiver cannot
// tell a negative index from the first entry.
std::uint32_t index_of(std::int32_t value) noexcept { return value < 0 ? 0u : static_cast<std::uint32_t>(value); }

// The result owns its bytes, so an action can wait in the queue after the callback's QString is
// gone.
std::string owned_text(const QString& text) {
    // The byte array is named so that it outlives the pointer taken from it on the next line. Its
    // size counts bytes, not QString units: "é" is one unit but two bytes. Passing that size also
    // keeps text after an embedded zero byte.
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Both `queue` and `touch_time` are captured by value, so the caller's own copies may go once this
// returns. Anything `touch_time` itself refers to must still live as long as the handlers can run.
void wire(const readerui::ReaderWindow& window, const ActionQueue::Share& queue, const TouchTime& touch_time) {
    // In the order the callbacks are listed (page_tapped first, stats_closed
    // last); each lambda holds its own share of the queue.
    window.on_page_tapped([q = queue](float a, float b, float c, float d) {
        // Each of the four numbers is converted on its own, so 10.9 and -3 arrive as 10 and 0.
        q->push(Act{Act::PageTapped{whole_pixels(a), whole_pixels(b), whole_pixels(c), whole_pixels(d)}});
    });
    window.on_back_pressed([q = queue]() { q->push(Act{Act::BackPressed{}}); });
    window.on_icon_pressed([q = queue](const QString& key) { q->push(Act{Act::IconPressed{owned_text(key)}}); });
    window.on_rotate_chosen(
        [q = queue](const QString& choice) { q->push(Act{Act::RotateChosen{owned_text(choice)}}); });
    window.on_panel_dismissed([q = queue]() { q->push(Act{Act::PanelDismissed{}}); });
    window.on_slider_dragged([q = queue](float x) { q->push(Act{Act::SliderDragged{whole_pixels(x)}}); });
    window.on_slider_released([q = queue](float x) { q->push(Act{Act::SliderReleased{whole_pixels(x)}}); });
    window.on_back_to_page_pressed([q = queue]() { q->push(Act{Act::BackToPagePressed{}}); });
    // This and the next two callbacks share one action. Their numbers 1, 2 and 3 agree with the
    // values of sheets::Sheet (Contents, Annotations, Search), so a change there must be matched
    // here.
    window.on_list_pressed([q = queue]() { q->push(Act{Act::OpenSheet{1}}); });
    window.on_annotations_pressed([q = queue]() { q->push(Act{Act::OpenSheet{2}}); });
    window.on_search_pressed([q = queue]() { q->push(Act{Act::OpenSheet{3}}); });
    // Both values stay floats; whole_pixels would drop their fraction and turn 0.5 into 0.
    window.on_light_changed([q = queue](float level, float warmth) { q->push(Act{Act::LightChanged{level, warmth}}); });
    window.on_panel_dragged([q = queue](const QString& key, float value) {
        q->push(Act{Act::PanelDragged{owned_text(key), whole_pixels(value)}});
    });
    // The step stays signed. Passed through index_of, a step of -1 would become 0 and the move
    // back would be lost.
    window.on_panel_nudged([q = queue](const QString& key, int step) {
        q->push(Act{Act::PanelNudged{owned_text(key), step}});
    });
    window.on_justify_chosen([q = queue](int mode) { q->push(Act{Act::JustifyChosen{mode}}); });
    window.on_face_list_toggled([q = queue]() { q->push(Act{Act::FaceListToggled{}}); });
    window.on_face_chosen([q = queue](int index) { q->push(Act{Act::FaceChosen{index_of(index)}}); });
    window.on_face_list_paged([q = queue]() { q->push(Act{Act::FaceListPaged{}}); });
    window.on_advanced_opened([q = queue]() { q->push(Act{Act::AdvancedOpened{}}); });
    window.on_advanced_closed([q = queue]() { q->push(Act{Act::AdvancedClosed{}}); });
    window.on_advanced_reverted([q = queue]() { q->push(Act{Act::AdvancedReverted{}}); });
    window.on_advanced_applied([q = queue]() { q->push(Act{Act::AdvancedApplied{}}); });
    window.on_advanced_dragged([q = queue](const QString& key, float value) {
        q->push(Act{Act::AdvancedDragged{owned_text(key), whole_pixels(value)}});
    });
    window.on_advanced_nudged([q = queue](const QString& key, int step) {
        q->push(Act{Act::AdvancedNudged{owned_text(key), step}});
    });
    window.on_margins_sheet_opened([q = queue]() { q->push(Act{Act::MarginsSheetOpened{}}); });
    window.on_margins_sheet_closed([q = queue]() { q->push(Act{Act::MarginsSheetClosed{}}); });
    window.on_vertical_chosen([q = queue](int choice) { q->push(Act{Act::VerticalChosen{choice}}); });
    window.on_advanced_face_list_toggled([q = queue]() { q->push(Act{Act::AdvancedFaceListToggled{}}); });
    window.on_advanced_face_chosen([q = queue](int index) { q->push(Act{Act::AdvancedFaceChosen{index_of(index)}}); });
    // The time is asked for inside the handler, while the touch is still being delivered. Asked
    // for when the action is taken off the queue, it could belong to a later event.
    window.on_icon_touched([q = queue, touch_time](const QString& key, bool down) {
        q->push(Act{Act::IconTouched{owned_text(key), down, touch_time()}});
    });
    window.on_sheet_closed([q = queue]() { q->push(Act{Act::SheetClosed{}}); });
    window.on_tab_chosen([q = queue](const QString& tab) { q->push(Act{Act::TabChosen{owned_text(tab)}}); });
    window.on_sheet_paged([q = queue](int page) { q->push(Act{Act::SheetPaged{index_of(page)}}); });
    window.on_toc_picked([q = queue](int index) { q->push(Act{Act::TocPicked{index_of(index)}}); });
    window.on_annot_picked([q = queue](int index) { q->push(Act{Act::AnnotPicked{index_of(index)}}); });
    window.on_search_edit([q = queue]() { q->push(Act{Act::SearchEdit{}}); });
    window.on_result_picked([q = queue](int index) { q->push(Act{Act::ResultPicked{index_of(index)}}); });
    window.on_annot_menu_opened(
        [q = queue](const QString& menu) { q->push(Act{Act::AnnotMenuOpened{owned_text(menu)}}); });
    window.on_annot_menu_picked([q = queue](int index) { q->push(Act{Act::AnnotMenuPicked{index_of(index)}}); });
    // The key value is no list index and goes through unchanged, negative values included.
    window.on_key_tapped([q = queue](int key) { q->push(Act{Act::KeyTapped{key}}); });
    window.on_recent_picked([q = queue](int index) { q->push(Act{Act::RecentPicked{index_of(index)}}); });
    window.on_history_cleared([q = queue]() { q->push(Act{Act::HistoryCleared{}}); });
    window.on_wiki_closed([q = queue]() { q->push(Act{Act::WikiClosed{}}); });
    window.on_wiki_more([q = queue]() { q->push(Act{Act::WikiMore{}}); });
    window.on_wiki_stepped([q = queue](int step) { q->push(Act{Act::WikiStepped{step}}); });
    window.on_dict_paged([q = queue](int page) { q->push(Act{Act::DictPaged{index_of(page)}}); });
    window.on_dict_closed([q = queue]() { q->push(Act{Act::DictClosed{}}); });
    window.on_note_card_acted([q = queue]() { q->push(Act{Act::NoteCardActed{}}); });
    window.on_note_card_dismissed([q = queue]() { q->push(Act{Act::NoteCardDismissed{}}); });
    window.on_note_card_tapped([q = queue](float a, float b, float c, float d) {
        q->push(Act{Act::NoteCardTapped{whole_pixels(a), whole_pixels(b), whole_pixels(c), whole_pixels(d)}});
    });
    window.on_page_touched([q = queue, touch_time](bool down, float x, float y) {
        q->push(Act{Act::PageTouched{down, whole_pixels(x), whole_pixels(y), touch_time()}});
    });
    window.on_handle_dragged([q = queue](bool first, float x, float y) {
        q->push(Act{Act::HandleDragged{first, whole_pixels(x), whole_pixels(y)}});
    });
    window.on_popup_picked([q = queue](int index) { q->push(Act{Act::PopupPicked{index_of(index)}}); });
    window.on_popup_dismissed([q = queue]() { q->push(Act{Act::PopupDismissed{}}); });
    window.on_ask_answered([q = queue](bool answer) { q->push(Act{Act::AskAnswered{answer}}); });
    window.on_note_closed([q = queue]() { q->push(Act{Act::NoteClosed{}}); });
    window.on_card_stepped([q = queue](int step) { q->push(Act{Act::CardStepped{step}}); });
    // `direction` keeps its sign for the same reason as a step does; `down` tells the press from
    // the release.
    window.on_slider_end([q = queue, touch_time](bool down, int direction) {
        q->push(Act{Act::SliderEnd{down, direction, touch_time()}});
    });
    // Shares its action with on_slider_released but carries no position. The empty optional keeps
    // that apart from 0, which whole_pixels gives for a real release at the left edge.
    window.on_card_released([q = queue]() { q->push(Act{Act::SliderReleased{std::nullopt}}); });
    window.on_bookmark_toggled([q = queue]() { q->push(Act{Act::BookmarkToggled{}}); });
    window.on_settings_closed([q = queue]() { q->push(Act{Act::SettingsClosed{}}); });
    window.on_settings_paged([q = queue](int page) { q->push(Act{Act::SettingsPaged{index_of(page)}}); });
    window.on_settings_row_pressed(
        [q = queue](const QString& key) { q->push(Act{Act::SettingsRowPressed{owned_text(key)}}); });
    window.on_settings_menu_picked([q = queue](int index) { q->push(Act{Act::SettingsMenuPicked{index_of(index)}}); });
    window.on_settings_cell_chosen([q = queue](int index) { q->push(Act{Act::SettingsCellChosen{index_of(index)}}); });
    window.on_settings_segment_chosen(
        [q = queue](int index) { q->push(Act{Act::SettingsSegmentChosen{index_of(index)}}); });
    window.on_more_picked([q = queue](int index) { q->push(Act{Act::MorePicked{index_of(index)}}); });
    window.on_details_closed([q = queue]() { q->push(Act{Act::DetailsClosed{}}); });
    window.on_details_tab_chosen(
        [q = queue](const QString& tab) { q->push(Act{Act::DetailsTabChosen{owned_text(tab)}}); });
    // Unlike on_sheet_paged and on_settings_paged, this passes a signed step and not a page
    // number, so it must not go through index_of.
    window.on_details_paged([q = queue](int step) { q->push(Act{Act::DetailsPaged{step}}); });
    window.on_details_read_now([q = queue]() { q->push(Act{Act::DetailsReadNow{}}); });
    window.on_details_more([q = queue]() { q->push(Act{Act::DetailsMore{}}); });
    window.on_stats_closed([q = queue]() { q->push(Act{Act::StatsClosed{}}); });
}

}  // namespace velmar_reader::app
