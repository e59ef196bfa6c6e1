// WikiFooterText: the Wikipedia card's header action, "Read article" over a
// loaded summary, "Close" over the whole article (also while it loads or
// after it failed).
import QtQuick
import Velmar.Ui
import Velmar.Reader

Text {
    required property WindowModel win

    x: win.lookup_width - 300
    y: 30
    width: 250
    height: 55
    text: win.wiki_article ? "Close" : "Read article"
    textFormat: Text.PlainText
    font: Fonts.font("Noto Sans", 34)
    color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    horizontalAlignment: Text.AlignRight
    verticalAlignment: Text.AlignTop
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
}
