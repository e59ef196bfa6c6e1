// SearchSheet: the screen for searching the open book. A grey backdrop over
// the whole window, a bordered panel with the title, the query field, the
// book's title and, below, the recent searches, the status line or one page
// of results; the back button sits on the backdrop.
//
// The field is not a text input: the reader edits the query (from the
// on-screen keyboard's taps) and publishes `search_text`; the field only
// shows it and reports a tap. The sheet never moves for the keyboard, which
// simply covers its lower part.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: sheet

    required property WindowModel win

    readonly property real view_width: sheet.win.surface_width
    readonly property real view_height: sheet.win.surface_height
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    // The back button's request.
    signal close()
    onClose: sheet.win.raise.sheet_closed()

    x: 0
    y: 0
    width: sheet.view_width
    height: sheet.view_height
    color: "#4D4D4D"

    // Nothing on the sheet reaches the page beneath.
    TouchArea {
        objectName: "SearchSheetSink"
        x: 0
        y: 0
        width: sheet.view_width
        height: sheet.view_height
    }

    Rectangle {
        id: panel
        objectName: "SearchPanel"
        x: 25
        y: 25
        width: sheet.view_width - 50
        height: sheet.view_height - 50
        color: sheet.paper
        border.width: 1
        border.color: sheet.ink

        // The content is clipped inside the border; its children keep the
        // panel's own origin.
        Item {
            x: 1
            y: 1
            width: panel.width - 2
            height: panel.height - 2
            clip: true

            Item {
                x: -1
                y: -1
                width: panel.width
                height: panel.height

                TouchArea {
                    objectName: "SearchPanelSink"
                    x: 0
                    y: 0
                    width: panel.width
                    height: panel.height
                }

                Text {
                    objectName: "SearchTitle"
                    x: 0
                    y: 37.4
                    width: sheet.view_width - 50
                    text: "Search"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 29)
                    color: sheet.ink
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Rectangle {
                    id: field
                    objectName: "SearchField"
                    x: 36
                    y: 112
                    width: sheet.view_width - 122
                    height: 86
                    color: sheet.paper
                    border.width: 3
                    border.color: sheet.ink

                    IcSearch {
                        objectName: "SearchIcon"
                        x: 33
                        y: 20.5
                        size: 45
                        color: sheet.ink
                    }

                    Text {
                        objectName: "SearchQuery"
                        x: 102
                        y: (86 - implicitHeight) / 2
                        width: sheet.view_width - 256
                        text: sheet.win.search_text !== "" ? sheet.win.search_text : "word or phrase"
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 34)
                        color: sheet.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }

                    TouchArea {
                        objectName: "SearchFieldTouch"
                        x: 0
                        y: 0
                        width: field.width
                        height: 86
                        onClicked: sheet.win.raise.search_edit()
                    }
                }

                Text {
                    objectName: "SearchBook"
                    x: 36
                    y: 231.9
                    width: sheet.view_width - 122
                    text: sheet.win.search_book
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 34)
                    color: sheet.ink
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                Loader {
                    objectName: "slot:RecentSearches"
                    active: sheet.win.search_state === "typing" && sheet.win.search_recent.length > 0
                    sourceComponent: Component {
                        RecentSearches { objectName: "RecentSearches"; win: sheet.win }
                    }
                }

                Loader {
                    objectName: "slot:SearchMessage"
                    active: sheet.win.search_message !== ""
                    sourceComponent: Component {
                        Text {
                            objectName: "SearchMessage"
                            x: 100
                            y: sheet.win.search_message_y - 41
                            width: sheet.view_width - 200
                            text: sheet.win.search_message
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans", 34)
                            color: sheet.ink
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                        }
                    }
                }

                Repeater {
                    model: sheet.win.search_results
                    delegate: SearchResultRow {
                        required property int index
                        required property string chapter
                        required property string passage

                        objectName: "SearchResultRow"
                        win: sheet.win
                        row: index
                        heading: chapter
                        match: passage
                    }
                }
            }
        }
    }

    SheetBackButton {
        objectName: "SheetBackButton"
        onTapped: sheet.close()
    }
}
