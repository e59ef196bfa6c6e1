// SettingsPage: the reader's full-window "Reading settings" page. On a grey
// backdrop, a bordered sheet with the title, the page title and position,
// one or two section bands, the note, the rows of the page shown, on the
// controls page (1) the button block and the tap-layout picker, the close
// cross and the paging bar; over all of it, while a row's menu is open, the
// choice menu. Everything it shows is published by the reader; every tap
// leaves as a window callback. Touches that reach no control stop here.
//
// The left-hand places are fixed; widths and the right-hand elements follow
// the window's size.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: page

    required property WindowModel win

    readonly property real w: page.win.surface_width
    readonly property real h: page.win.surface_height
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    width: page.w
    height: page.h

    Rectangle {
        objectName: "SettingsBackdrop"
        x: 0
        y: 0
        width: page.w
        height: page.h
        color: "#4D4D4D"
    }
    TouchArea {
        x: 0
        y: 0
        width: page.w
        height: page.h
    }
    Rectangle {
        id: sheet
        objectName: "SettingsSheet"
        x: 25
        y: 25
        width: page.w - 50
        height: page.h - 50
        color: page.paper
        border.width: 1
        border.color: page.ink
        clip: true

        component Band: Rectangle {
            id: band
            property string heading: ""
            property real band_y: 0
            x: 75
            y: band.band_y - 25
            width: page.w - 209
            height: 47
            color: page.paper
            Text {
                x: 25
                y: 2.7
                width: page.w - 259
                text: band.heading
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans Bold", 29)
                elide: Text.ElideRight
                color: page.ink
            }
        }

        TouchArea {
            x: 0
            y: 0
            width: sheet.width
            height: sheet.height
        }
        Text {
            objectName: "SettingsTitle"
            x: 0
            y: 37.4
            width: page.w - 50
            text: "Settings"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: page.ink
        }
        Text {
            objectName: "SettingsPageTitle"
            x: 97
            y: 155.2
            width: 700
            text: "Reading settings"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 53)
            elide: Text.ElideRight
            color: page.ink
        }
        Text {
            objectName: "SettingsPosition"
            x: 675
            y: 183.7
            width: page.w - 827
            text: page.win.settings_page_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideRight
            color: page.ink
        }
        Band {
            objectName: "SettingsBand1"
            heading: page.win.settings_heading
            band_y: page.win.settings_band_y
        }
        Loader {
            active: page.win.settings_subheading !== ""
            sourceComponent: Band {
                objectName: "SettingsBand2"
                heading: page.win.settings_subheading
                band_y: page.win.settings_band2_y
            }
        }
        Text {
            objectName: "SettingsNote"
            x: 102
            y: page.win.settings_note_y - 36
            width: page.w - 234
            text: page.win.settings_note
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 31)
            wrapMode: Text.WordWrap
            color: page.ink
        }
        Repeater {
            model: page.win.settings_rows
            delegate: SettingsRow {
                objectName: "SettingsRow"
                win: page.win
            }
        }
        // The block and the picker are given the window's origin, so their
        // places are window coordinates.
        Loader {
            x: -25
            y: -25
            active: page.win.settings_page === 1 && page.win.has_page_buttons
            sourceComponent: PageButtonBlock {
                objectName: "PageButtonBlock"
                win: page.win
            }
        }
        Loader {
            x: -25
            y: -25
            active: page.win.settings_page === 1
            sourceComponent: TapLayoutPicker {
                objectName: "TapLayoutPicker"
                win: page.win
            }
        }
        CloseBox {
            objectName: "SettingsClose"
            x: page.w - 157
            y: 6
            onClicked: page.win.raise.settings_closed()
        }
        PagingBar {
            objectName: "SettingsPagingBar"
            width: sheet.width
            height: sheet.height
            arrows: false
            page: page.win.settings_page
            pages: page.win.settings_pages
            center_x: page.w - 92
            touch_width: 100
            track_x: page.w - 93
            track_width: 2
            track_y: 265
            track_height: page.h - 366
            thumb_x: page.w - 99
            thumb_width: 13
            onPage_requested: (p) => page.win.raise.settings_paged(p)
        }
    }
    // The page's child, not the sheet's: above the whole sheet, unclipped.
    Loader {
        active: page.win.settings_menu_title !== ""
        sourceComponent: SettingsMenu {
            objectName: "SettingsMenu"
            win: page.win
        }
    }
}
