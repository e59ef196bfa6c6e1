// The keyboard's action key follows the window's open entry, and the
// keyboard is built again only when that choice changes.
#include <gtest/gtest.h>

#include <ctime>

#include "orvell_platform/build.h"
#include "features/keyboard/keys.h"
#include "modules/settings_state.h"
#include "orvell_testing/files.h"

namespace {

namespace keys = velmar_launcher::features::keyboard;
namespace kb = velmar_ui::keyboard;

// Each case sets only the fields it is about, so the expected choice shows which condition in
// choose() won.
TEST(Keyboard, TheActionLabelFollowsTheOpenEntry) {
    struct Case {
        const char* what;
        keys::FocusView focus;
        keys::Choice want;
    };
    const auto form = [](std::string title) {
        keys::FocusView f;
        f.catalogue_form_open = true;
        f.catalogue_form_title = std::move(title);
        return f;
    };
    // Three conditions hold at once here: the terminal page, an open search entry and an open form
    // titled as a search. Only the page test coming first in choose() gives "Enter" with the
    // number row.
    keys::FocusView terminal_over_form = form("Search Gutenberg");
    terminal_over_form.current_page = "terminal";
    terminal_over_form.search_entry_open = true;
    // Two entries are open together, so the result depends on order: "Go" if the search entry is
    // tested first, "Join" if Wi-Fi is.
    keys::FocusView search;
    search.search_entry_open = true;
    search.wifi_entry_open = true;
    keys::FocusView sync;
    sync.sync_form_open = true;
    keys::FocusView cloud;
    cloud.cloud_folder_entry_open = true;
    keys::FocusView place;
    place.place_entry_open = true;
    keys::FocusView wifi;
    wifi.wifi_entry_open = true;
    // The title stays "Search" while the form is closed. choose() looks at the title only inside
    // the open-form branch, so the result falls through to "Done".
    keys::FocusView closed_form = form("Search");
    closed_form.catalogue_form_open = false;
    const std::vector<Case> cases = {
        {"nothing open", {}, {"Done", false}},
        {"the terminal wins over every entry", terminal_over_form, {"Enter", true}},
        {"search entry before Wi-Fi", search, {"Go", false}},
        {"catalogue search", form("Search Project Gutenberg"), {"Search", false}},
        {"catalogue edit", form("Edit catalogue address"), {"Save", false}},
        {"catalogue add", form("Add a catalogue"), {"Add", false}},
        {"lower-case search is not a prefix match", form("search"), {"Add", false}},
        {"a title holding Search later", form("Add Search catalogue"), {"Add", false}},
        {"sync form", sync, {"Save", false}},
        {"cloud folder entry", cloud, {"Save", false}},
        {"weather place", place, {"Search", false}},
        {"Wi-Fi password", wifi, {"Join", false}},
        {"a closed form's title counts for nothing", closed_form, {"Done", false}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys::choose(c.focus), c.want) << c.what;
}

// The counter goes 1 for wire(), 2 for "Enter", 3 for "Go" and 4 for the final "Done". An extra
// rebuild anywhere on the way would make the last count wrong.
TEST(Keyboard, BuiltAgainOnlyWhenTheChoiceChanges) {
    keys::FocusView focus;
    keys::KeyLayout view;
    auto k = keys::wire(focus, view);
    EXPECT_EQ(k->builds, 1u);
    EXPECT_EQ(view.keyboard_action_label, "Done");
    EXPECT_EQ(view.keyboard_rows.size(), 4u);
    // A second owner of the cell, kept to compare later: a rebuild must change the keyboard inside
    // it and not swap the pointer.
    const auto cell = k->keyboard;

    for (int turn = 0; turn < 5; ++turn) keys::focus_scope(*k, focus, view);
    EXPECT_EQ(k->builds, 1u);

    // The search entry is opened while the terminal page hides its effect, so that leaving the
    // page later changes the choice straight from "Enter" to "Go".
    focus.current_page = "terminal";
    focus.search_entry_open = true;
    keys::focus_scope(*k, focus, view);
    EXPECT_EQ(k->builds, 2u);
    EXPECT_EQ(view.keyboard_action_label, "Enter");
    EXPECT_EQ(view.keyboard_rows.size(), 5u);
    EXPECT_TRUE(k->keyboard->terminal_row);
    // The key callback's cell now holds the new keyboard.
    EXPECT_EQ(k->keyboard, cell);
    EXPECT_EQ(cell->label, "Enter");

    // Leaving the terminal with the search still open: same label kind,
    // another label; closing every entry gives "Done" without the row.
    focus.current_page = "search";
    keys::focus_scope(*k, focus, view);
    EXPECT_EQ(view.keyboard_action_label, "Go");
    EXPECT_EQ(view.keyboard_rows.size(), 4u);
    focus.search_entry_open = false;
    keys::focus_scope(*k, focus, view);
    EXPECT_EQ(view.keyboard_action_label, "Done");
    EXPECT_FALSE(k->keyboard->terminal_row);
    EXPECT_EQ(k->builds, 4u);
}

// The band starts 20 pixels above the first row of keys with either
// keyboard, and follows the keyboard when the terminal's row comes and goes.
TEST(Keyboard, TheBandTopFollowsTheKeyboardShown) {
    keys::FocusView focus;
    keys::KeyLayout view;
    auto k = keys::wire(focus, view);
    // ASSERT_FALSE needs a function returning void and leaves only this lambda when it fails. It
    // stands before the calls to front() and back(), which are undefined on an empty vector.
    const auto band_meets_keys = [&](const char* what) {
        ASSERT_FALSE(view.keyboard_rows.empty()) << what;
        const float first_row = static_cast<float>(view.keyboard_rows.front().keys.front().drawn.y);
        // With four rows the band starts at 1160, so the first keys must be drawn at 1180; with
        // five, 1040 gives 1180 - 120 = 1060. The last row ends at 1660 in both cases.
        EXPECT_EQ(view.keyboard_top + 20, first_row) << what;
        const auto& last = view.keyboard_rows.back().keys.front().drawn;
        EXPECT_EQ(static_cast<float>(last.y + last.height), 1680 - 20) << what;
    };
    band_meets_keys("four rows");
    EXPECT_EQ(view.keyboard_top, 1160);
    focus.current_page = "terminal";
    keys::focus_scope(*k, focus, view);
    band_meets_keys("the terminal's five rows");
    EXPECT_EQ(view.keyboard_top, 1040);
    // Going back to four rows checks that the top is recomputed on each rebuild and does not keep
    // the terminal's 1040.
    focus.current_page = "home";
    keys::focus_scope(*k, focus, view);
    EXPECT_EQ(view.keyboard_top, 1160);
}

// A tap sends one number counted across all rows, so each row's first must equal the number of
// keys in the rows above it. If the top row had ten keys, the second would have to start at 10.
TEST(Keyboard, RowsCarryTheKeyNumbersATapUses) {
    keys::FocusView focus;
    keys::KeyLayout view;
    auto k = keys::wire(focus, view);
    std::size_t expected_first = 0;
    for (const auto& row : view.keyboard_rows) {
        EXPECT_EQ(row.first, expected_first);
        expected_first += row.keys.size();
    }
    // Equal totals show that grouping into rows neither dropped nor repeated a cap.
    EXPECT_EQ(expected_first, k->keyboard->caps().size());
    // The action key carries the label, and typing a letter types it.
    bool action = false;
    for (const auto& row : view.keyboard_rows) {
        for (const auto& cap : row.keys) action = action || (cap.kind == kb::Kind::Action && cap.text == "Done");
    }
    EXPECT_TRUE(action);
    const auto& first = view.keyboard_rows[0];
    // The first row's number goes in as the tapped key, which ties the row numbering to the
    // numbering press() uses.
    const auto typed = keys::on_key(*k, view, first.first);
    EXPECT_EQ(typed.text, first.keys[0].text);
}

TEST(BuildEpoch, OnlyAWholeSignedNumberThatFits) {
    namespace preferences = velmar_launcher::modules::preferences;
    // The two limits of a signed 64-bit number parse, and one past the upper limit is refused
    // instead of wrapping. One sign is allowed, but a sign alone, two signs, a leading space or
    // trailing letters make the whole text invalid.
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
        {"+12", 12},
        {"12", 12},
        {"-12", -12},
        {"0", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"12a", std::nullopt},
        {" 12", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(preferences::parse_build_epoch(text), want) << (text ? text : "unset");
}

TEST(SettingsState, ReadsHomePreferencesAndTheEpochOnce) {
    namespace preferences = velmar_launcher::modules::preferences;
    orvell_testing::TempDir tmp;
    // The file has to exist before load_settings reads the store. Its values must then turn up
    // both in prefs and in the clock, which the checks below compare separately.
    orvell_testing::put(tmp / "prefs/home.conf", "time-zone=Europe/Oslo\ntime-24=off\n");
    orvell_records::prefs::Store store{.mounts = tmp / "mounts", .dir = tmp / "prefs", .card = std::nullopt};
    auto state = preferences::load_settings(store, "+1700000000");
    EXPECT_EQ(state->build_epoch, 1700000000);
    EXPECT_EQ(state->prefs.time_zone, "Europe/Oslo");
    EXPECT_EQ(state->clock.zone, "Europe/Oslo");
    EXPECT_FALSE(state->prefs.time_24);
    EXPECT_FALSE(state->clock.time_24);
    EXPECT_FALSE(state->clock.zones.empty());
    // Text that is present but not a number gives no epoch at all, unlike null or empty text,
    // which falls back to the build's own.
    EXPECT_EQ(preferences::load_settings(store, "soon")->build_epoch, std::nullopt);
    // Given nothing, the build's own epoch: a clock past it shows the time.
    for (const char* unset : {static_cast<const char*>(nullptr), ""})
        EXPECT_EQ(preferences::load_settings(store, unset)->build_epoch, orvell_platform::build_epoch());
    // The number is the first second of 2026 in UTC, and the comparison is strict. The next check
    // needs the machine's clock to be no earlier than the build.
    EXPECT_GT(orvell_platform::build_epoch(), 1767225600) << "made before 2026";
    EXPECT_LE(orvell_platform::build_epoch(), static_cast<std::int64_t>(std::time(nullptr)));

    const std::string_view labels[] = {"Ink plate", "Bold glyph", "Line glyph"};
    // The second argument caps the list: 2 keeps the first two labels in order, and 9 is more than
    // there are, so all three come back.
    EXPECT_EQ(velmar_launcher::modules::preferences::choice_model(labels, 2),
              (std::vector<std::string>{"Ink plate", "Bold glyph"}));
    EXPECT_EQ(velmar_launcher::modules::preferences::choice_model(labels, 9).size(), 3u);
}

}  // namespace
