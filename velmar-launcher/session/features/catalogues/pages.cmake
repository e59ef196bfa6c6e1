# Get books' page and its catalogue form, part of the window's QML module
# Velmar.Session.
set(VELMAR_FEATURE_PAGES GetBooksPage.qml CatalogueForm.qml
  GetBooksPageSlot.qml
  CatalogueFormDialogSlot.qml)
