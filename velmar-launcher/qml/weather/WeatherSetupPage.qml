// WeatherSetupPage: "Weather" (key "weather-setup"), its place and units:
// the "Place" row (open_place_entry), the "Temperature" row
// (weather_units_toggled) and the places found, whose rows raise
// weather_place_chosen with their index.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    title: "Weather"

    property RowList weather_places: null
    property string weather_search_message: ""
    property string weather_place_name: ""
    property string weather_units_label: ""

    signal open_place_entry()
    signal weather_units_toggled()
    signal weather_place_chosen(int row)
}
