// AppearancePage: "Home and appearance" (key "appearance"): dark mode, the
// app tiles' style, the Home layout, the statistics card, the two Home
// cards, the library's view; rows to the weather setup and the sleep
// appearance, and one that starts the first-run setup again.
//
// Six rows are choice rows: a tap opens the row's list under it (its top 62
// below the row's, its right edge at 1200) or closes it when it is open.
// One list at most is open; while it is, its catch area lies over the whole
// window, so the first tap outside it only closes it. The page keeps no
// setting: it shows its owner's values and reports each choice. A value
// whose index lies outside its choices shows empty and marks nothing.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

PageFrame {
    id: page

    title: "Home and appearance"

    property var app_tile_choices: []
    property int app_tile_index: -1
    property var home_layout_choices: []
    property int home_layout_index: -1
    property var stats_card_choices: []
    property int stats_card_index: -1
    property bool library_cover_view: false
    // The two Home cards by their keys ("weather", "stats").
    property string left_card: "weather"
    property string right_card: "stats"
    property string open_choice: ""

    signal dark_mode_toggled(bool on)
    signal tile_style_chosen(string label)
    signal home_layout_chosen(string label)
    signal stats_card_chosen(string label)
    signal card_chosen(int side, int index)
    signal library_view_chosen(int index)
    signal open_weather_setup()
    signal open_sleep_appearance()
    signal setup_again()

    function choice_at(choices, index) {
        return choices && index >= 0 && index < choices.length ? choices[index] : "";
    }
    function flip(key) {
        page.open_choice = page.open_choice === key ? "" : key;
    }

    // The choice rows by key: label, row y, the list's x and width, its
    // entries and current index, and what a pick does.
    readonly property var choice_rows: ({
        "app-tiles": { y: 494, list_x: 730, list_width: 470,
                       entries: page.app_tile_choices, current: page.app_tile_index },
        "home-layout": { y: 598, list_x: 810, list_width: 390,
                         entries: page.home_layout_choices, current: page.home_layout_index },
        "stats-card": { y: 702, list_x: 810, list_width: 390,
                        entries: page.stats_card_choices, current: page.stats_card_index },
        "left-card": { y: 1014, list_x: 810, list_width: 390,
                       entries: ["Weather", "Reading stats"], current: page.left_card === "weather" ? 0 : 1 },
        "right-card": { y: 1118, list_x: 810, list_width: 390,
                        entries: ["Weather", "Reading stats"], current: page.right_card === "weather" ? 0 : 1 },
        "library-view": { y: 1222, list_x: 810, list_width: 390,
                          entries: ["List", "Covers"], current: page.library_cover_view ? 1 : 0 }
    })
    function pick(key, index) {
        if (key === "app-tiles")
            page.tile_style_chosen(page.choice_at(page.app_tile_choices, index));
        else if (key === "home-layout")
            page.home_layout_chosen(page.choice_at(page.home_layout_choices, index));
        else if (key === "stats-card")
            page.stats_card_chosen(page.choice_at(page.stats_card_choices, index));
        else if (key === "left-card")
            page.card_chosen(0, index);
        else if (key === "right-card")
            page.card_chosen(1, index);
        else if (key === "library-view")
            page.library_view_chosen(index);
        page.open_choice = "";
    }

    SectionHeading {
        objectName: "AppearanceHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Appearance"
    }
    OptionRow {
        id: dark_row

        objectName: "DarkModeRow"
        x: 64; y: 390
        label: "Dark mode:"
        rule: false
        // The window turns at once; the session stores the choice and sets
        // the theme again from what it stored.
        onToggled: {
            Theme.dark_mode = dark_row.checked;
            page.dark_mode_toggled(dark_row.checked);
        }
    }
    Binding { target: dark_row; property: "checked"; value: Theme.dark_mode }
    Stepper {
        objectName: "AppTilesRow"
        x: 64; y: 494
        label: "App tiles:"
        value: page.choice_at(page.app_tile_choices, page.app_tile_index)
        open: page.open_choice === "app-tiles"
        onClicked: page.flip("app-tiles")
    }
    Stepper {
        objectName: "HomeLayoutRow"
        x: 64; y: 598
        label: "Home layout:"
        value: page.choice_at(page.home_layout_choices, page.home_layout_index)
        open: page.open_choice === "home-layout"
        onClicked: page.flip("home-layout")
    }
    Stepper {
        objectName: "StatsCardRow"
        x: 64; y: 702
        label: "Reading stats:"
        value: page.choice_at(page.stats_card_choices, page.stats_card_index)
        open: page.open_choice === "stats-card"
        divider: false
        onClicked: page.flip("stats-card")
    }
    SettingsRow {
        objectName: "WeatherRow"
        x: 64; y: 806
        title: "Weather"
        chevron: false
        onTapped: page.open_weather_setup()
    }
    SettingsRow {
        objectName: "SleepAppearanceRow"
        x: 64; y: 910
        title: "Sleep appearance"
        chevron: false
        onTapped: page.open_sleep_appearance()
    }
    Stepper {
        objectName: "LeftCardRow"
        x: 64; y: 1014
        label: "Left Home card"
        value: page.left_card === "weather" ? "Weather" : "Reading stats"
        open: page.open_choice === "left-card"
        onClicked: page.flip("left-card")
    }
    Stepper {
        objectName: "RightCardRow"
        x: 64; y: 1118
        label: "Right Home card"
        value: page.right_card === "weather" ? "Weather" : "Reading stats"
        open: page.open_choice === "right-card"
        onClicked: page.flip("right-card")
    }
    Stepper {
        objectName: "LibraryViewRow"
        x: 64; y: 1222
        label: "My Library view"
        value: page.library_cover_view ? "Covers" : "List"
        open: page.open_choice === "library-view"
        onClicked: page.flip("library-view")
    }
    SectionHeading {
        objectName: "SetupHeading"
        x: 64; y: 1360; width: 1136; height: 50
        text: "Setup"
    }
    SettingsRow {
        objectName: "SetupAgainRow"
        x: 64; y: 1432
        title: "Set up again"
        chevron: false
        rule: false
        onTapped: page.setup_again()
    }
    Loader {
        active: page.open_choice !== "" && page.choice_rows[page.open_choice] !== undefined
        sourceComponent: OptionChip {
            readonly property var row: page.choice_rows[page.open_choice]
            readonly property string key: page.open_choice

            objectName: "AppearanceChoices"
            list_x: row ? row.list_x : 0
            list_y: row ? row.y + 62 : 0
            list_width: row ? row.list_width : 390
            entries: row ? row.entries : []
            current: row ? row.current : -1
            onPicked: (index) => page.pick(key, index)
            onDismissed: page.open_choice = ""
        }
    }
}
