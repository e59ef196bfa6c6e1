// SettingsIcon: the 48 x 48 glyph at the left of a settings index entry,
// chosen by its key:
//
//   "time" IcClock, "language" IcGlobe, "wifi" IcWifi, "bluetooth"
//   IcBluetooth, "accounts" IcPerson, "transfer" IcTransfer, "cloud"
//   IcFolder, "update" IcRefresh, "power" IcBattery, "frontlight" IcSun
//   with IcSunRays drawn over it, "appearance" IcHome, "device" IcDevice,
//   "about" IcHelp.
//
// Keys match exactly, byte for byte: "Time", " time" or "light" show an
// empty box. Each glyph is 48 (the help glyph too, whose own size is 40)
// and centred, so it fills the box; the Wi-Fi and Bluetooth glyphs keep
// their own defaults, and every glyph its own colour rule (the ink, which
// follows the theme). Changing the key drops the glyph shown and makes the
// new one. The icon takes no touches: a tap on it reaches the row's touch
// area beneath it.
//
// The glyph layers reach the component's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: selector

    property string icon: ""

    width: 48
    height: 48

    // A strict comparison of whole texts: no trimming, no case folding, and
    // no lookup that could find an inherited member by name.
    function glyph_for(key: string): Component {
        switch (key) {
        case Pages.time: return clock;
        case Pages.language: return globe;
        case Pages.wifi: return wifi;
        case Pages.bluetooth: return bluetooth;
        case Pages.accounts: return person;
        case Pages.transfer: return transfer;
        case Pages.cloud: return folder;
        case Pages.update: return refresh;
        case Pages.power: return battery;
        case Pages.frontlight: return sun;
        case Pages.appearance: return house;
        case Pages.device: return tablet;
        case Pages.about: return help;
        default: return null;
        }
    }

    Loader {
        id: shown

        sourceComponent: selector.glyph_for(selector.icon)
    }

    Component {
        id: clock
        IcClock { objectName: "IcClock"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: globe
        IcGlobe { objectName: "IcGlobe"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: wifi
        IcWifi { objectName: "IcWifi"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: bluetooth
        IcBluetooth { objectName: "IcBluetooth"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: person
        IcPerson { objectName: "IcPerson"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: transfer
        IcTransfer { objectName: "IcTransfer"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: folder
        IcFolder { objectName: "IcFolder"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: refresh
        IcRefresh { objectName: "IcRefresh"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: battery
        IcBattery { objectName: "IcBattery"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    // The front light: the disc, then its rays over it.
    Component {
        id: sun
        Item {
            width: 48
            height: 48
            IcSun { objectName: "IcSun"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
            IcSunRays { objectName: "IcSunRays"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
        }
    }
    Component {
        id: house
        IcHome { objectName: "IcHome"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: tablet
        IcDevice { objectName: "IcDevice"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
    Component {
        id: help
        IcHelp { objectName: "IcHelp"; size: 48; x: (48 - size) / 2; y: (48 - size) / 2 }
    }
}
