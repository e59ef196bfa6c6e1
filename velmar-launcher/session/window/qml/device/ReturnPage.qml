// ReturnPage: "Go back to Kobo" (key "return"): how the device goes back to
// its maker's system and how to put this one back, with up to three
// buttons. Every block follows one input and shows only while it has
// something (a list with an entry, a text with a character), so with
// nothing set the page is its header alone. Where the lower blocks stand
// (`content_end`) depends on which list is filled; no block moves to make
// room for another. Back and the close button go to the device page.
// The repeated lines reach the page's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: leave

    title: "Go back to Kobo"

    property var return_happens: []
    property var return_put_back: []
    property string return_note: ""
    property string return_hint: ""
    property string return_primary_label: ""
    property string return_secondary_label: ""
    property string return_close_label: ""

    signal primary()
    signal secondary()

    readonly property int happens_count: leave.return_happens ? leave.return_happens.length : 0
    readonly property int put_back_count: leave.return_put_back ? leave.return_put_back.length : 0
    readonly property real content_end: happens_count > 0 ? 1120
                                        : put_back_count > 0 ? 412 + 40 * put_back_count : 372

    Loader {
        x: 64
        y: 300
        active: leave.happens_count > 0
        sourceComponent: SectionHeading { objectName: "HappensHeading"; width: 1136; height: 50; text: "What Happens" }
    }
    Loader {
        x: 64
        y: 300
        active: leave.put_back_count > 0
        sourceComponent: SectionHeading { objectName: "PutBackHeading"; width: 1136; height: 50; text: "Putting It Back" }
    }
    Loader {
        x: 64
        y: 372
        active: leave.happens_count > 0
        sourceComponent: Column {
            objectName: "ReturnLinesBlock"
            width: 1136
            spacing: 10
            Repeater {
                model: leave.return_happens
                Text {
                    required property int index
                    required property string modelData
                    objectName: "ReturnLine" + index
                    width: 1136
                    text: modelData
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 28)
                    color: Style.ink
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
    Loader {
        x: 64
        y: 372
        active: leave.put_back_count > 0
        sourceComponent: Column {
            objectName: "ReturnStepsBlock"
            width: 1136
            Repeater {
                model: leave.return_put_back
                Text {
                    required property int index
                    required property string modelData
                    objectName: "ReturnStep" + index
                    width: 1136
                    height: 40
                    text: modelData
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 30)
                    color: Style.muted
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
        }
    }
    Loader {
        x: 64
        y: leave.content_end
        active: leave.return_note !== ""
        sourceComponent: Text {
            objectName: "ReturnNote"
            width: 1136
            text: leave.return_note
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 32)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        x: 64
        y: leave.content_end
        active: leave.return_hint !== ""
        sourceComponent: Text {
            objectName: "ReturnHint"
            width: 1136
            text: leave.return_hint
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        x: 64
        y: leave.content_end + 150
        active: leave.return_primary_label !== ""
        sourceComponent: PillButton {
            objectName: "ReturnPrimary"
            width: 1136
            height: 96
            text: leave.return_primary_label
            onClicked: leave.primary()
        }
    }
    Loader {
        x: 64
        y: leave.content_end + 270
        active: leave.return_secondary_label !== ""
        sourceComponent: PillButton {
            objectName: "ReturnSecondary"
            width: 1136
            height: 96
            text: leave.return_secondary_label
            onClicked: leave.secondary()
        }
    }
    Loader {
        x: 64
        y: leave.content_end + 150
        active: leave.return_close_label !== ""
        sourceComponent: PillButton {
            objectName: "ReturnClose"
            width: 1136
            height: 96
            text: leave.return_close_label
            onClicked: leave.back()
        }
    }
}
