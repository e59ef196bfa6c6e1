// The host of "language": back selects "settings", which during the
// first-run setup steps the setup back instead.
import QtQuick
import Velmar.Session

LanguagePage {
    id: host

    required property WindowModel win

    onBack: host.win.fn_select_page("settings")
}
