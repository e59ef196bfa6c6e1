// NotesWindow: the notes app's one window. It keeps no notes: the app
// writes every text, row and place, and hears taps through the callbacks.
// W and H are screen_width and screen_height:
//
//   header   the shared HeaderBar: back text and title by `view` ("My Apps"
//            or back_label, "Notes" in the list; "Notes" and note_title on
//            a note), "Light" in the list while has_frontlight, "Edit
//            title" on a note with the title kept clear of the mode tabs
//   list bar the sort button, the more button (its disc while its menu is
//            open), the page scrubber while there is more than one page
//   list     one NoteRow per row of note_rows from list_top, 242.5 apart
//   notices  the storage notice, the empty-list title and hint, the status
//            line at error_y (on a note too, in place of its page label)
//   read     ReadPage while `view` is "read"
//   tabs     ModeTabs ("Edit" | "Read") while a note is open
//   menus    a catcher over the whole window and the PopupMenu box while
//            `menu` is not empty
//   dialogs  QuestionDialog (the delete card) while `dialog` is "confirm", RenameDialog while
//            it is "name" or "title"
//   light    the apps' light popup while has_frontlight and light_open
//   editor   while `view` is "edit": the toolbar band above the keyboard,
//            the text area (while no dialog is open) and the status line
//   keyboard the shared on-screen keyboard from keyboard_top while a text
//            input holds the focus and the keys are wanted (keys_shown, or
//            a name or title dialog)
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
    readonly property bool list_ready: root.listing && root.win.storage_ok
    // The mode tabs' labels as laid out, and the strip they make.
    readonly property real edit_label_width: edit_metrics.advanceWidth
    readonly property real read_label_width: read_metrics.advanceWidth
    readonly property real mode_switch_width: root.edit_label_width + 44 + root.read_label_width
    TextMetrics { id: edit_metrics; font: Fonts.font("Noto Sans", 32); text: root.win.edit_text }
    TextMetrics { id: read_metrics; font: Fonts.font("Noto Sans", 32); text: root.win.read_text }
    // The usable area's bottom: the keyboard's top while the keys are
    // wanted, else the window's bottom. The logic reads it back.
    readonly property bool keys_wanted: root.win.keys_shown || root.win.dialog === "name" || root.win.dialog === "title"
    readonly property real keyboard_top: root.keys_wanted ? root.win.keyboard_y : root.h
    Binding { target: root.win; property: "keyboard_top"; value: root.keyboard_top }
    // A text input holding the focus brings the keys up.
    readonly property bool typing: root.Window.activeFocusItem !== null
                                   && root.Window.activeFocusItem.cursorPosition !== undefined
    width: w
    height: h
    color: Look.paper

    HeaderBar {
        objectName: "PageHeader"
        x: 0; y: 0; width: root.w
        back_label: root.listing ? root.win.back_label : (root.win.view === "edit" ? "Read note" : "Notes")
        title: root.listing ? "Notes" : root.win.note_title
        status: root.listing ? (root.win.has_frontlight ? "Light" : "") : "Edit title"
        title_reserve: root.listing ? 0 : root.mode_switch_width + 42
        onBack_pressed: root.win.raise.back()
        onStatus_pressed: root.listing ? root.win.raise.toggle_light() : root.win.raise.edit_title()
    }

    Loader {
        objectName: "SortButtonLoader"
        active: root.list_ready && root.win.sort_label !== ""
        x: 67; y: 231
        sourceComponent: SortButton {
            objectName: "SortButton"
            label: "Sort"
            value: root.win.sort_label
            open: root.win.menu === "sort"
            onPressed: root.win.raise.open_sort_menu()
        }
    }
    Loader {
        objectName: "MoreDiscLoader"
        active: root.list_ready && root.win.menu === "over"
        x: root.win.more_x + 6 + 10 - 36; y: root.win.more_y + 3 - 36
        sourceComponent: Rectangle { objectName: "MoreDisc"; width: 72; height: 72; radius: 36; color: Look.ink }
    }
    ThreeDotsGlyph {
        objectName: "MoreDots"
        visible: root.list_ready
        x: root.win.more_x; y: root.win.more_y
        color: root.win.menu === "over" ? Look.paper : Look.ink
    }
    TouchArea {
        objectName: "MoreArea"
        enabled: root.list_ready
        x: root.win.more_x - 60; y: root.win.more_y - 55; width: 180; height: 120
        onClicked: root.win.raise.open_more_menu()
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
                onMenu: root.win.raise.open_row_menu(row)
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
        visible: root.win.view !== "edit" && root.win.error_text !== ""
        x: 67; y: root.win.error_y; width: root.w - 134; height: 52
        text: root.win.error_text
        font: Fonts.font("Noto Sans", 27)
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
    }

    Loader {
        objectName: "ScrubberLoader"
        active: root.list_ready && root.win.list_pages > 1
        sourceComponent: PageScrubber {
            objectName: "PageScrubber"
            width: root.w; height: root.h
            touch_x: root.win.scrubber_x
            line_x: root.win.scrubber_x
            thumb_x: root.win.scrubber_thumb_x
            top_y: root.win.scrubber_top
            bottom_y: root.win.scrubber_bottom
            track_top: root.win.scrubber_track_top
            track_length: root.win.scrubber_length
            page: root.win.list_page
            page_count: root.win.list_pages
            onPage_chosen: page => root.win.raise.go_to_page(page)
        }
    }

    Loader {
        objectName: "ModeTabsLoader"
        active: !root.listing
        sourceComponent: ModeTabs {
            objectName: "ModeTabs"
            view: root.win.view
            edit_text: root.win.edit_text
            read_text: root.win.read_text
            edit_label_width: root.edit_label_width
            read_label_width: root.read_label_width
            window_width: root.w
            onEdit_tapped: root.win.raise.edit_note()
            onRead_tapped: root.win.raise.done_editing()
        }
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

    // The menus: a tap anywhere outside the box only closes it.
    Loader {
        objectName: "MenuCatcherLoader"
        active: root.win.menu !== ""
        sourceComponent: TouchArea {
            objectName: "MenuCatcher"
            width: root.w; height: root.h
            onClicked: root.win.raise.close_menu()
        }
    }
    Loader {
        objectName: "MenuLoader"
        active: root.win.menu !== ""
        x: root.win.menu_x; y: root.win.menu_y
        sourceComponent: PopupMenu {
            objectName: "PopupMenu"
            width: root.win.menu_width
            rows: root.win.menu_rows
            show_checks: root.win.sort_open
            notch_edge: root.win.menu_notch_edge
            notch_at: root.win.menu_notch_at
            onChosen: index => root.win.raise.choose_menu_item(index)
        }
    }
    Loader {
        objectName: "DeleteDialogLoader"
        active: root.win.dialog === "confirm"
        sourceComponent: QuestionDialog {
            objectName: "DeleteDialog"
            width: root.w; height: root.h
            title: "Delete this note?"
            name: root.win.confirm_name
            card_y: root.win.confirm_y
            onClosed: root.win.raise.cancel_dialog()
            onConfirmed: root.win.raise.confirm_dialog("")
        }
    }
    Loader {
        objectName: "RenameDialogLoader"
        active: root.win.dialog === "name" || root.win.dialog === "title"
        sourceComponent: RenameDialog {
            objectName: "RenameDialog"
            width: root.w; height: root.h
            title: root.win.dialog === "title" ? "Note title" : "Rename file"
            confirm_label: root.win.dialog === "title" ? "Save" : "Rename"
            text: root.win.dialog_text
            message: root.win.dialog_message
            cursor_position: root.win.dialog_cursor
            card_y: root.win.dialog_y
            focus_on_open: true
            onCancel: root.win.raise.cancel_dialog()
            onConfirm: text => root.win.raise.confirm_dialog(text)
        }
    }

    Loader {
        objectName: "EditToolbarLoader"
        active: root.win.view === "edit"
        sourceComponent: EditToolbar {
            objectName: "EditToolbar"
            window_width: root.w
            keyboard_top: root.keyboard_top
            keys_shown: root.win.keys_shown
            onCommand: position => root.win.raise.editor_command(position)
        }
    }
    Loader {
        objectName: "EditorAreaLoader"
        active: root.win.view === "edit" && root.win.dialog === ""
        sourceComponent: EditorArea {
            objectName: "EditorArea"
            window_width: root.w
            text_top: root.win.text_top
            keyboard_top: root.keyboard_top
            body: root.win.editor_body
            paste_text: root.win.paste_text
            paste_count: root.win.paste_count
            onEdited: text => {
                root.win.editor_body = text;
                root.win.raise.text_edited();
            }
            onSelectionChanged: root.win.editor_selection = selection
        }
    }
    Loader {
        objectName: "EditorStatusLoader"
        active: root.win.view === "edit"
        sourceComponent: EditorStatus {
            objectName: "EditorStatus"
            window_width: root.w
            keyboard_top: root.keyboard_top
            status: root.win.status
            has_keyboard: root.win.has_keyboard
            layout_label: root.win.layout_label
            onSwitch_layout: root.win.raise.editor_command(6)
        }
    }

    Loader {
        objectName: "KeyboardLoader"
        active: root.typing && root.keys_wanted
        sourceComponent: OnScreenKeyboard {
            objectName: "Keyboard"
            width: root.w
            height: root.h
            keys: root.win.keyboard_keys
            band_top: root.keyboard_top
            onTapped: key => root.win.raise.key_tapped(key)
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
            caret_x: root.w - 114
            card_y: 120
            natural_light_shown: false
            has_warmth: root.win.has_warmth
            Binding { target: popup; property: "brightness"; value: root.win.brightness }
            Binding { target: popup; property: "warmth"; value: root.win.warmth }
            onClosed: root.win.raise.close_light()
            onChanged: root.win.raise.light_changed(popup.brightness, popup.warmth)
        }
    }
}
