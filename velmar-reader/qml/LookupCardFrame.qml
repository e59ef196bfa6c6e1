// LookupCardFrame: the frame of the look-up card (dictionary and Wikipedia),
// part of the root, with the card's contents (root children 30 to 37) inside
// it.
//
// The frame exists for the window's life; while neither card is open
// (`lookup_open` false) it is hidden: it keeps its bindings and its children
// follow their own conditions, but nothing of it draws or takes a touch.
// Its measures are the window's derived `lookup_*` properties.
//
// In drawing order: a transparent backdrop whose tap closes the card (so a
// tap on anything drawn below the card closes it), the card body (paper,
// 1-pixel ink border), a region that clips the card's contents to the inside
// of the border, a touch sink over the whole card (a tap on the card never
// reaches the backdrop), the title, children 30 to 33, the title rule,
// children 34 to 37, and the pager with its back and forward halves and
// their chevrons. Close and step go through the root's `close_lookup` and
// `step_lookup`, which pick the dictionary's or Wikipedia's callbacks.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: frame

    required property WindowModel win

    x: 0
    y: 0
    width: 0
    height: 0
    visible: frame.win.lookup_open

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    Rectangle {
        objectName: "LookupBackdrop"
        x: 0
        y: 0
        width: frame.win.surface_width
        height: frame.win.surface_height
        color: "#00000000"
    }
    TouchArea {
        objectName: "LookupBackdropArea"
        x: 0
        y: 0
        width: frame.win.surface_width
        height: frame.win.surface_height
        onClicked: frame.win.raise.close_lookup()
    }
    Rectangle {
        id: body
        objectName: "LookupCardBody"
        x: frame.win.lookup_x
        y: frame.win.lookup_y
        width: frame.win.lookup_width
        height: frame.win.lookup_height
        color: frame.paper
        border.width: 1
        border.color: frame.ink

        // The clip is the inside of the border; the card's own coordinates
        // (origin at the body's corner) hold inside it.
        Item {
            x: 1
            y: 1
            width: Math.max(body.width - 2, 0)
            height: Math.max(body.height - 2, 0)
            clip: true

            Item {
                id: card
                objectName: "LookupCard"
                x: -1
                y: -1
                width: frame.win.lookup_width
                height: frame.win.lookup_height

                TouchArea {
                    objectName: "LookupCardArea"
                    x: 0
                    y: 0
                    width: card.width
                    height: card.height
                }
                Text {
                    objectName: "LookupTitle"
                    x: 50
                    y: 29.9
                    width: frame.win.wiki_open ? frame.win.lookup_width - 400 : frame.win.dict_close_x - 70
                    text: frame.win.lookup_source
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 34)
                    color: frame.ink
                    horizontalAlignment: Text.AlignLeft
                    verticalAlignment: Text.AlignTop
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                ChildSlot {
                    index: 30; name: "LookupChevron"
                    active: !frame.win.wiki_open
                    sourceComponent: Component { LookupChevron { win: frame.win } }
                }
                ChildSlot {
                    index: 31; name: "WikiFooterText"
                    active: frame.win.wiki_open && (frame.win.wiki_article || frame.win.wiki_can_read_more)
                    sourceComponent: Component { WikiFooterText { win: frame.win } }
                }
                ChildSlot {
                    index: 32; name: "WikiFooterArea"
                    active: frame.win.wiki_open && (frame.win.wiki_article || frame.win.wiki_can_read_more)
                    sourceComponent: Component { WikiFooterArea { win: frame.win } }
                }
                ChildSlot {
                    index: 33; name: "LookupNextArea"
                    active: frame.win.lookup_next >= 0
                    sourceComponent: Component { LookupNextArea { win: frame.win } }
                }
                Rectangle {
                    objectName: "LookupTitleRule"
                    x: 0
                    y: frame.win.lookup_title_dy
                    width: card.width
                    height: 1
                    color: "#808080"
                }
                // Child 34: one line of the card per row of `lookup_lines`.
                Repeater {
                    objectName: "slot:LookupLine"
                    model: frame.win.lookup_lines
                    delegate: LookupLine {
                        objectName: "LookupLine"
                        win: frame.win
                    }
                }
                ChildSlot {
                    index: 35; name: "LookupPagingBar"
                    active: frame.win.lookup_pages > 1
                    sourceComponent: Component { LookupPagingBar { win: frame.win } }
                }
                ChildSlot {
                    index: 36; name: "LookupSinglePageBar"
                    active: frame.win.lookup_pages < 2
                    sourceComponent: Component { LookupSinglePageBar { win: frame.win } }
                }
                ChildSlot {
                    index: 37; name: "LookupSinglePageRule"
                    active: frame.win.lookup_pages < 2
                    sourceComponent: Component { LookupSinglePageRule { win: frame.win } }
                }
                Rectangle {
                    objectName: "LookupPagerRule"
                    x: 0
                    y: frame.win.lookup_bar_dy
                    width: card.width
                    height: 1
                    color: frame.ink
                }
                TouchArea {
                    objectName: "LookupBackZone"
                    x: 0
                    y: frame.win.lookup_bar_dy
                    width: card.width / 2
                    height: frame.win.lookup_tail_height
                    onClicked: {
                        if (frame.win.lookup_page >= 1)
                            frame.win.raise.step_lookup(frame.win.lookup_page - 1);
                    }
                }
                IcChevronUp {
                    objectName: "LookupUpChevron"
                    x: card.width / 4 - 24
                    y: frame.win.lookup_bar_dy + 30
                    size: 48
                    color: frame.ink
                }
                TouchArea {
                    objectName: "LookupForwardZone"
                    x: card.width / 2
                    y: frame.win.lookup_bar_dy
                    width: card.width / 2
                    height: frame.win.lookup_tail_height
                    onClicked: {
                        if (frame.win.lookup_page < frame.win.lookup_pages - 1)
                            frame.win.raise.step_lookup(frame.win.lookup_page + 1);
                    }
                }
                IcChevronDown {
                    objectName: "LookupDownChevron"
                    x: 3 * card.width / 4 - 24
                    y: frame.win.lookup_bar_dy + 27
                    size: 48
                    color: frame.ink
                }
            }
        }
    }
}
