// The host of the setup's buttons: SetupFooter bound to the window's
// labels; skip reaches setup_skip, continue setup_next (the step forward).
import QtQuick
import Velmar.Session

SetupFooter {
    id: host

    required property WindowModel win

    skip_label: host.win.setup_skip_label
    continue_label: host.win.setup_next_label

    onSkip_tapped: host.win.raise.setup_skip()
    onContinue_tapped: host.win.raise.setup_next()
}
