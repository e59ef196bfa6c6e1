// HomeCardBody: the body of one Home card, 168 high. `mode` picks its
// layout: 0 a message; 1 to 19 the weather (the mode is the weather icon
// code) with the glyph and figure in a 168-wide left column; above 19 a
// large figure with, for 20 to 23, the week chart, a picture, the book glyph
// or the statistics glyph beside it; 24 three lines. A progress bar with
// its captions stands under the right-hand column while `progress_text` is
// not empty. A tap anywhere raises `activated`.
//
// Each part exists only while its condition holds, in drawing order; the
// touch area lies over all of them.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: body

    property int mode: 0
    property string title: ""
    property string message: ""
    property string figure: ""
    property string detail: ""
    property string note: ""
    property real progress: 0
    property string progress_text: ""
    property string progress_label: ""
    property string progress_middle: ""
    property var marks: []
    property var picture
    property real picture_size: 0
    property real body_width: 538

    signal activated()

    // The right-hand column: everything right of the 168-wide left column.
    readonly property real column: body_width - 168
    // A progress that is not a number (a missing figure) draws as nothing
    // done, not as a full bar.
    readonly property real shown_progress: isNaN(progress) ? 0 : Math.max(0, Math.min(progress, 1))
    readonly property real fill_width: column * shown_progress
    readonly property real knob_x: 168 + Math.max(0, Math.min(fill_width - 8, column - 16))
    readonly property real third: column / 3

    function is_mode(wanted) { return Math.abs(body.mode - wanted) < 0.000001; }

    width: body_width
    height: 168

    component Line: Text {
        textFormat: Text.PlainText
        font.family: "Noto Sans"
        color: Style.ink
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        verticalAlignment: Text.AlignVCenter
    }

    // The message
    Loader {
        active: body.mode === 0
        sourceComponent: Line {
            objectName: "CardMessage"
            x: 0
            y: 22
            width: body.body_width
            height: 112
            text: body.message
            font.pixelSize: 40
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignTop
        }
    }
    // The glyph and the large figure
    Loader {
        active: body.mode > 19 && !body.is_mode(24)
        sourceComponent: Item {
            objectName: "CardFigureRow"
            x: 0
            y: 22
            width: body.body_width
            height: 49

            Item {
                objectName: "CardGlyphSlot"
                x: 0
                y: -5.5
                width: 60
                height: 60

                WeatherIcon {
                    code: body.mode
                    size: 60
                }
                Loader {
                    active: body.is_mode(20)
                    sourceComponent: IcRepeatGlyph {
                        objectName: "CardWeekChart"
                        size: 60
                        model: body.marks
                    }
                }
                Loader {
                    active: body.is_mode(21)
                    sourceComponent: Frame {
                        objectName: "CardPictureFrame"
                        width: body.picture_size
                        height: 60
                        color: Style.ground
                        frame_width: 1
                        frame_color: Style.rule

                        Picture {
                            objectName: "CardPicture"
                            width: body.picture_size
                            height: 60
                            image: body.picture
                            fill: Picture.Stretch
                            smooth: false
                        }
                    }
                }
                Loader {
                    active: body.is_mode(22)
                    sourceComponent: IcBook {
                        objectName: "CardBookGlyph"
                        size: 60
                    }
                }
                Loader {
                    active: body.is_mode(23)
                    sourceComponent: IcStats {
                        objectName: "CardStatsGlyph"
                        size: 60
                    }
                }
            }
            Line {
                objectName: "CardFigure"
                x: 72
                y: 0
                width: Math.min(implicitWidth, body.body_width - 72)
                height: 49
                text: body.figure
                font.pixelSize: 60
            }
        }
    }
    // The title under the figure
    Loader {
        active: body.mode > 19 && !body.is_mode(24)
        sourceComponent: Line {
            objectName: "CardTitle"
            x: 0
            y: 71
            width: body.body_width
            height: 49
            text: body.title
            font.pixelSize: 40
        }
    }
    // Three lines
    Loader {
        active: body.is_mode(24)
        sourceComponent: Item {
            objectName: "CardThreeLines"
            x: 0
            y: 22
            width: body.body_width
            height: 112

            Line {
                objectName: "CardLineTitle"
                width: body.body_width
                height: 49
                text: body.title
                font.pixelSize: 40
            }
            Line {
                objectName: "CardLineDetail"
                y: 49
                width: body.body_width
                height: 49
                text: body.detail
                font.pixelSize: 26
            }
            Line {
                objectName: "CardLineNote"
                y: 98
                width: body.body_width
                height: 34
                text: body.note
                font.pixelSize: 26
                color: Style.muted
            }
        }
    }
    // The weather column
    Loader {
        active: body.mode >= 1 && body.mode <= 19
        sourceComponent: Item {
            objectName: "CardWeatherColumn"
            width: 168
            height: 168

            WeatherIcon {
                objectName: "CardWeatherIcon"
                x: 54
                y: 22
                code: body.mode
                size: 60
            }
            Line {
                objectName: "CardWeatherFigure"
                x: 0
                y: 100
                width: 168
                height: 49
                text: body.figure
                font.pixelSize: 40
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
    // The weather's title
    Loader {
        active: body.mode >= 1 && body.mode <= 19
        sourceComponent: Line {
            objectName: "CardWeatherTitle"
            x: 168
            y: 22
            width: body.column
            height: 49
            text: body.title
            font.pixelSize: 40
        }
    }
    // The bar's track, fill and knob
    Loader {
        active: body.progress_text !== ""
        sourceComponent: Rectangle {
            objectName: "CardBarTrack"
            x: 168
            y: 100
            width: body.column
            height: 4
            radius: 2
            color: Style.rule
        }
    }
    Loader {
        active: body.progress_text !== ""
        sourceComponent: Rectangle {
            objectName: "CardBarFill"
            x: 168
            y: 100
            width: body.fill_width
            height: 4
            radius: 2
            color: Style.ink
        }
    }
    Loader {
        active: body.progress_text !== ""
        sourceComponent: Rectangle {
            objectName: "CardBarKnob"
            x: body.knob_x
            y: 94
            width: 16
            height: 16
            radius: 8
            color: Style.ink
        }
    }
    // The captions under the bar, in thirds
    Loader {
        active: body.progress_text !== ""
        sourceComponent: Item {
            objectName: "CardBarCaptions"
            x: 168
            y: 120
            width: body.column
            height: 34

            Line {
                objectName: "CardBarLeft"
                width: body.third
                height: 34
                text: body.progress_text
                font.pixelSize: 26
                color: Style.muted
            }
            Line {
                objectName: "CardBarRight"
                x: 2 * body.third
                width: body.third
                height: 34
                text: body.progress_label
                font.pixelSize: 26
                color: Style.muted
                horizontalAlignment: Text.AlignRight
            }
            Loader {
                active: body.progress_middle === "EARLIER"
                sourceComponent: Line {
                    objectName: "CardBarMiddle"
                    x: body.third
                    width: body.third
                    height: 34
                    text: body.progress_middle
                    font.pixelSize: 26
                    color: Style.muted
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }
    // The note
    Loader {
        active: !body.is_mode(24)
        sourceComponent: Line {
            objectName: "CardNote"
            x: 0
            y: 134
            width: body.body_width
            height: 34
            text: body.note
            font.pixelSize: 26
            color: Style.muted
        }
    }
    TouchArea {
        objectName: "CardTouch"
        width: body.body_width
        height: 168
        onClicked: body.activated()
    }
}
