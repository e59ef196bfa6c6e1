// The host of "weather-setup": WeatherSetupPage bound to the window. Back
// selects the page the set-up was opened from (`weather_return_page`),
// which during the first-run setup steps the setup back instead; the rows
// reach open_place_entry, weather_units_toggled and weather_place_chosen
// with the place's index.
import QtQuick
import Velmar.Session

WeatherSetupPage {
    id: host

    required property WindowModel win

    weather_places: host.win.weather_places
    weather_search_message: host.win.weather_search_message
    weather_place_name: host.win.weather_place_name
    weather_units_label: host.win.weather_units_label

    onBack: host.win.fn_select_page(host.win.weather_return_page)
    onOpen_place_entry: host.win.raise.open_place_entry()
    onWeather_units_toggled: host.win.raise.weather_units_toggled()
    onWeather_place_chosen: (row) => host.win.raise.weather_place_chosen(row)
}
