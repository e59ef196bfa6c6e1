// The host of "setup-layout": the setup's Home layout choice bound to the
// window; a row's label reaches home_layout_chosen.
import QtQuick
import Velmar.Session

HomeLayoutStep {
    id: host

    required property WindowModel win

    choices: host.win.home_layout_choices
    chosen_index: host.win.home_layout_index

    onChosen: (label) => host.win.raise.home_layout_chosen(label)
}
