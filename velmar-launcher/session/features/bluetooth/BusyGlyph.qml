// BusyGlyph: the spinner of the Bluetooth page: twelve spokes from radius
// 6.2 to 10.4 of a 24-unit square, on the hours (`phase` 0) or half-way
// between them (any other phase). Whoever runs the job turns `phase` to
// animate every spinner of the page at once.
import QtQuick
import Velmar.Session

Outline {
    id: glyph

    property int phase: 0

    commands: {
        let d = "";
        const offset = glyph.phase === 0 ? 0 : 15;
        for (let i = 0; i < 12; ++i) {
            const a = (offset + 30 * i) * Math.PI / 180;
            const c = Math.cos(a), s = Math.sin(a);
            d += "M " + (12 + 6.2 * c).toFixed(3) + " " + (12 + 6.2 * s).toFixed(3)
                 + " L " + (12 + 10.4 * c).toFixed(3) + " " + (12 + 10.4 * s).toFixed(3) + " ";
        }
        return d.trim();
    }
}
