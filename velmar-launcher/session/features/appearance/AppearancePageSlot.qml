// AppearancePageSlot: the root's slot 28 of 67 (InnerMainWindow places it),
// "AppearancePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "AppearancePage"
    active: slot.win.current_page === Pages.appearance
    // Every choice reports what was picked; back goes to the settings,
    // the weather and sleep-screen rows open their pages.
    // qmllint disable unqualified
    sourceComponent: Component {
        AppearancePage {
            app_tile_choices: slot.win.app_tile_choices
            app_tile_index: slot.win.app_tile_index
            home_layout_choices: slot.win.home_layout_choices
            home_layout_index: slot.win.home_layout_index
            stats_card_choices: slot.win.stats_card_choices
            stats_card_index: slot.win.stats_card_index
            library_cover_view: slot.win.library_cover_view
            left_card: slot.win.home_card_1_key
            right_card: slot.win.home_card_2_key
            onBack: slot.win.fn_show_page(Pages.settings)
            onOpen_sleep_appearance: slot.win.fn_open_page(Pages.sleep_appearance)
            onOpen_weather_setup: slot.win.fn_open_page(Pages.weather_setup)
            onDark_mode_toggled: (on) => slot.win.raise.dark_mode_chosen(on)
            onTile_style_chosen: (label) => slot.win.raise.tile_style_chosen(label)
            onHome_layout_chosen: (label) => slot.win.raise.home_layout_chosen(label)
            onStats_card_chosen: (label) => slot.win.raise.stats_card_chosen(label)
            onCard_chosen: (side, index) => slot.win.raise.home_card_chosen(side, index)
            onLibrary_view_chosen: (index) => slot.win.raise.library_view_toggled(index)
            onSetup_again: slot.win.raise.setup_restart()
        }
    }
    // qmllint enable unqualified
}
