// ButtonRow: lays TextButtons out across its width as a stretching row
// does: each starts at its label's width and the width left over (or
// missing) is shared equally among them, none below zero; `spacing` between
// them and none at the ends. Children are placed at the row's top.
import QtQuick

Item {
    id: row

    property real spacing: 16

    function lay() {
        const kids = [];
        for (let i = 0; i < row.children.length; ++i)
            if (row.children[i].natural_width !== undefined) kids.push(row.children[i]);
        if (kids.length === 0) return;
        let natural = 0;
        for (const k of kids) natural += k.natural_width;
        const share = (row.width - row.spacing * (kids.length - 1) - natural) / kids.length;
        let x = 0;
        for (const k of kids) {
            k.x = x;
            k.y = 0;
            k.width = Math.max(k.natural_width + share, 0);
            x += k.width + row.spacing;
        }
    }
    onWidthChanged: row.lay()
    onChildrenChanged: row.lay()
    Component.onCompleted: row.lay()
}
