// NaturalLightPage: "Natural light" ("natural"): the bedtime and wake times
// of the warm light's schedule, each stepped through `step` (which time,
// by how much), and, while the schedule is off, how to switch it on. The
// page keeps nothing: a step shows only once its owner writes the new time
// back. Hidden with the front light.
//
//   "Schedule"   (64, 318), 1136 x 50 (SectionHeading)
//   "Bedtime:"   (64, 390) and "Wake:" (64, 494), TimePicker rows
//   the note     (64, 658), five lines, its own height
//   off note     (64, 970), two lines, only while `light_on` is false
// The conditional parts reach the page's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

PageFrame {
    id: page

    title: "Natural light"

    property string bedtime: "22:00"
    property string wake: "07:00"
    property bool light_on: false

    signal step(string key, int delta)

    SectionHeading {
        objectName: "NaturalHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Schedule"
    }
    TimePicker {
        objectName: "NaturalBedtime"
        x: 64; y: 390; width: 1136; height: 104
        label: "Bedtime:"
        value: page.bedtime
        onStep: (delta) => page.step("bedtime", delta)
    }
    TimePicker {
        objectName: "NaturalWake"
        x: 64; y: 494; width: 1136; height: 104
        label: "Wake:"
        value: page.wake
        onStep: (delta) => page.step("wake", delta)
    }
    NoteText {
        objectName: "NaturalNote"
        x: 64; y: 658; width: 1136
        paragraphs: ["From your wake time, the light gradually warms",
                     "to full warmth at bedtime. It stays fully warm",
                     "overnight, then returns to your morning warmth",
                     "at wake time. Auto applies the current time's",
                     "warmth immediately, even if the slider was zero."]
    }
    Loader {
        active: !page.light_on
        sourceComponent: NoteText {
            objectName: "NaturalOffNote"
            x: 64; y: 970; width: 1136
            paragraphs: ["Natural light is off. Turn AUTO on, here on the",
                         "Frontlight page or on the light card, to run it."]
        }
    }
}
