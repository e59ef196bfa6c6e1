// WeatherPage: "Weather" (key "weather"): the place and when the forecast
// was made in the header band, then one of two block sets, chosen by the
// day list alone: with one day or more, the current block, the summary
// line, "The Next Few Days" and the day rows; with none, the session's
// status text and a note that the forecast comes by itself. Current values
// without days count as no forecast. The "Location and units" row raises
// open_setup; the attribution line stays at the foot.
//
// The day band has room for six rows (784 to 1408). The session decides how
// many days it publishes; a seventh would fall on the "Location and units"
// row, so rows past the sixth are not drawn and take no room.
//
//   place, updated          right edge 1200, y 178 / 218, at most 460 wide
//   current block           (64, 300), 1136 x 300
//   summary line            (64, 620), 1136 x 40, three cells 40 apart
//   "The Next Few Days"     (64, 712)   heading
//   day rows                (64, 784 + 104 i), 1136 x 104
//   status, note            (64, 340), (64, 420)
//   "Location and units"    (64, 1413)  row
//   attribution             (64, 1513)
// The conditional and repeated parts reach the page's members by id across
// their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Weather"

    property string weather_temperature: ""
    property string weather_condition: ""
    property string weather_feels_like: ""
    property string weather_high_low: ""
    property string weather_wind: ""
    property string weather_humidity: ""
    property string weather_updated_text: ""
    property string weather_place_name: ""
    property string weather_status: ""
    property int weather_icon: 4
    property RowList weather_days: null

    readonly property int day_count: page.weather_days ? page.weather_days.count : 0
    readonly property string status: page.day_count > 0 ? "" : page.weather_status
    readonly property int day_room: 6

    signal open_setup()

    Text {
        id: place_text

        objectName: "WeatherPlace"
        width: Math.min(isNaN(implicitWidth) ? 460 : implicitWidth, 460)
        x: 1200 - width
        y: 178
        height: implicitHeight
        text: page.weather_place_name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.secondary
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        objectName: "WeatherUpdated"
        width: Math.min(isNaN(implicitWidth) ? 460 : implicitWidth, 460)
        x: 1200 - width
        y: 218
        height: implicitHeight
        text: page.weather_updated_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Style.secondary
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }

    Loader {
        active: page.status === ""
        sourceComponent: Item {
            x: 0; y: 0; width: WindowSize.width; height: 1680

            Item {
                objectName: "WeatherNowBlock"
                x: 64; y: 300; width: 1136; height: 300

                WeatherIcon {
                    objectName: "WeatherNowIcon"
                    x: 0; y: 20
                    size: 260
                    code: page.weather_icon
                }
                Text {
                    objectName: "WeatherTemperature"
                    x: 288; y: 34; width: 848; height: implicitHeight
                    text: page.weather_temperature
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans Bold", 132)
                    color: Style.ink
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "WeatherCondition"
                    x: 288; y: 186; width: 848; height: implicitHeight
                    text: page.weather_condition
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 44)
                    color: Style.ink
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "WeatherFeelsLike"
                    x: 288; y: 240; width: 848; height: implicitHeight
                    text: page.weather_feels_like
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 30)
                    color: Style.muted
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
            // Three cells across 1136, 40 apart: each its text's width plus an
            // equal share of what is left, so the first starts at the left
            // edge and the last ends at the right one.
            Item {
                id: details

                objectName: "WeatherDetailsRow"
                x: 64; y: 620; width: 1136; height: 40

                readonly property real w1: isNaN(cell1.implicitWidth) ? 0 : cell1.implicitWidth
                readonly property real w2: isNaN(cell2.implicitWidth) ? 0 : cell2.implicitWidth
                readonly property real w3: isNaN(cell3.implicitWidth) ? 0 : cell3.implicitWidth
                readonly property real share: (1136 - 80 - w1 - w2 - w3) / 3

                Text {
                    id: cell1
                    objectName: "WeatherHighLow"
                    x: 0; y: 0; height: 40
                    width: Math.max(0, details.w1 + details.share)
                    text: page.weather_high_low
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 30)
                    color: Style.ink
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                Text {
                    id: cell2
                    objectName: "WeatherWind"
                    x: cell1.width + 40; y: 0; height: 40
                    width: Math.max(0, details.w2 + details.share)
                    text: page.weather_wind
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 30)
                    color: Style.muted
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                Text {
                    id: cell3
                    objectName: "WeatherHumidity"
                    x: cell2.x + cell2.width + 40; y: 0; height: 40
                    width: Math.max(0, details.w3 + details.share)
                    text: page.weather_humidity
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 30)
                    color: Style.muted
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
            SectionHeading {
                objectName: "WeatherDaysHeading"
                x: 64; y: 712; width: 1136; height: 50
                text: "The Next Few Days"
            }
            Item {
                objectName: "WeatherDayList"
                x: 0; y: 784; width: WindowSize.width; height: 624

                Repeater {
                    model: page.weather_days
                    Item {
                        id: day_row

                        required property int index
                        required property string day
                        required property string condition
                        required property string high
                        required property string low
                        required property string rain
                        required property int icon

                        objectName: "WeatherDayRow" + index
                        x: 64; y: 104 * index; width: 1136; height: 104
                        visible: index < page.day_room

                        Text {
                            objectName: "WeatherDayName"
                            x: 0; y: 8; width: 220; height: implicitHeight
                            text: day_row.day
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans", 42)
                            color: Style.ink
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        WeatherIcon {
                            objectName: "WeatherDayIcon"
                            x: 232; y: 16
                            size: 72
                            code: day_row.icon
                        }
                        Text {
                            objectName: "WeatherDayCondition"
                            x: 328; y: 22; width: 400; height: implicitHeight
                            text: day_row.condition
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans", 30)
                            color: Style.muted
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "WeatherDayRain"
                            x: 752; y: 22; width: 120; height: implicitHeight
                            text: day_row.rain
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans", 30)
                            color: Style.secondary
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "WeatherDayHigh"
                            x: 946; y: 14; width: 90; height: implicitHeight
                            text: day_row.high
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans", 38)
                            color: Style.ink
                            horizontalAlignment: Text.AlignRight
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "WeatherDayLow"
                            x: 1046; y: 18; width: 90; height: implicitHeight
                            text: day_row.low
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans", 34)
                            color: Style.muted
                            horizontalAlignment: Text.AlignRight
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        Frame {
                            objectName: "WeatherDayRule"
                            x: 0; y: 103; width: 1136; height: 1
                            color: Style.rule
                        }
                    }
                }
            }
        }
    }
    Loader {
        active: page.status !== ""
        sourceComponent: Item {
            x: 0; y: 0; width: WindowSize.width; height: 1680

            Text {
                objectName: "WeatherStatus"
                x: 64; y: 340; width: 1136; height: implicitHeight
                text: page.status
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 40)
                color: Style.ink
                wrapMode: Text.WordWrap
            }
            NoteText {
                objectName: "WeatherPendingNote"
                x: 64; y: 420; width: 1136
                paragraphs: ["The forecast is fetched in the background whenever this",
                             "device is on a network. There is nothing to wait for here:",
                             "it appears when it arrives."]
            }
        }
    }
    SettingsRow {
        objectName: "WeatherSetupRow"
        x: 64; y: 1413; width: 1136; height: 104
        title: "Location and units"
        chevron: false
        onTapped: page.open_setup()
    }
    Text {
        objectName: "WeatherAttribution"
        x: 64; y: 1513; width: 1136; height: implicitHeight
        text: "Weather data by open-meteo.com, CC BY 4.0"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 27)
        color: Style.secondary
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
}
