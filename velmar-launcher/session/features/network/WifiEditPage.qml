// WifiEditPage: "Edit known networks" ("wifi-edit"): the saved networks,
// ten a page at (64, 344 + 104 i), each a check row ticked while chosen,
// under the select-all row at y 264, with "Delete" at the foot. A tap
// flips the tick at once and asks the owner, whose next publication
// decides every tick. Its page index is its owner's: the pager asks for
// another through `paged`; the page shown is held within the pages there
// are.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: edit

    title: "Edit known networks"

    property var networks: []
    property RowList saved_networks: null
    property bool wifi_all_selected: false
    property string wifi_select_label: ""
    property string wifi_panel_status: ""
    property int page: 0
    readonly property int row_count: edit.networks ? edit.networks.length : 0
    readonly property int page_count: Math.max(1, Math.ceil(edit.row_count / 10))
    readonly property int shown_page: Math.max(0, Math.min(edit.page, edit.page_count - 1))

    signal select_all_clicked()
    signal saved_tapped(int row)
    signal forget_clicked()
    signal paged(int page)

    LabeledField {
        id: select_all

        objectName: "WifiSelectAll"
        x: 64; y: 264
        compact: true
        divider: false
        label: edit.wifi_select_label
        onToggled: edit.select_all_clicked()
    }
    Binding { target: select_all; property: "checked"; value: edit.wifi_all_selected }

    Repeater {
        model: edit.saved_networks

        Item {
            id: slot

            required property int index
            required property string name
            required property bool marked

            readonly property bool on_page: Math.floor(slot.index / 10) === edit.shown_page

            x: 64; y: 344 + (slot.index - edit.shown_page * 10) * 104
            width: 1136; height: 104
            visible: slot.on_page
            enabled: slot.on_page

            LabeledField {
                id: saved_row

                objectName: "WifiSavedRow" + slot.index
                label: slot.name
                onToggled: edit.saved_tapped(slot.index)
            }
            Binding { target: saved_row; property: "checked"; value: slot.marked }
        }
    }
    Loader {
        active: edit.row_count === 0
        sourceComponent: NoteText {
            objectName: "WifiEditEmpty"
            x: 64; y: 380
            paragraphs: ["No networks are remembered yet."]
        }
    }
    WifiEditNote {
        status: edit.wifi_panel_status
    }
    PillButton {
        objectName: "WifiDeleteButton"
        x: 903; y: 1417; width: 240; height: 96
        text: "Delete"
        onClicked: edit.forget_clicked()
    }
    WifiEditPager {
        id: pager

        page_count: edit.page_count
        shown_page: edit.shown_page
        onPageChanged: if (pager.page !== edit.page) edit.paged(pager.page)
    }
    // The page comes from the owner whenever it changes, so a pick of the
    // page the pager last asked for still reaches the owner after the owner
    // moved it elsewhere.
    Binding { target: pager; property: "page"; value: edit.page }
}
