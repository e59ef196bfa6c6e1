// WeatherPageSlot: the root's slot 40 of 67 (InnerMainWindow places it),
// "WeatherPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "WeatherPage"
    active: slot.win.current_page === Pages.weather
    // Back opens Home however the page was reached; "Location and units"
    // opens the set-up, which remembers this page to return to. The
    // headline shows only while there are no days.
    // qmllint disable unqualified
    sourceComponent: Component {
        WeatherPage {
            weather_temperature: slot.win.weather_temperature
            weather_condition: slot.win.weather_condition
            weather_feels_like: slot.win.weather_feels_like
            weather_high_low: slot.win.weather_high_low
            weather_wind: slot.win.weather_wind
            weather_humidity: slot.win.weather_humidity
            weather_icon: slot.win.weather_icon
            weather_days: slot.win.weather_days
            weather_place_name: slot.win.weather_place_name
            weather_updated_text: slot.win.weather_updated_text
            weather_status: slot.win.weather_headline
            onBack: slot.win.fn_open_page(Pages.home)
            onOpen_setup: slot.win.fn_open_page(Pages.weather_setup)
        }
    }
    // qmllint enable unqualified
}
