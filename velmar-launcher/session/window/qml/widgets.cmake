# The session's shared widgets: the cover frame, the line glyphs the pages
# draw with, and the selector row of the settings pages. Part of the session's QML module
# (session/window/CMakeLists.txt); one file per component.
set(VELMAR_SESSION_WIDGETS_QML
  qml/glyphs/IcBook.qml
  qml/glyphs/IcStats.qml
  qml/glyphs/IcRepeatGlyph.qml
  qml/glyphs/IcWeatherFallback.qml
  qml/glyphs/IcWeatherClear.qml
  qml/glyphs/IcWeatherPartlyCloudy.qml
  qml/glyphs/IcWeatherOvercast.qml
  qml/glyphs/IcWeatherFog.qml
  qml/glyphs/IcWeatherDrizzle.qml
  qml/glyphs/IcWeatherRain.qml
  qml/glyphs/IcWeatherSnow.qml
  qml/glyphs/IcWeatherThunder.qml
  qml/glyphs/WeatherIcon.qml
  qml/settings/Stepper.qml)
# The glyph bases and line glyphs of the settings, status and app tiles, the
# list controls (label strip, three dots, drop-down button, paging bar, menu
# box), the app tile and the sub-pages' header.
list(APPEND VELMAR_SESSION_WIDGETS_QML
  qml/glyphs/Outline.qml
  qml/glyphs/Solid.qml
  qml/glyphs/IcCheck.qml
  qml/glyphs/IcChevronRight.qml
  qml/glyphs/IcSlash.qml
  qml/glyphs/IcRefresh.qml
  qml/glyphs/IcBattery.qml
  qml/glyphs/IcHome.qml
  qml/glyphs/IcBluetooth.qml
  qml/glyphs/IcGlobe.qml
  qml/glyphs/IcPerson.qml
  qml/glyphs/IcDevice.qml
  qml/glyphs/IcHelp.qml
  qml/glyphs/IcWifi.qml
  qml/glyphs/IcDocument.qml
  qml/glyphs/IcFolder.qml
  qml/glyphs/IcTerminal.qml
  qml/glyphs/IcCalculator.qml
  qml/glyphs/IcPawn.qml
  qml/glyphs/IcGrid.qml
  qml/glyphs/IcTiles.qml
  qml/glyphs/IcNote.qml
  qml/glyphs/IcTetromino.qml
  qml/glyphs/IcLetterRows.qml
  qml/glyphs/IcHeadphones.qml
  qml/glyphs/IcTransfer.qml
  qml/glyphs/IcFlag.qml
  qml/glyphs/IcCards.qml
  qml/glyphs/IcClock.qml
  qml/controls/TintedList.qml
  qml/controls/BookListBody.qml
  qml/controls/DropdownButton.qml
  qml/controls/PagingBar.qml
  qml/controls/MenuBox.qml
  qml/controls/AppTile.qml
  qml/chrome/PageHeader.qml)
# The rows, note text, button and heading the settings pages are built
# from.
list(APPEND VELMAR_SESSION_WIDGETS_QML
  qml/settings/SettingsRowParts.qml
  qml/settings/SettingsRow.qml
  qml/settings/OptionRow.qml
  qml/settings/NoteText.qml
  qml/settings/PillButton.qml
  qml/settings/SectionHeading.qml)
