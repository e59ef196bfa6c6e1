// The reader's queued UI actions: what a window callback asks of the event
// loop. Every one of the 70 kinds is queued by a callback handler (wire.h);
// the loop takes them from the ActionQueue in order and acts.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velmar_reader::app {

// A moment on the monotonic clock: for a touch, when the finger did it.
struct Instant {
    // Seconds stand first because the defaulted comparison goes in member order. That order
    // matches time only while nanoseconds stay below 1,000,000,000.
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    static Instant now() noexcept;
    static Instant of(std::chrono::steady_clock::time_point t) noexcept;
    // By this order {5, 900000000} comes before {6, 0}. The line also supplies ==, which the kinds
    // below that carry an Instant need for their own defaulted ==.
    auto operator<=>(const Instant&) const = default;
};

// One queued action, held as a variant in which the type itself names the kind. Kinds with the
// same fields, such as TocPicked and AnnotPicked, stay apart because each is its own struct. A
// default-made Act is not empty: it holds the first alternative, a PageTapped with its four
// coordinates zero.
struct Act {
    // Positions are whole pixels of the window; text is owned UTF-8.
    struct PageTapped {
        // Both ends are kept, so the movement between them can still be worked out. The
        // coordinates are unsigned: a press at x 200 released at x 10 makes release_x - press_x
        // wrap to 4294967106, so take differences in a signed type.
        std::uint32_t press_x, press_y, release_x, release_y;
        bool operator==(const PageTapped&) const = default;
    };
    // A kind without fields says everything by its type, and two of them compare equal. The ==
    // must still be declared, because comparing two Acts needs one for each alternative.
    struct BackPressed {
        bool operator==(const BackPressed&) const = default;
    };
    struct IconPressed {
        // Owned text rather than a view, because the loop reads the action after the callback that
        // queued it has returned.
        std::string key;
        bool operator==(const IconPressed&) const = default;
    };
    struct RotateChosen {
        std::string choice;
        bool operator==(const RotateChosen&) const = default;
    };
    struct PanelDismissed {
        bool operator==(const PanelDismissed&) const = default;
    };
    struct SliderDragged {
        std::uint32_t position;
        bool operator==(const SliderDragged&) const = default;
    };
    // From the page slider with its position; from the card tabs without.
    struct SliderReleased {
        // Position 0 and no position are different values and compare unequal, so test has_value()
        // rather than comparing with 0.
        std::optional<std::uint32_t> position;
        bool operator==(const SliderReleased&) const = default;
    };
    struct BackToPagePressed {
        bool operator==(const BackToPagePressed&) const = default;
    };
    struct LightChanged {
        // Equality on floats is exact, with no tolerance, and a NaN in either field makes the
        // action unequal even to itself.
        float level, warmth;
        bool operator==(const LightChanged&) const = default;
    };
    // Carries an unsigned value, where PanelNudged carries a signed step. An Act holding one never
    // equals an Act holding the other, even with the same key and number, because the variant
    // compares the kind first.
    struct PanelDragged {
        std::string key;
        std::uint32_t value;
        bool operator==(const PanelDragged&) const = default;
    };
    struct PanelNudged {
        std::string key;
        std::int32_t step;
        bool operator==(const PanelNudged&) const = default;
    };
    struct JustifyChosen {
        // A plain number: the type sets no range, and negative values can be carried too.
        std::int32_t mode;
        bool operator==(const JustifyChosen&) const = default;
    };
    struct FaceListToggled {
        bool operator==(const FaceListToggled&) const = default;
    };
    struct FaceChosen {
        // Only a position, with nothing of the list it points into. The action waits in the queue
        // before it is handled, so the index means the same entry only if the list has not changed
        // in between.
        std::uint32_t index;
        bool operator==(const FaceChosen&) const = default;
    };
    struct FaceListPaged {
        bool operator==(const FaceListPaged&) const = default;
    };
    struct AdvancedOpened {
        bool operator==(const AdvancedOpened&) const = default;
    };
    struct AdvancedClosed {
        bool operator==(const AdvancedClosed&) const = default;
    };
    struct AdvancedReverted {
        bool operator==(const AdvancedReverted&) const = default;
    };
    struct AdvancedApplied {
        bool operator==(const AdvancedApplied&) const = default;
    };
    // The same fields as PanelDragged but a separate kind, so the receiver can tell the two
    // sources apart without looking at the key.
    struct AdvancedDragged {
        std::string key;
        std::uint32_t value;
        bool operator==(const AdvancedDragged&) const = default;
    };
    struct AdvancedNudged {
        std::string key;
        std::int32_t step;
        bool operator==(const AdvancedNudged&) const = default;
    };
    struct AdvancedFaceListToggled {
        bool operator==(const AdvancedFaceListToggled&) const = default;
    };
    struct AdvancedFaceChosen {
        std::uint32_t index;
        bool operator==(const AdvancedFaceChosen&) const = default;
    };
    struct MarginsSheetOpened {
        bool operator==(const MarginsSheetOpened&) const = default;
    };
    struct MarginsSheetClosed {
        bool operator==(const MarginsSheetClosed&) const = default;
    };
    struct VerticalChosen {
        std::int32_t choice;
        bool operator==(const VerticalChosen&) const = default;
    };
    // 1 contents, 2 annotations, 3 search.
    struct OpenSheet {
        // The byte can also hold 0 and 4 to 255, so code that switches on it needs a branch for
        // those. Streamed as it is, it prints as a character, not a number.
        std::uint8_t sheet;
        bool operator==(const OpenSheet&) const = default;
    };
    struct SheetClosed {
        bool operator==(const SheetClosed&) const = default;
    };
    struct TabChosen {
        std::string tab;
        bool operator==(const TabChosen&) const = default;
    };
    struct SheetPaged {
        // A page number, not a change of page as in DetailsPaged. It is unsigned, so a -1 stored
        // here would read back as 4294967295.
        std::uint32_t page;
        bool operator==(const SheetPaged&) const = default;
    };
    struct TocPicked {
        std::uint32_t index;
        bool operator==(const TocPicked&) const = default;
    };
    struct AnnotPicked {
        std::uint32_t index;
        bool operator==(const AnnotPicked&) const = default;
    };
    struct ResultPicked {
        std::uint32_t index;
        bool operator==(const ResultPicked&) const = default;
    };
    struct SearchEdit {
        bool operator==(const SearchEdit&) const = default;
    };
    struct AnnotMenuOpened {
        std::string menu;
        bool operator==(const AnnotMenuOpened&) const = default;
    };
    struct AnnotMenuPicked {
        std::uint32_t index;
        bool operator==(const AnnotMenuPicked&) const = default;
    };
    struct KeyTapped {
        // A number, unlike the text `key` of IconPressed, so one generic visitor cannot treat
        // every `key` field alike.
        std::int32_t key;
        bool operator==(const KeyTapped&) const = default;
    };
    struct RecentPicked {
        std::uint32_t index;
        bool operator==(const RecentPicked&) const = default;
    };
    struct HistoryCleared {
        bool operator==(const HistoryCleared&) const = default;
    };
    struct DictPaged {
        std::uint32_t page;
        bool operator==(const DictPaged&) const = default;
    };
    struct DictClosed {
        bool operator==(const DictClosed&) const = default;
    };
    struct WikiClosed {
        bool operator==(const WikiClosed&) const = default;
    };
    struct WikiMore {
        bool operator==(const WikiMore&) const = default;
    };
    struct WikiStepped {
        std::int32_t step;
        bool operator==(const WikiStepped&) const = default;
    };
    struct NoteCardActed {
        bool operator==(const NoteCardActed&) const = default;
    };
    struct NoteCardDismissed {
        bool operator==(const NoteCardDismissed&) const = default;
    };
    // Laid out as PageTapped is, but kept a kind of its own so that a tap on the card is not taken
    // for one on the page.
    struct NoteCardTapped {
        std::uint32_t press_x, press_y, release_x, release_y;
        bool operator==(const NoteCardTapped&) const = default;
    };
    struct IconTouched {
        std::string key;
        bool down;
        // The moment of the touch travels with it, so a hold can be measured however late the loop
        // takes the action. Down at {5, 900000000} and up at {6, 400000000} are half a second
        // apart, even if both are taken in one pass. Subtracting the nanoseconds alone would wrap,
        // so borrow from the seconds or use signed totals.
        Instant at;
        bool operator==(const IconTouched&) const = default;
    };
    struct PageTouched {
        bool down;
        std::uint32_t x, y;
        // The moment takes part in ==, so two touches at the same point and in the same state but
        // at different times are unequal.
        Instant at;
        bool operator==(const PageTouched&) const = default;
    };
    struct HandleDragged {
        // Tells two handles apart and no more; a third would need another type here.
        bool first;
        std::uint32_t x, y;
        bool operator==(const HandleDragged&) const = default;
    };
    struct PopupPicked {
        std::uint32_t index;
        bool operator==(const PopupPicked&) const = default;
    };
    struct PopupDismissed {
        bool operator==(const PopupDismissed&) const = default;
    };
    struct AskAnswered {
        bool answer;
        bool operator==(const AskAnswered&) const = default;
    };
    struct NoteClosed {
        bool operator==(const NoteClosed&) const = default;
    };
    struct CardStepped {
        std::int32_t step;
        bool operator==(const CardStepped&) const = default;
    };
    struct SliderEnd {
        bool down;
        // Signed, and separate from `down`, so a press and its release can carry the same
        // direction.
        std::int32_t direction;
        Instant at;
        bool operator==(const SliderEnd&) const = default;
    };
    struct BookmarkToggled {
        bool operator==(const BookmarkToggled&) const = default;
    };
    struct SettingsClosed {
        bool operator==(const SettingsClosed&) const = default;
    };
    struct SettingsPaged {
        std::uint32_t page;
        bool operator==(const SettingsPaged&) const = default;
    };
    struct SettingsRowPressed {
        // Names the row by key, so the action does not depend on the order of the rows as an index
        // would.
        std::string key;
        bool operator==(const SettingsRowPressed&) const = default;
    };
    struct SettingsMenuPicked {
        std::uint32_t index;
        bool operator==(const SettingsMenuPicked&) const = default;
    };
    struct SettingsCellChosen {
        std::uint32_t index;
        bool operator==(const SettingsCellChosen&) const = default;
    };
    struct SettingsSegmentChosen {
        std::uint32_t index;
        bool operator==(const SettingsSegmentChosen&) const = default;
    };
    struct MorePicked {
        std::uint32_t index;
        bool operator==(const MorePicked&) const = default;
    };
    struct DetailsClosed {
        bool operator==(const DetailsClosed&) const = default;
    };
    // Holds the same text field as TabChosen, yet as<TabChosen>() on this kind gives null, so each
    // needs its own branch.
    struct DetailsTabChosen {
        std::string tab;
        bool operator==(const DetailsTabChosen&) const = default;
    };
    struct DetailsPaged {
        std::int32_t step;
        bool operator==(const DetailsPaged&) const = default;
    };
    struct DetailsReadNow {
        bool operator==(const DetailsReadNow&) const = default;
    };
    struct DetailsMore {
        bool operator==(const DetailsMore&) const = default;
    };
    struct StatsClosed {
        bool operator==(const StatsClosed&) const = default;
    };

