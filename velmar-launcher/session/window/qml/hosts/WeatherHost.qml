// The host of "weather": WeatherPage bound to the window. Back opens Home
// however the page was reached; "Location and units" opens the weather's
// set-up, which remembers this page to return to. The session's status
// line is its headline; the page shows it only while there are no days.
import QtQuick
import Velmar.Session

WeatherPage {
    id: host

    required property WindowModel win

    weather_temperature: host.win.weather_temperature
    weather_condition: host.win.weather_condition
    weather_feels_like: host.win.weather_feels_like
    weather_high_low: host.win.weather_high_low
    weather_wind: host.win.weather_wind
    weather_humidity: host.win.weather_humidity
    weather_icon: host.win.weather_icon
    weather_days: host.win.weather_days
    weather_place_name: host.win.weather_place_name
    weather_updated_text: host.win.weather_updated_text
    weather_status: host.win.weather_headline

    onBack: host.win.fn_open_page("home")
    onOpen_setup: host.win.fn_open_page("weather-setup")
}
