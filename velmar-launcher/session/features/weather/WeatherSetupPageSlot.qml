// WeatherSetupPageSlot: the root's slot 41 of 67 (InnerMainWindow places it),
// "WeatherSetupPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "WeatherSetupPage"
    active: slot.win.current_page === Pages.weather_setup
    // Back selects the page the set-up was opened from, which during the
    // first-run setup steps the setup back instead.
    // qmllint disable unqualified
    sourceComponent: Component {
        WeatherSetupPage {
            weather_places: slot.win.weather_places
            weather_search_message: slot.win.weather_search_message
            weather_place_name: slot.win.weather_place_name
            weather_units_label: slot.win.weather_units_label
            onBack: slot.win.fn_select_page(slot.win.weather_return_page)
            onOpen_place_entry: slot.win.raise.open_place_entry()
            onWeather_units_toggled: slot.win.raise.weather_units_toggled()
            onWeather_place_chosen: (row) => slot.win.raise.weather_place_chosen(row)
        }
    }
    // qmllint enable unqualified
}
