// Stipple: the dot texture of a dark board square: a 10 x 10 grid of
// 1.2-unit squares every 2.4 units of a 24 x 24 view box, filled with
// `ink`, so a quarter of the square is dotted whatever its size. Dark
// squares differ from light ones by texture, which e-ink shows crisply,
// rather than by a grey.
import QtQuick
import Velmar.Ui

PathGlyph {
    id: stipple

    property color ink: Look.ink

    fill_color: stipple.ink
    stroke_width: 0
    path: {
        let d = "";
        for (let j = 0; j < 10; ++j) {
            for (let i = 0; i < 10; ++i) {
                const x0 = 0.6 + 2.4 * i, y0 = 0.6 + 2.4 * j;
                d += "M " + x0 + "," + y0 + " L " + (x0 + 1.2) + "," + y0 + " L " + (x0 + 1.2) + "," + (y0 + 1.2)
                     + " L " + x0 + "," + (y0 + 1.2) + " Z ";
            }
        }
        return d;
    }
}
