// ConnectComputerPage: "Connect to computer" (key "usb"): a list and nine
// texts, and two action controls (usb_share_action, usb_page_event).
import QtQuick
import Velmar.Session

PageFrame {
    title: "Connect to computer"

    property var usb_page_rows: []
    property string usb_page_text_1: ""
    property string usb_page_text_2: ""
    property string usb_page_text_3: ""
    property string usb_page_text_4: ""
    property string usb_page_text_5: ""
    property string usb_page_text_6: ""
    property string usb_page_text_7: ""
    property string usb_page_text_8: ""
    property string usb_page_text_9: ""

    signal usb_share_action()
    signal usb_page_event()
}
