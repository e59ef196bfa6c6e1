# The window's hosts and overlays beyond the first pages: the account,
# transfer, weather and terminal pages' hosts, the chrome (status
# bar, navigation bar, the setup's buttons, the pen ring), the quick panels,
# the share pages, the details and chooser sheets, the entry dialogs, the
# delete question and the on-screen keyboard; and the interfaces of the
# components they hold until those are drawn whole.
set(VELMAR_SESSION_HOSTS_QML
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
