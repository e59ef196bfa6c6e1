// WifiEditPage: "Edit known networks" ("wifi-edit"): the saved networks,
// ten a page, each ticked or not, with the select-all row and "Delete".
// Its page index is its owner's both ways.
//
// Its interface only: the page's own drawing comes with the setup and
// network pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Edit known networks"

    property var networks: []
    property RowList saved_networks: null
    property bool wifi_all_selected: false
    property string wifi_select_label: ""
    property string wifi_panel_status: ""
    property int page: 0
    readonly property int page_count: {
        const n = Math.ceil((page.networks ? page.networks.length : 0) / 10);
        return isNaN(n) || n < 1 ? 1 : n;
    }

    signal select_all_clicked()
    signal saved_tapped(int row)
    signal forget_clicked()
}
