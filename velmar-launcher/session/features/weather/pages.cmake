# The weather page, its set-up and the place entry, part of the window's QML
# module Velmar.Session.
set(VELMAR_FEATURE_PAGES WeatherPage.qml WeatherSetupPage.qml PlaceEntry.qml)
