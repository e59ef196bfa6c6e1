# The session's shared widgets: the Home page with its layouts, cards and
# popup menu, the cover frame, the line glyphs they draw with, and the
# selector row of the settings pages. Part of the session's QML module
# (window.cmake); one file per component.
set(VELMAR_SESSION_WIDGETS_QML
  qml/glyphs/IcBook.qml
  qml/glyphs/IcChevronUp.qml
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
  qml/home/CardFrame.qml
  qml/home/CoverOnBackdrop.qml
  qml/home/CarouselCaption.qml
  qml/home/CarouselEmptyFrame.qml
  qml/home/CarouselEmptyMessage.qml
  qml/home/HomeCardBody.qml
  qml/home/HomeCarousel.qml
  qml/home/HomeWideCarousel.qml
  qml/home/HomeShelfItem.qml
  qml/home/HomeShelf.qml
  qml/home/HomeMenuRow.qml
  qml/home/HomeMenuFrame.qml
  qml/home/HomeMenuPointer.qml
  qml/home/HomePage.qml
  qml/hosts/HomeHost.qml
  qml/settings/Stepper.qml)
