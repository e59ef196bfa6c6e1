// WeatherPage: "Weather" (key "weather"): the current weather, the day rows
// (or, with none, `weather_empty_text` in their place) and the "Location
// and units" row, which raises open_setup.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    title: "Weather"

    property string weather_temperature: ""
    property string weather_condition: ""
    property string weather_feels_like: ""
    property string weather_high_low: ""
    property string weather_wind: ""
    property string weather_humidity: ""
    property string weather_updated_text: ""
    property string weather_place_name: ""
    property string weather_empty_text: ""
    property int weather_icon: 0
    property RowList weather_days: null

    signal open_setup()
}
