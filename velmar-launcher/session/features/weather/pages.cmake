# The weather page, its set-up, the place entry and Home's weather card, part
# of the window's QML module Velmar.Session.
set(VELMAR_FEATURE_PAGES WeatherPage.qml WeatherSetupPage.qml PlaceEntry.qml
  HomeWeatherCard.qml
  WeatherPageSlot.qml
  WeatherSetupPageSlot.qml
  PlaceEntryDialogSlot.qml)
