# The window's own overlays (the message line and dialog, the popup note)
# and the controls several features' pages hold.
set(VELMAR_SESSION_OVERLAYS_QML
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
list(APPEND VELMAR_SESSION_OVERLAYS_QML
  qml/settings/OptionChip.qml
  qml/settings/ActionFooter.qml)
