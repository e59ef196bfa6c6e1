// DeviceNoticePageSlot: the root's slot 6 of 67 (InnerMainWindow places it),
// "DeviceNoticePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "DeviceNoticePage"
    active: slot.win.current_page === Pages.device_notice
    // qmllint disable unqualified
    sourceComponent: Component {
        // Back returns to the page the notice belongs to, else to the
        // settings, never to a blank window.
        DeviceNoticePage {
            title: slot.win.device_notice_title
            detail: slot.win.device_notice_detail
            onBack: slot.win.fn_show_page(slot.win.device_notice_text !== "" ? slot.win.device_notice_text : Pages.settings)
        }
    }
    // qmllint enable unqualified
}
