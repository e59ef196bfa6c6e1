// LookupCardFrame: the frame of the look-up card (dictionary and Wikipedia),
// part of the root, with the card's contents (root children 30 to 37) inside
// it.
//
// The frame exists for the window's life; while neither card is open
// (`lookup_open` false) it is hidden: it keeps its bindings and its children
// follow their own conditions, but nothing of it draws or takes a touch.
// Its measures are the window's derived `lookup_*` properties.
//
// Still to come here, in drawing order around the two groups of children:
// the transparent backdrop and its close area, the card body (paper, 1-pixel
// ink border), its content clip and touch sink, the title; the title rule
// between the groups; the pager rule, the back and forward zones and their
// chevrons after them.
import QtQuick
import Velmar.Reader

Item {
    id: frame

    required property WindowModel win

    x: 0
    y: 0
    width: 0
    height: 0
    visible: frame.win.lookup_open

    Item {
        id: card
        objectName: "LookupCard"
        x: frame.win.lookup_x
        y: frame.win.lookup_y
        width: frame.win.lookup_width
        height: frame.win.lookup_height

        ChildSlot {
            index: 30; name: "LookupChevron"
            active: !frame.win.wiki_open
        }
        ChildSlot {
            index: 31; name: "WikiFooterText"
            active: frame.win.wiki_open && (frame.win.wiki_article || frame.win.wiki_can_read_more)
        }
        ChildSlot {
            index: 32; name: "WikiFooterArea"
            active: frame.win.wiki_open && (frame.win.wiki_article || frame.win.wiki_can_read_more)
        }
        ChildSlot {
            index: 33; name: "LookupNextArea"
            active: frame.win.lookup_next >= 0
        }
        // Child 34: one line of the card per row of `lookup_lines`.
        Repeater {
            objectName: "slot:LookupLine"
            model: frame.win.lookup_lines
            delegate: Item {
                required property int index
                objectName: "LookupLine"
            }
        }
        ChildSlot {
            index: 35; name: "LookupPagingBar"
            active: frame.win.lookup_pages > 1
        }
        ChildSlot {
            index: 36; name: "LookupSinglePageBar"
            active: frame.win.lookup_pages < 2
        }
        ChildSlot {
            index: 37; name: "LookupSinglePageRule"
            active: frame.win.lookup_pages < 2
        }
    }
}
