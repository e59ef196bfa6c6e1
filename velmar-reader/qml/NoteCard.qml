// NoteCard: the card across the bottom of the window that shows a followed
// note (or an outside link's address) line by line, with a foot action.
//
// A tap outside the card closes it; a tap or stroke on the card reports
// where the finger went down and lifted (the reader pages a long note on a
// vertical swipe); a tap on the foot runs its action. Every box is a window
// property; only positions relative to the card are computed here.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: note

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: 0
    width: note.win.surface_width
    height: note.win.surface_height

    TouchArea {
        objectName: "NoteCardOutside"
        x: 0
        y: 0
        width: note.width
        height: note.height
        onClicked: note.win.raise.note_card_dismissed()
    }
    Rectangle {
        id: card
        objectName: "NoteCardBody"
        x: note.win.note_card_x
        y: note.win.note_card_y
        width: note.win.note_card_width
        height: note.win.note_card_height
        color: note.paper
        border.width: 1
        border.color: note.ink

        // Over the whole card, its border included.
        TouchArea {
            id: body
            objectName: "NoteCardArea"
            x: 0
            y: 0
            width: card.width
            height: card.height
            onClicked: note.win.raise.note_card_tapped(card.x + body.pressed_x, card.y + body.pressed_y,
                                                      card.x + body.mouse_x, card.y + body.mouse_y)
        }
        // The clip is the inside of the border; the card's coordinates hold
        // inside it.
        Item {
            x: 1
            y: 1
            width: Math.max(card.width - 2, 0)
            height: Math.max(card.height - 2, 0)
            clip: true

            Item {
                x: -1
                y: -1
                width: card.width
                height: card.height

                Repeater {
                    model: note.win.note_card_lines
                    delegate: Text {
                        required property int index
                        required property string modelData
                        objectName: "NoteCardLine"
                        x: note.win.note_body_x - note.win.note_card_x
                        y: note.win.note_body_y - note.win.note_card_y + 45 * index - 12.1
                        width: note.win.note_body_width
                        text: modelData
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 34)
                        color: note.ink
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                    }
                }
                Loader {
                    active: note.win.note_scrolls
                    sourceComponent: Rectangle {
                        objectName: "NoteCardTrack"
                        // The card's own left edge is added to a position
                        // already inside the card: with the card 31 in from
                        // the window's sides the track stands 79 left of the
                        // window's right edge.
                        x: note.win.note_card_x + note.win.note_card_width - 79
                        y: note.win.note_track_y - note.win.note_card_y
                        width: 2
                        height: note.win.note_track_height
                        color: note.ink
                    }
                }
                Loader {
                    active: note.win.note_scrolls
                    sourceComponent: Rectangle {
                        objectName: "NoteCardThumb"
                        x: note.win.note_card_x + note.win.note_card_width - 84.5
                        y: note.win.note_thumb_y - note.win.note_card_y
                        width: 13
                        height: note.win.note_thumb_height
                        radius: 6.5
                        color: note.paper
                        border.width: 2
                        border.color: note.ink
                    }
                }
                Rectangle {
                    objectName: "NoteCardRule"
                    x: 0
                    y: note.win.note_rule_y - note.win.note_card_y
                    width: card.width
                    height: 1
                    color: note.ink
                }
                TouchArea {
                    objectName: "NoteCardFoot"
                    x: 0
                    y: note.win.note_foot_y - note.win.note_card_y
                    width: card.width
                    height: note.win.note_foot_height
                    onClicked: note.win.raise.note_card_acted()
                }
                Text {
                    objectName: "NoteCardFootLabel"
                    x: 0
                    y: note.win.note_foot_y - note.win.note_card_y + note.win.note_foot_height / 2 - 22
                    width: card.width
                    text: note.win.note_go_text
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 34)
                    color: note.ink
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
        }
    }
}
