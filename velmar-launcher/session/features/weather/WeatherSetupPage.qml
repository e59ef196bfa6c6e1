// WeatherSetupPage: "Weather" (key "weather-setup"), its place and units:
// the "Place" row (open_place_entry), the "Temperature" row
// (weather_units_toggled), a note on where the forecast comes from, and
// after a search its message and the places found, whose rows raise
// weather_place_chosen with their index.
//
// The list neither scrolls nor pages: rows that would reach the navigation
// bar's band (y 1553) are not drawn and take no tap, so the page has room
// for six. How many places a search offers is the session's.
//
//   "Options"               (64, 318)   heading
//   "Place"                 (64, 390)   row
//   "Temperature"           (64, 494)   row, no chevron, no rule
//   the note                (64, 628)   three lines
//   the message             (64, 776)   wrapped, while not empty
//   "Pick One"              (64, 836)   heading, while there are places
//   place rows              (64, 908 + 104 i), 1136 x 104
// The conditional and repeated parts reach the page's members by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Weather"

    property RowList weather_places: null
    property string weather_search_message: ""
    property string weather_place_name: ""
    property string weather_units_label: ""

    readonly property int place_count: page.weather_places ? page.weather_places.count : 0
    // Whole rows between the first row's top and the navigation bar.
    readonly property int place_room: Math.floor((1553 - 908) / 104)

    signal open_place_entry()
    signal weather_units_toggled()
    signal weather_place_chosen(int row)

    SectionHeading {
        objectName: "WeatherOptionsHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Options"
    }
    SettingsRow {
        objectName: "WeatherPlaceRow"
        x: 64; y: 390; width: 1136; height: 104
        title: "Place"
        value: page.weather_place_name
        onTapped: page.open_place_entry()
    }
    SettingsRow {
        objectName: "WeatherUnitsRow"
        x: 64; y: 494; width: 1136; height: 104
        title: "Temperature"
        value: page.weather_units_label
        chevron: false
        rule: false
        onTapped: page.weather_units_toggled()
    }
    NoteText {
        objectName: "WeatherSourceNote"
        x: 64; y: 628; width: 1136
        paragraphs: ["The forecast comes from Open-Meteo, which is free and",
                     "needs no account. It is fetched in the background while",
                     "this device is on a network."]
    }
    Loader {
        active: page.weather_search_message !== ""
        sourceComponent: Text {
            objectName: "PlaceSearchMessage"
            x: 64; y: 776; width: 1136; height: implicitHeight
            text: page.weather_search_message
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        active: page.place_count > 0
        sourceComponent: SectionHeading {
            objectName: "PlaceResultsHeading"
            x: 64; y: 836; width: 1136; height: 50
            text: "Pick One"
        }
    }
    Repeater {
        model: page.weather_places
        Item {
            id: place_row

            required property int index
            required property string name
            required property string area

            objectName: "PlaceResultRow" + index
            x: 64; y: 908 + 104 * index; width: 1136; height: 104
            visible: index < page.place_room

            Text {
                objectName: "PlaceName"
                x: 0; y: 8; width: 1076; height: implicitHeight
                text: place_row.name
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 42)
                color: Style.ink
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Text {
                objectName: "PlaceDetail"
                x: 0; y: 58; width: 1076; height: implicitHeight
                text: place_row.area
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 27)
                color: Style.muted
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            IcChevronRight {
                objectName: "PlaceChevron"
                x: 1098; y: 30
                size: 46
                color: Style.secondary
            }
            Frame {
                objectName: "PlaceRule"
                x: 0; y: 103; width: 1136; height: 1
                color: Style.rule
            }
            TouchArea {
                objectName: "PlaceTouch"
                x: 0; y: 0; width: 1136; height: 104
                enabled: place_row.visible
                onClicked: page.weather_place_chosen(place_row.index)
            }
        }
    }
}
