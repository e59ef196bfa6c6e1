// DeviceInfoPage: "Device information" (key "device"), three panels of
// facts about the device, its software and its storage. Its interface: the
// facts, the auto-rotate choice and the panel shown (`device_page`, which
// the page writes as the user turns it); the serial row, the orientation
// choice and the return row raise their callbacks.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Device information"

    property string device_model: ""
    property string device_board: ""
    property string device_display: ""
    property string device_serial: ""
    property string runtime_version: ""
    property string session_kind: ""
    property string linux_version: ""
    property bool has_rotation_sensor: false
    property bool auto_rotate: false
    property string books_size: ""
    property string storage_label: ""
    property string storage_total: ""
    property string storage_free: ""
    property real storage_used_fraction: 0
    property string books_folder: ""
    property string fonts_folder: ""
    property var storage_notes: []
    property bool folders_on_card: true
    property string network_address: ""
    property int device_page: 0

    signal auto_rotate_toggled()
    signal device_serial_tapped()
    signal return_tapped()
}
