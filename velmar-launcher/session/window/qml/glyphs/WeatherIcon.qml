// WeatherIcon: the line drawing of one forecast day's weather, by the icon
// code the forecast reader gives the day (4 for a day without a drawing of
// its own, 10 to 17 for the others). Exactly one glyph exists while `code`
// is one of those nine; any other code leaves the icon empty.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick

Item {
    id: icon

    property int code: 4
    property real size: 72

    // Numbers are matched within a millionth, as every numeric condition of
    // the session's widgets is.
    function shows(wanted) { return Math.abs(icon.code - wanted) < 0.000001; }

    width: size
    height: size

    Loader {
        active: icon.shows(4)
        sourceComponent: IcWeatherFallback {
            objectName: "IcWeatherFallback"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
    Loader {
        active: icon.shows(10)
        sourceComponent: IcWeatherClear {
            objectName: "IcWeatherClear"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
    Loader {
        active: icon.shows(11)
        sourceComponent: IcWeatherPartlyCloudy {
            objectName: "IcWeatherPartlyCloudy"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
    Loader {
        active: icon.shows(12)
        sourceComponent: IcWeatherOvercast {
            objectName: "IcWeatherOvercast"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
    Loader {
        active: icon.shows(13)
        sourceComponent: IcWeatherFog {
            objectName: "IcWeatherFog"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
    Loader {
        active: icon.shows(14)
        sourceComponent: IcWeatherDrizzle {
            objectName: "IcWeatherDrizzle"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
    Loader {
        active: icon.shows(15)
        sourceComponent: IcWeatherRain {
            objectName: "IcWeatherRain"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
    Loader {
        active: icon.shows(16)
        sourceComponent: IcWeatherSnow {
            objectName: "IcWeatherSnow"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
    Loader {
        active: icon.shows(17)
        sourceComponent: IcWeatherThunder {
            objectName: "IcWeatherThunder"
            size: icon.size
            x: (icon.size - size) / 2
            y: (icon.size - size) / 2
        }
    }
}
