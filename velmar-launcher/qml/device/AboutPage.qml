// AboutPage: "About" (key "about"), followed by a blank and the product's
// name when it has one.
import QtQuick
import Velmar.Session

PageFrame {
    id: page

    property string product_name: ""

    title: page.product_name === "" ? "About" : "About " + page.product_name
}
