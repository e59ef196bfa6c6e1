# My Apps and its rows, part of the window's QML module Velmar.Session (an
# app's details show in the book details' sheet).
set(VELMAR_FEATURE_PAGES AppsPage.qml AppEntry.qml
  AppsPageSlot.qml
  AppDetailsSheetSlot.qml)
