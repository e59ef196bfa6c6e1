# The router's pages that the first hosts left empty, and its own overlays:
# the PIN keypad, drawn whole; the message line, the
# message dialog and the Bluetooth name entry; the hosts of the books,
# setup, time, light and power pages, and the interfaces of the
# components they hold until those are drawn whole.
set(VELMAR_SESSION_ROUTER_QML
  qml/library/EmptyNotice.qml
  qml/controls/TextField.qml
  qml/controls/LabeledField.qml
  qml/glyphs/IcLock.qml
  qml/glyphs/IcSearch.qml
  qml/chrome/MessageLine.qml
  qml/dialogs/MessageDialog.qml
  qml/dialogs/PopupNoteLine.qml
  # The time picker of the natural light's and the clock's pages.
  qml/controls/TimePicker.qml)
# The choice list and page turn of the settings pages.
list(APPEND VELMAR_SESSION_ROUTER_QML
  qml/settings/OptionChip.qml
  qml/settings/ActionFooter.qml)
