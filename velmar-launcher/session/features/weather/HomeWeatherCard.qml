// HomeWeatherCard: Home's weather card as the weather's feature writes it
// (the window's `home_weather_temperature` to `_7`, `home_weather_icon` and
// `home_weather_fraction`), its rows taken by name, and `card`, the record a
// side card of HomePage shows in place of the one the library wrote under
// the key "weather".
import QtQuick

QtObject {
    id: weather

    required property string temperature
    required property string low
    required property string high
    // How fresh it is: "NOW" or "EARLIER".
    required property string freshness
    required property string condition
    required property string message
    required property string caption
    // The glyph's code, and where the temperature stands between the low
    // and the high, 0 to 1.
    required property int icon
    required property real fraction

    readonly property var card: ({
        mode: weather.icon,
        figure: weather.temperature,
        progress_text: weather.low,
        progress_label: weather.high,
        progress_middle: weather.freshness,
        title: weather.condition,
        message: weather.message,
        note: weather.caption,
        progress: weather.fraction,
        action: "weather"
    })
}
