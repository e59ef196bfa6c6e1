// CloudFolderPage: "Cloud folder" ("cloud"): the rclone account and folder
// the books sync with, the sync's status, and the page's actions, each one
// word through `action` ("import", "account", "folder", "toggle", "notes").
//
// Its interface only: the page's own drawing comes with the cloud and
// light pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Cloud folder"

    property string account: ""
    property bool syncing: false
    property string folder: ""
    property string hint: ""
    property string status: ""

    signal action(string key)
}
