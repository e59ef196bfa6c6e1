// The host of "appearance": AppearancePage bound to the window. Back goes
// to the settings; the weather and sleep-appearance rows open their pages;
// every choice reaches the window's callback.
import QtQuick
import Velmar.Session

AppearancePage {
    id: host

    required property WindowModel win

    app_tile_choices: host.win.app_tile_choices
    app_tile_index: host.win.app_tile_index
    home_layout_choices: host.win.home_layout_choices
    home_layout_index: host.win.home_layout_index
    stats_card_choices: host.win.stats_card_choices
    stats_card_index: host.win.stats_card_index
    library_cover_view: host.win.library_cover_view
    // The two Home cards by their keys ("weather", "stats").
    left_card: host.win.home_card_1_key
    right_card: host.win.home_card_2_key

    onBack: host.win.current_page = "settings"
    onOpen_sleep_appearance: host.win.fn_open_page("sleep-appearance")
    onOpen_weather_setup: host.win.fn_open_page("weather-setup")
    onDark_mode_toggled: (on) => host.win.raise.dark_mode_chosen(on)
    onTile_style_chosen: (label) => host.win.raise.tile_style_chosen(label)
    onHome_layout_chosen: (label) => host.win.raise.home_layout_chosen(label)
    onStats_card_chosen: (label) => host.win.raise.stats_card_chosen(label)
    onCard_chosen: (side, index) => host.win.raise.home_card_chosen(side, index)
    onLibrary_view_chosen: (index) => host.win.raise.library_view_toggled(index)
    onSetup_again: host.win.raise.setup_restart()
}
