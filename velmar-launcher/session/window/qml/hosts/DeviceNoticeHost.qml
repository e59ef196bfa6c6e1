// The host of "device-notice": the notice page bound to the window. Its
// back control returns to the page the notice belongs to
// (`device_notice_text`: "wifi", "power", "developer"); a notice that names
// none returns to the settings, never to a blank window.
import QtQuick
import Velmar.Session

DeviceNoticePage {
    id: host

    required property WindowModel win

    title: host.win.device_notice_title
    detail: host.win.device_notice_detail

    onBack: host.win.current_page = host.win.device_notice_text !== "" ? host.win.device_notice_text : "settings"
}
