# The window's chrome (status bar, navigation bar, the setup's buttons, the
# pen ring), the parts the quick panels share, the share page's options and
# the entry sheets the features' dialogs are made of.
set(VELMAR_SESSION_CHROME_QML
  qml/sharing/ShareOptions.qml
  qml/chrome/StatusBar.qml
  qml/chrome/NavBar.qml
  qml/chrome/SetupFooter.qml
  qml/chrome/NavBarIcon.qml
  qml/chrome/NavGlyphPair.qml
  qml/chrome/NavGridGlyph.qml
  qml/glyphs/BatteryStatus.qml
  qml/chrome/PenBatteryRing.qml
  qml/chrome/PenRingSegment.qml
  qml/chrome/PenChargeBolt.qml
  qml/panels/PanelToggleRow.qml
  qml/panels/PanelLinkRow.qml
  qml/panels/PanelRowButton.qml
  qml/panels/PanelPointer.qml
  qml/sheets/EntrySheet.qml
  qml/sheets/RenameSheet.qml
)
