// NotesWindow: the notes app's one window. It keeps no notes: the app
// writes every text, row and place, and hears taps through the callbacks.
// W and H are screen_width and screen_height:
//
//   header   the shared HeaderBar: back text and title by `view` ("My Apps"
//            or back_label, "Notes" in the list; "Notes" and note_title on
//            a note), "Light" in the list while has_frontlight
//   list     one NoteRow per row of note_rows from list_top, 242.5 apart
//   notices  the storage notice, the empty-list title and hint, the status
//            line at error_y
//   read     ReadPage while `view` is "read"
//   light    the apps' light popup while has_frontlight and light_open
import QtQuick
import Velmar.Ui
import Velmar.Notes

Rectangle {
    id: root
    objectName: "NotesWindow"

    required property NotesWindowModel win
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property real w: root.win.screen_width
    readonly property real h: root.win.screen_height
    readonly property bool listing: root.win.view === "list"
    width: w
    height: h
    color: Look.paper

    HeaderBar {
        objectName: "PageHeader"
        x: 0; y: 0; width: root.w
        back_label: root.listing ? root.win.back_label : (root.win.view === "edit" ? "Read note" : "Notes")
        title: root.listing ? "Notes" : root.win.note_title
        action_text: root.listing && root.win.has_frontlight ? "Light" : ""
        onBack_pressed: root.win.raise.back()
        onAction_pressed: root.win.raise.toggle_light()
    }

    Item {
        objectName: "NoteList"
        visible: root.listing && root.win.storage_ok
        x: 0; y: 0; width: 0; height: 0
        Repeater {
            model: root.listing && root.win.storage_ok ? root.win.note_rows : null
            delegate: NoteRow {
                row: index
                base: root.win.list_top
                width: root.w
                indent: root.win.row_indent
                title_text: model.title
                second_line: model.detail
                lower_right: model.when
                onOpen: root.win.raise.open_note(row)
            }
        }
    }

    Loader {
        objectName: "StorageNoticeLoader"
        active: root.listing && !root.win.storage_ok
        sourceComponent: StorageNotice {
            x: 67; y: root.win.list_top + 80; width: root.w - 134
            stored_on_device: root.win.stored_on_device
        }
    }

    ListNotice {
        objectName: "EmptyTitle"
        visible: root.listing && root.win.storage_ok && root.win.note_rows.count === 0 && root.win.empty_title !== ""
        x: 67; y: root.win.list_top + 242.5 + 40; width: root.w - 134; height: 70
        text: root.win.empty_title
        font: Fonts.font("Noto Serif", 60)
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    ListNotice {
        objectName: "EmptyHint"
        visible: root.listing && root.win.storage_ok && root.win.note_rows.count === 0 && root.win.empty_hint !== ""
        x: 67; y: root.win.list_top + 242.5 + 130; width: root.w - 134; height: 200
        text: root.win.empty_hint
        font: Fonts.font("Noto Serif", 40)
    }
    ListNotice {
        objectName: "StatusLine"
        visible: root.listing && root.win.error_text !== ""
        x: 67; y: root.win.error_y; width: root.w - 134; height: 52
        text: root.win.error_text
        font: Fonts.font("Noto Sans", 27)
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    Loader {
        objectName: "ReadPageLoader"
        active: root.win.view === "read"
        sourceComponent: ReadPage {
            width: root.w; height: root.h
            lines: root.win.read_lines
            marks: root.win.read_marks
            page_label: root.win.read_page_label
            page_label_y: root.win.read_page_label_y
            onToggle_task: line => root.win.raise.toggle_task(line)
        }
    }

    Loader {
        objectName: "LightOverlay"
        active: root.win.has_frontlight && root.win.light_open
        x: 0; y: 0
        sourceComponent: LightPopup {
            id: popup
            objectName: "NotesLight"
            width: root.w; height: root.h
            anchor_x: root.w - 114
            card_y: 120
            show_auto: false
            has_warmth: root.win.has_warmth
            Binding { target: popup; property: "brightness"; value: root.win.brightness }
            Binding { target: popup; property: "warmth"; value: root.win.warmth }
            onDismissed: root.win.raise.close_light()
            onChanged: root.win.raise.light_changed(popup.brightness, popup.warmth)
        }
    }
}
