# Bluetooth's page with its rows, spinner and sheets, its quick panel and
# its name entry, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES BluetoothPage.qml BusyGlyph.qml BluetoothDeviceRow.qml BluetoothDeviceSheet.qml
  BluetoothHelpSheet.qml BluetoothPanel.qml BluetoothNameEntry.qml
  BluetoothPageSlot.qml
  BluetoothPanelSlot.qml
  BluetoothNameDialogSlot.qml)
