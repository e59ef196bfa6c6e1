// SliderButton: an end of a Slider, 101 x 101: the glyph its `end` names
// (SliderEnd) and, for every end but None, a touch area over the box whose
// click raises clicked(). Each glyph is centred on (50.5, 50.5).
import QtQuick
import Velmar.Ui

Item {
    id: button

    property int end: SliderEnd.None
    // How the glyphs' view boxes meet their boxes (PathGlyph's fit).
    property int glyph_fit: PathGlyph.Inset
    signal clicked()

    width: 101
    height: 101

    Loader {
        active: button.end === SliderEnd.SunFirst
        x: 23.5; y: 23.5
        sourceComponent: IcSun { objectName: "SunSmallDisc"; size: 54; fit: button.glyph_fit; filled: false }
    }
    Loader {
        active: button.end === SliderEnd.SunFirst
        x: 23.5; y: 23.5
        sourceComponent: IcSunRays { objectName: "SunSmallRays"; size: 54; fit: button.glyph_fit }
    }
    Loader {
        active: button.end === SliderEnd.SunSecond
        x: 19.5; y: 19.5
        sourceComponent: IcSun { objectName: "SunLargeDisc"; size: 62; fit: button.glyph_fit; filled: true }
    }
    Loader {
        active: button.end === SliderEnd.SunSecond
        x: 19.5; y: 19.5
        sourceComponent: IcSunRays { objectName: "SunLargeRays"; size: 62; fit: button.glyph_fit }
    }
    // Every end past the suns shows the moon; only MoonFilled fills it.
    Loader {
        active: button.end > SliderEnd.SunSecond
        x: 24.5; y: 24.5
        sourceComponent: IcMoon { objectName: "Moon"; size: 52; fit: button.glyph_fit; filled: button.end === SliderEnd.MoonFilled }
    }
    Loader {
        active: button.end !== SliderEnd.None
        x: 0; y: 0
        sourceComponent: TouchArea {
            objectName: "EndArea"
            width: 101; height: 101
            onClicked: button.clicked()
        }
    }
}