    using Value =
        std::variant<PageTapped, BackPressed, IconPressed, RotateChosen, PanelDismissed, SliderDragged, SliderReleased,
                     BackToPagePressed, LightChanged, PanelDragged, PanelNudged, JustifyChosen, FaceListToggled,
                     FaceChosen, FaceListPaged, AdvancedOpened, AdvancedClosed, AdvancedReverted, AdvancedApplied,
                     AdvancedDragged, AdvancedNudged, AdvancedFaceListToggled, AdvancedFaceChosen, MarginsSheetOpened,
                     MarginsSheetClosed, VerticalChosen, OpenSheet, SheetClosed, TabChosen, SheetPaged, TocPicked,
                     AnnotPicked, ResultPicked, SearchEdit, AnnotMenuOpened, AnnotMenuPicked, KeyTapped, RecentPicked,
                     HistoryCleared, DictPaged, DictClosed, WikiClosed, WikiMore, WikiStepped, NoteCardActed,
                     NoteCardDismissed, NoteCardTapped, IconTouched, PageTouched, HandleDragged, PopupPicked,
                     PopupDismissed, AskAnswered, NoteClosed, CardStepped, SliderEnd, BookmarkToggled, SettingsClosed,
                     SettingsPaged, SettingsRowPressed, SettingsMenuPicked, SettingsCellChosen, SettingsSegmentChosen,
                     MorePicked, DetailsClosed, DetailsTabChosen, DetailsPaged, DetailsReadNow, DetailsMore,
                     StatsClosed>;

    // Moving an Act out leaves the same kind here, but its texts are then unspecified, so read
    // them from the new Act.
    Value value;

    // Gives a pointer into this Act, or null when it holds another kind. The pointer lasts only
    // until the Act is destroyed or given a new value, so do not keep one taken from a temporary.
    // A T that is not in Value does not compile.
    template <class T>
    const T* as() const noexcept {
        return std::get_if<T>(&value);
    }
    bool operator==(const Act&) const = default;
};

// Stops the build when a kind is added to or dropped from Value without changing this number. A
// struct declared above but left out of Value goes unnoticed here.
static_assert(std::variant_size_v<Act::Value> == 70);

}  // namespace velmar_reader::app
