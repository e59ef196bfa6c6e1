// PathGlyph: one vector path, given in SVG path notation inside its own view
// box, drawn into the item.
//
// Properties:
//   path                 string, SVG path data in view-box units ("M 5.5,9.5
//                        L 12,16 L 18.5,9.5"); absolute and relative
//                        commands, arcs and curves; a subpath without Z stays
//                        open
//   view_x, view_y       origin of the view box (0, 0)
//   view_width,
//   view_height          size of the view box (24 x 24)
//   stroke_color         colour of the stroke (black)
//   stroke_width         width of the stroke in logical pixels (0: none); it
//                        does not grow or shrink with the glyph
//   fill_color           colour of the fill ("transparent": none)
//   fill_rule            ShapePath.WindingFill (non-zero, as in SVG) or
//                        ShapePath.OddEvenFill
//   cap_style            ShapePath.FlatCap (butt ends)
//   join_style           ShapePath.MiterJoin, drawn as SVG draws a mitre: a
//                        join whose mitre would reach past the limit is
//                        bevelled
//   miter_limit          4, the mitre's length over the stroke width
//   fit                  PathGlyph.Inset: the view box is fitted into the item
//                        less half the stroke width on every side, so the
//                        stroke never leaves the item (the default);
//                        PathGlyph.Whole: into the whole item, the stroke
//                        reaching half its width past the item's edges.
//                        Each glyph sets the fit its design gives.
//   inset                (read-only) fit is PathGlyph.Inset
//   scale_factor         (read-only) logical pixels per view-box unit
//
// Fitting: the target box starts at (sw / 2, sw / 2) and is max(w - sw, 0)
// wide and max(h - sw, 0) high (sw the stroke width when `inset`, else 0);
// the view box is scaled by the same factor on both axes, the smaller of
// target width / view width and target height / view height, and its centre
// is put on the target's centre. The stroke is then drawn centred on the
// scaled path, stroke_width wide.
import QtQuick
import QtQuick.Shapes

Item {
    id: root

    enum Fit { Inset, Whole }

    property string path: ""
    property real view_x: 0
    property real view_y: 0
    property real view_width: 24
    property real view_height: 24
    property color stroke_color: "black"
    property real stroke_width: 0
    property color fill_color: "transparent"
    property int fill_rule: ShapePath.WindingFill
    property int cap_style: ShapePath.FlatCap
    property int join_style: ShapePath.MiterJoin
    property real miter_limit: 4
    property int fit: PathGlyph.Inset
    readonly property bool inset: root.fit === PathGlyph.Inset

    readonly property real inset_width: inset ? Math.max(stroke_width, 0) : 0
    readonly property real target_width: Math.max(width - inset_width, 0)
    readonly property real target_height: Math.max(height - inset_width, 0)
    readonly property real scale_factor: (view_width > 0 && view_height > 0)
        ? Math.min(target_width / view_width, target_height / view_height) : 0

    // Whether some of the glyph's box, grown by its stroke, lies inside
    // every clipping item above it. A shape whose bounds a clip cuts away
    // whole is painted by the software scene graph with no clip at all
    // whenever it changes, over whatever lies there, so such a shape is not
    // shown. An item turned or scaled on the way up cannot be followed
    // here: the glyph then stays shown.
    function reaches_its_clips() {
        const grow = Math.max(root.stroke_width, 0) + 1
        let x0 = -grow, y0 = -grow, x1 = root.width + grow, y1 = root.height + grow
        for (let item = root; item.parent; item = item.parent) {
            if (item.scale !== 1 || item.rotation !== 0)
                return true
            x0 += item.x; x1 += item.x
            y0 += item.y; y1 += item.y
            const above = item.parent
            if (above.clip) {
                x0 = Math.max(x0, 0); y0 = Math.max(y0, 0)
                x1 = Math.min(x1, above.width); y1 = Math.min(y1, above.height)
                if (x1 <= x0 || y1 <= y0)
                    return false
            }
        }
        return true
    }

    Shape {
        id: shape

        visible: root.reaches_its_clips()

        // The path is scaled by ShapePath.scale, which moves its points but
        // leaves the stroke width alone; the shape item itself only moves,
        // putting the view box's centre on the target's centre.
        x: root.inset_width / 2 + root.target_width / 2 - (root.view_x + root.view_width / 2) * root.scale_factor
        y: root.inset_width / 2 + root.target_height / 2 - (root.view_y + root.view_height / 2) * root.scale_factor
        width: root.view_width * root.scale_factor
        height: root.view_height * root.scale_factor
        antialiasing: true
        asynchronous: false

        ShapePath {
            scale: Qt.size(root.scale_factor, root.scale_factor)
            strokeColor: root.stroke_width > 0 ? root.stroke_color : "transparent"
            strokeWidth: root.stroke_width > 0 ? root.stroke_width : -1
            fillColor: root.fill_color
            fillRule: root.fill_rule
            capStyle: root.cap_style
            // A mitre past the limit falls back to a bevel, as in SVG (Qt's
            // own MiterJoin cuts the spike at the limit instead, and counts
            // the limit in half the units SVG does).
            joinStyle: root.join_style === ShapePath.MiterJoin ? Qt.SvgMiterJoin : root.join_style
            miterLimit: root.miter_limit
            strokeStyle: ShapePath.SolidLine

            PathSvg { path: root.path }
        }
        // Draws nothing: it makes the shape's bounds the glyph's whole box,
        // so that a clip that reaches the box (see reaches_its_clips) always
        // leaves the software scene graph some of the shape to clip to,
        // wherever the path lies in the box.
        ShapePath {
            id: box
            readonly property real x0: -shape.x
            readonly property real y0: -shape.y
            readonly property real x1: root.width - shape.x
            readonly property real y1: root.height - shape.y
            strokeColor: "transparent"
            strokeWidth: -1
            fillColor: "transparent"
            // Lines, not SVG text: the box follows every move of the
            // glyph and its clips, and text would be written and parsed
            // again at each.
            startX: box.x0
            startY: box.y0
            PathLine { x: box.x1; y: box.y0 }
            PathLine { x: box.x1; y: box.y1 }
            PathLine { x: box.x0; y: box.y1 }
            PathLine { x: box.x0; y: box.y0 }
        }
    }
}
