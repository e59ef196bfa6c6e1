// FilesWindow: the file manager's one window, the layout width by 1680. It keeps no
// state: the logic writes the folder's rows, the titles, the notice, the
// page, the open menu and sheet and the light panel's flag, and hears every
// tap through the callbacks. Elements exist only while their conditions
// hold, in this stacking order over the header bar:
//
//   OverflowDots, OverflowTap   mounted
//   NoticeLine                  notice != ""
//   FileListSlot per row        always (`rows` holds the current page's)
//   CardMissingNotice           !mounted
//   EmptyListNotice, EmptyListHint   mounted and no rows
//   ListPager                   mounted and pages > 1
//   MenuCatcher, PopupMenu      menu != ""
//   MovePage                    sheet == "move"
//   DetailsPage                 sheet == "details"
//   QuestionDialog (the delete card)  sheet == "confirm"
//   NameSheet                   sheet == "name"
//   KeyboardPanel               a text input holds the focus
//   LightPopup                  light_open
import QtQuick
import Velmar.Ui
import Velmar.Files

Rectangle {
    id: root
    objectName: "FilesWindow"

    required property FilesWindowModel win
    Binding { target: Look; property: "dark_mode"; value: root.win.dark_mode }

    readonly property int first_row: Math.trunc(root.win.page * 8)
    // A text input holding the focus brings the keys up.
    readonly property bool keyboard_open: root.Window.activeFocusItem !== null
                                          && root.Window.activeFocusItem.cursorPosition !== undefined
    Binding { target: root.win; property: "keyboard_open"; value: root.keyboard_open }

    width: Look.window_width
    height: 1680
    color: Look.paper

    HeaderBar {
        objectName: "HeaderBar"
        x: 0; y: 0; width: Look.window_width
        back_text: root.win.parent_title !== "" ? root.win.parent_title : root.win.back_label
        title: root.win.mounted ? root.win.path_title : (root.win.root_is_books ? "Folder unavailable" : "No card")
        title_reserve: root.win.mounted ? 136 : 0
        action_text: root.win.has_light ? "Light" : ""
        onBack_pressed: root.win.raise.back_pressed()
        onAction_pressed: root.win.raise.light_pressed()
    }

    Loader {
        active: root.win.mounted
        sourceComponent: Row {
            objectName: "OverflowDots"
            x: 1174; y: 171
            spacing: 4
            Repeater {
                model: 3
                Rectangle { width: 6; height: 6; radius: 3; color: Look.ink }
            }
        }
    }
    Loader {
        active: root.win.mounted
        sourceComponent: TouchArea {
            objectName: "OverflowTap"
            x: 1064; y: 123; width: 200; height: 98
            onClicked: root.win.raise.overflow_pressed()
        }
    }
    Loader {
        active: root.win.notice !== ""
        // A sentence too long for one line takes two in smaller type, down
        // to 22 px, in the room between the header and the first row: a
        // notice is read whole, never cut.
        sourceComponent: Text {
            objectName: "NoticeLine"
            x: 64; y: 231; width: 1136; height: 60
            text: root.win.notice
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            fontSizeMode: Text.Fit
            minimumPixelSize: 22
            color: Look.ink
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
            maximumLineCount: 2
        }
    }
    // `rows` holds the page on the glass only.
    Repeater {
        model: root.win.rows
        delegate: FileListSlot {
            first_row: root.first_row
            onOpened: function (row) { root.win.raise.open_pressed(row) }
            onMenu_pressed: function (row) { root.win.raise.row_menu_pressed(row) }
        }
    }
    Loader {
        active: !root.win.mounted
        sourceComponent: Text {
            objectName: "CardMissingNotice"
            x: 64; y: 375; width: 1136; height: 200
            text: root.win.root_is_books ? "The books folder is not available."
                                         : "The card is not there. Files works on the card, and there is nothing to show without it."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 40)
            color: Look.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        active: root.win.mounted && root.win.rows.count === 0
        sourceComponent: Text {
            objectName: "EmptyListNotice"
            x: 64; y: 355; width: 1136; height: 70
            text: "Nothing here yet"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 60)
            color: Look.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Loader {
        active: root.win.mounted && root.win.rows.count === 0
        sourceComponent: Text {
            objectName: "EmptyListHint"
            x: 64; y: 445; width: 1136; height: 120
            text: root.win.root_is_books ? "Files and folders you add to Books appear here."
                                         : "Files and folders you copy to the card appear here."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 40)
            color: Look.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        active: root.win.mounted && root.win.pages > 1
        sourceComponent: ListPager {
            objectName: "ListPager"
            rows_per_page: 8
            row_height: 136
            list_top: 295
            top_limit: 283
            // The rows' menu zones (their rightmost 196 px, the three dots)
            // take their own taps: the pager's zones stand where no row is.
            touch_top: 295 + 136 * root.win.rows.count
            page: root.win.page
            pages: root.win.pages
            onPage_chosen: function (p) { root.win.raise.page_chosen(p) }
        }
    }
    Loader {
        active: root.win.menu !== ""
        sourceComponent: TouchArea {
            objectName: "MenuCatcher"
            x: 0; y: 0; width: Look.window_width; height: 1680
            onClicked: root.win.raise.menu_closed()
        }
    }
    Loader {
        active: root.win.menu !== ""
        sourceComponent: PopupMenu {
            objectName: "PopupMenu"
            x: root.win.menu_x; y: root.win.menu_y
            width: root.win.menu_width
            height: 18 + 91 * root.win.menu_items.count
            items: root.win.menu_items
            arrow_edge: root.win.menu_arrow_edge
            arrow_offset: root.win.menu_arrow_offset
            onChosen: function (i) { root.win.raise.menu_chosen(i) }
        }
    }
    Loader {
        active: root.win.sheet === "move"
        sourceComponent: MovePage {
            id: move_sheet
            objectName: "MovePage"
            folders: root.win.move_folders
            name: root.win.sheet_name
            pages: root.win.move_pages
            // Linked both ways with the window's page: the logic's writes
            // move the page, the pager's land in move_page.
            Binding on requested_page { value: root.win.move_page }
            onRequested_pageChanged: root.win.move_page = move_sheet.requested_page
            onClosed: root.win.raise.sheet_closed()
            onChosen: function (row) { root.win.raise.move_folder_chosen(row, root.win.move_page) }
        }
    }
    Loader {
        active: root.win.sheet === "details"
        sourceComponent: DetailsPage {
            objectName: "DetailsPage"
            rows: root.win.details
            name: root.win.sheet_name
            onClosed: root.win.raise.sheet_closed()
        }
    }
    Loader {
        active: root.win.sheet === "confirm"
        sourceComponent: QuestionDialog {
            objectName: "DeleteDialog"
            question: root.win.sheet_folder ? "Delete this folder?" : "Delete this file?"
            name: root.win.sheet_name
            onClosed: root.win.raise.sheet_closed()
            onConfirmed: root.win.raise.sheet_confirmed("")
        }
    }
    Loader {
        active: root.win.sheet === "name"
        sourceComponent: NameSheet {
            id: name_sheet
            objectName: "NameSheet"
            anchor: root.win.sheet_anchor
            button: root.win.sheet_button
            folder: root.win.sheet_folder
            problem: root.win.sheet_problem
            title: root.win.sheet_title
            start_text: root.win.sheet_text
            onClosed: root.win.raise.sheet_closed()
            onConfirmed: root.win.raise.sheet_confirmed(name_sheet.text)
        }
    }
    Loader {
        active: root.keyboard_open
        sourceComponent: KeyboardPanel {
            objectName: "Keyboard"
            keys: root.win.keys
            band_top: root.win.keyboard_top
            onTapped: function (key) { root.win.raise.key_tapped(key) }
        }
    }
    Loader {
        active: root.win.light_open
        sourceComponent: LightPopup {
            id: popup
            objectName: "LightPopup"
            width: Look.window_width; height: 1680
            anchor_x: Look.window_width - 114
            card_y: 120
            show_auto: false
            glyph_fit: PathGlyph.Whole
            has_warmth: root.win.warmth_available
            // The panel sets its own levels on a release, so the window's
            // are kept on it by Binding elements; the report carries them.
            Binding { target: popup; property: "brightness"; value: root.win.brightness }
            Binding { target: popup; property: "warmth"; value: root.win.warmth }
            onDismissed: root.win.raise.light_closed()
            onChanged: root.win.raise.light_changed(popup.brightness, popup.warmth)
        }
    }
}
