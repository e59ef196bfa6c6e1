# The terminal's page, part of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES TerminalPage.qml
  TerminalPageSlot.qml)
