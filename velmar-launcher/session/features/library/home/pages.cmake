# Home's pages, part of the window's QML module Velmar.Session: the page with
# its carousels, shelf, side cards and popup menu, and the frames they hold.
set(VELMAR_FEATURE_PAGES
  CardFrame.qml
  CoverOnBackdrop.qml
  CarouselCaption.qml
  CarouselEmptyFrame.qml
  CarouselEmptyMessage.qml
  HomeCardBody.qml
  HomeCarousel.qml
  HomeWideCarousel.qml
  HomeShelfItem.qml
  HomeShelf.qml
  HomeMenuRow.qml
  HomeMenuFrame.qml
  HomeMenuPointer.qml
  HomePage.qml
  HomeSideCard.qml
  HomePageSlot.qml)
