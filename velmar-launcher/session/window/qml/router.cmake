# The router's pages that the first hosts left empty, and its own overlays:
# the PIN keypad, drawn whole; the message line, the
# message dialog and the Bluetooth name entry; the hosts of the books,
# setup, time, light and power pages, and the interfaces of the
# components they hold until those are drawn whole.
set(VELMAR_SESSION_ROUTER_QML
  qml/hosts/AppsHost.qml
  qml/hosts/FrontlightHost.qml
  qml/hosts/NaturalLightHost.qml
  qml/apps/AppEntry.qml
  qml/apps/AppsPage.qml
  qml/library/EmptyNotice.qml
  qml/light/FrontlightPage.qml
  qml/light/NaturalLightPage.qml
  qml/controls/TextField.qml
  qml/controls/LabeledField.qml
  qml/glyphs/IcLock.qml
  qml/glyphs/IcSearch.qml
  qml/chrome/MessageLine.qml
  qml/dialogs/MessageDialog.qml
  qml/dialogs/BluetoothNameEntry.qml
  qml/dialogs/PopupNoteLine.qml
  # The light pages' time picker, placed by those pages.
  qml/light/TimePicker.qml)
# The choice list and page turn of the settings pages, the panes of the
# power page, and the Bluetooth page's rows,
# spinner and sheets.
list(APPEND VELMAR_SESSION_ROUTER_QML
  qml/settings/OptionChip.qml
  qml/settings/ActionFooter.qml
  qml/bluetooth/BusyGlyph.qml
  qml/bluetooth/BluetoothDeviceRow.qml
  qml/bluetooth/BluetoothDeviceSheet.qml
  qml/bluetooth/BluetoothHelpSheet.qml)
