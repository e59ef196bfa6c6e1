// WikiFooterArea: the touch area of the Wikipedia card's header action, in
// the card's top-right corner: it closes the whole article, or asks for it
// over the summary.
import QtQuick
import Velmar.Ui
import Velmar.Reader

TouchArea {
    id: area

    required property WindowModel win

    x: area.win.lookup_width - 330
    y: 0
    width: 330
    height: 120
    onClicked: {
        if (area.win.wiki_article)
            area.win.raise.wiki_closed();
        else
            area.win.raise.wiki_more();
    }
}
