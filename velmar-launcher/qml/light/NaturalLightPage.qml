// NaturalLightPage: "Natural light" ("natural"): the bedtime and wake times
// of the warm light's schedule, each stepped through `step` (which time,
// by how much), and whether the schedule runs. Hidden with the front light.
//
// Its interface only: the page's own drawing comes with the cloud and
// light pages; this one draws its ground, title and back control so far.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Natural light"

    property string bedtime: "22:00"
    property string wake: "07:00"
    property bool light_on: false

    signal step(string key, int delta)
}
