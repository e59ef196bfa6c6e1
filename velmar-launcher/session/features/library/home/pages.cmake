# Home's pages are the window's own for now (qml/home/).
set(VELMAR_FEATURE_PAGES)
