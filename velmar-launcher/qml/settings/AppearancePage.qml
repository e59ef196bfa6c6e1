// AppearancePage: "Home and appearance" (key "appearance"): dark mode, the
// app tiles' style, the Home layout, the statistics card, the two Home
// cards, the library's view; rows to the weather setup and the sleep
// appearance, and one that starts the first-run setup again.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Home and appearance"

    property var app_tile_choices: []
    property int app_tile_index: -1
    property var home_layout_choices: []
    property int home_layout_index: -1
    property var stats_card_choices: []
    property int stats_card_index: -1
    property bool library_cover_view: false
    property var left_card: 0
    property var right_card: 0

    signal dark_mode_toggled(bool on)
    signal tile_style_chosen(string label)
    signal home_layout_chosen(string label)
    signal stats_card_chosen(string label)
    signal card_chosen(int side, int index)
    signal library_view_chosen(int index)
    signal open_weather_setup()
    signal open_sleep_appearance()
    signal setup_again()
}
