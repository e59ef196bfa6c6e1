# The reader's window: its properties, row models and callbacks (C++), its
# root and globals (QML module Velmar.Reader), the handlers that queue the
# callbacks' actions, their tests and the window's benchmark.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Qml Quick Test)

add_library(velmar_reader_window STATIC
  src/window/properties.def
  src/window/derived.def
  src/window/callbacks.def
  src/window/rows.h
  src/window/callbacks_extra.inc
  src/window/derived.cpp
  src/window/picture_item.h
  src/window/picture_item.cpp
  src/window/appearance.h
  src/window/reader_window.h
  src/window/reader_window.cpp
  src/reading/wire.h
  src/reading/wire.cpp)
# ---- publishing the view model into the window --------------------------
target_sources(velmar_reader_window PRIVATE
  src/view/publish.h
  src/view/publish_common.h
  src/view/publish.cpp
  src/view/publish_cards.cpp)
# ---- end of publishing the view model -----------------------------------
set_target_properties(velmar_reader_window PROPERTIES AUTOMOC ON)
# The model, its callbacks and the handle's accessors, written from the
# tables by the toolkit's window generator.
velmar_ui_add_window(velmar_reader_window
  NAMESPACE velmar_reader::readerui
  PROPERTIES src/window/properties.def
  CALLBACKS src/window/callbacks.def
  DERIVED src/window/derived.def
  CALLBACKS_EXTRA src/window/callbacks_extra.inc
  ROWS window/rows.h
  INCLUDE window
  HANDLE_BASE ReaderWindowBase
  EQUAL_LISTS
  VIEW_MODELS src/view/view.h:View)
target_include_directories(velmar_reader_window PUBLIC src)
# The QML type registration includes the registered headers by file name.
target_include_directories(velmar_reader_window PRIVATE src/window)
target_link_libraries(velmar_reader_window PUBLIC velmar_reader velmar_ui_toolkit)

set(VELMAR_READER_QML_FILES
  qml/ReaderWindow.qml
  qml/ChildSlot.qml
  qml/LookupCardFrame.qml
  qml/StylePalette.qml)
# ---- shared widgets, path icons and the page chrome ---------------------
list(APPEND VELMAR_READER_QML_FILES
  # path icons
  qml/IcChevronRight.qml
  qml/IcStartEnd.qml
  qml/IcEndEnd.qml
  qml/IcBook.qml
  qml/IcAnnotations.qml
  qml/IcAnnotNote.qml
  qml/IcAnnotHighlight.qml
  qml/IcAnnotBookmark.qml
  qml/IcSearch.qml
  qml/IcMore.qml
  qml/IcList.qml
  qml/IcRotate.qml
  qml/IcGear.qml
  qml/IcPortraitLock.qml
  qml/IcLandscapeLock.qml
  qml/IcBattery.qml
  qml/IcBatteryFill.qml
  qml/Solid.qml
  # shared widgets
  qml/PagingBar.qml
  # page chrome: header and footer bands, chrome frame, battery gauge,
  # toolbar, bottom bar and page slider
  qml/BookmarkCorner.qml
  qml/HeaderText.qml
  qml/FooterText.qml
  qml/ProgressTrack.qml
  qml/ProgressFill.qml
  qml/ChromeTopPanel.qml
  qml/ChromeBottomPanel.qml
  qml/ClockText.qml
  qml/StatusRule.qml
  qml/BatterySlot.qml
  qml/BatteryGauge.qml
  qml/BackControl.qml
  qml/ToolbarButton.qml
  qml/RotateButton.qml
  qml/LightButton.qml
  qml/AaButton.qml
  qml/GearButton.qml
  qml/MoreButton.qml
  qml/ChromeTopRule.qml
  qml/ChromeBottomRule.qml
  qml/ProgressText.qml
  qml/BackToPageButton.qml
  qml/PageSlider.qml
  qml/ChapterButton.qml
  qml/BarIconButton.qml
  qml/AnnotationsButton.qml
  qml/SearchButton.qml)
# ---- end of shared widgets, path icons and the page chrome --------------
# ---- settings pages, book details and reading statistics (begin) ----
# settings pages, book details and reading statistics
list(APPEND VELMAR_READER_QML_FILES
  qml/SettingsPage.qml
  qml/SettingsRow.qml
  qml/SettingsMenu.qml
  qml/SetSegment.qml
  qml/SetDevice.qml
  qml/SetCheck.qml
  qml/SetCell.qml
  qml/SetMenuMark.qml
  qml/PageButtonBlock.qml
  qml/TapLayoutPicker.qml
  qml/CloseBox.qml
  qml/CoverFrame.qml
  qml/BookDetailsPage.qml
  qml/DetailsTab.qml
  qml/DetailsLine.qml
  qml/DetailsNextButton.qml
  qml/ReadingStatsPage.qml
  qml/StatsColumn.qml
  qml/StatsTile.qml)
# ---- settings pages, book details and reading statistics (end) ----
# ---- selection overlays, cards, contents and annotations (begin) ----
# The overlays, cards and sheets over the page.
list(APPEND VELMAR_READER_QML_FILES
  qml/SelectionHandle.qml
  qml/SelectionPopup.qml
  qml/NoteCard.qml
  qml/PreviewTapCatcher.qml
  qml/CardTab.qml
  qml/PreviewCard.qml
  qml/LookupChevron.qml
  qml/WikiFooterText.qml
  qml/WikiFooterArea.qml
  qml/LookupNextArea.qml
  qml/LookupLine.qml
  qml/LookupPagingBar.qml
  qml/LookupSinglePageBar.qml
  qml/LookupSinglePageRule.qml
  qml/AskDialog.qml
  qml/ContentsSheet.qml
  qml/SheetTab.qml
  qml/TocList.qml
  qml/TocRowItem.qml
  qml/AnnotList.qml
  qml/AnnotMenu.qml
  qml/AnnotRowItem.qml
  qml/AnnotMenuPanel.qml)
# ---- selection overlays, cards, contents and annotations (end) ----
# ---- keyboard, search and the note editor (begin) ----
# The on-screen keyboard, the search sheet with its recent searches, result
# rows, back button and the sheets' paging bar, the note editor, the more
# menu, the tip bubble and the message box; their tests and the typing
# benchmark.
list(APPEND VELMAR_READER_QML_FILES
  qml/KeyCaps.qml
  qml/Keyboard.qml
  qml/SearchSheet.qml
  qml/RecentSearches.qml
  qml/SearchResultRow.qml
  qml/SheetBackButton.qml
  qml/SheetPagingBar.qml
  qml/NoteEditor.qml
  qml/MoreMenu.qml
  qml/TipBubble.qml
  qml/MessageBox.qml)
orvell_add_test_executable(NAME velmar_reader_typing_screens_tests
  SOURCES
    tests/window/keyboard_test.cpp
    tests/window/key_glyphs_test.cpp
    tests/window/search_sheet_test.cpp
    tests/window/note_editor_test.cpp
    tests/window/more_menu_test.cpp
    tests/window/tip_bubble_test.cpp
    tests/window/message_box_test.cpp
  LIBS velmar_reader_window velmar_ui_toolkit_testing Qt6::Test)
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(velmar_reader_keyboard_bench bench/keyboard_bench.cpp)
  target_link_libraries(velmar_reader_keyboard_bench PRIVATE velmar_reader_window benchmark::benchmark)
endif()
# ---- keyboard, search and the note editor (end) ----
foreach(qml ${VELMAR_READER_QML_FILES})
  get_filename_component(name ${qml} NAME)
  set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
# ---- settings sheets (begin) ----
# The settings sheets (rotation, light, font with its face list, advanced
# text with its face list, margins), the widgets only they use, the
# arithmetic behind their tracks and face pages, and their tests.
set(VELMAR_READER_SHEET_QML_FILES
  qml/RotateSheet.qml
  qml/RotateRow.qml
  qml/ChoiceDisc.qml
  qml/FontSheet.qml
  qml/SheetStepRow.qml
  qml/AaLabel.qml
  qml/AlignMark.qml
  qml/FaceList.qml
  qml/FaceListCard.qml
  qml/FontRowItem.qml
  qml/AdvancedTextSheet.qml
  qml/AdvancedFaceList.qml
  qml/CloseCross.qml
  qml/MarginsSheet.qml)
foreach(qml ${VELMAR_READER_SHEET_QML_FILES})
  get_filename_component(name ${qml} NAME)
  set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
list(APPEND VELMAR_READER_QML_FILES ${VELMAR_READER_SHEET_QML_FILES})
orvell_add_test_executable(NAME velmar_reader_sheets_tests
  SOURCES
    tests/window/sheet_steps_test.cpp
    tests/window/rotate_sheet_test.cpp
    tests/window/light_sheet_test.cpp
    tests/window/slider_test.cpp
    tests/window/font_sheet_test.cpp
    tests/window/face_list_test.cpp
    tests/window/advanced_sheet_test.cpp
    tests/window/margins_sheet_test.cpp
    tests/window/sheet_sizes_test.cpp
  LIBS velmar_reader_window velmar_ui_toolkit_testing Qt6::Test)
# ---- settings sheets (end) ----
set_source_files_properties(qml/StylePalette.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
qt_add_qml_module(velmar_reader_window
  URI Velmar.Reader
  VERSION 1.0
  NO_PLUGIN
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${VELMAR_QML_IMPORT_DIR}/Velmar/Reader
  IMPORT_PATH ${VELMAR_QML_IMPORT_DIR}
  IMPORTS QtQuick Velmar.Ui
  QML_FILES ${VELMAR_READER_QML_FILES})

orvell_add_test_executable(NAME velmar_reader_window_tests
  SOURCES
    tests/window/window_test.cpp
    tests/window/wire_test.cpp
    tests/window/probe_text_test.cpp
    # shared widgets, path icons and the page chrome
    tests/window/widgets_test.cpp
    tests/window/icons_test.cpp
    tests/window/chrome_test.cpp
    # ---- settings pages, book details and reading statistics (begin) ----
    tests/window/settings_page_test.cpp
    tests/window/details_page_test.cpp
    tests/window/stats_page_test.cpp
    # ---- settings pages, book details and reading statistics (end) ----
    # publishing the view model
    tests/window/publish_test.cpp
    tests/window/publish_cards_test.cpp
  LIBS velmar_reader_window velmar_ui_toolkit_testing Qt6::Test)

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(velmar_reader_window_bench bench/window_bench.cpp)
  target_link_libraries(velmar_reader_window_bench PRIVATE velmar_reader_window benchmark::benchmark)
  # ---- publishing the view model ----
  add_executable(velmar_reader_publish_bench bench/publish_bench.cpp)
  target_link_libraries(velmar_reader_publish_bench PRIVATE velmar_reader_window benchmark::benchmark)
endif()

# ---- selection overlays, cards, contents and annotations (begin) ----
# The overlays, cards and sheets over the page, rendered and touched headless.
orvell_add_test_executable(NAME velmar_reader_overlay_tests
  SOURCES
    tests/window/selection_handle_test.cpp
    tests/window/note_card_test.cpp
    tests/window/preview_card_test.cpp
    tests/window/ask_dialog_test.cpp
    tests/window/selection_popup_test.cpp
    tests/window/lookup_card_test.cpp
    tests/window/contents_sheet_test.cpp
    tests/window/annot_list_test.cpp
  LIBS velmar_reader_window velmar_ui_toolkit_testing Qt6::Test)
# ---- selection overlays, cards, contents and annotations (end) ----
# ---- the reader program's window modes (begin) ----
# The page preview (and the pieces of the reading mode it shares: where the
# reader is, the page published with the view). The program links the
# window, so its modes that draw it are in.
target_sources(velmar_reader_window PRIVATE
  src/reading/page_publish.h
  src/reading/page_publish.cpp
  src/modes/preview.h
  src/modes/preview.cpp)
# ---- reading mode 26d (begin) ----
# The book opened as every mode that shows a page opens it, the reading
# mode's loop, its park, wake and leave, the table of its actions, and the
# long work of an open (long_work/: the count, the contents in parts, the
# relayouts, the jumps that wait for the count, the start's end).
target_sources(velmar_reader_window PRIVATE
  src/reading/book_open.h
  src/reading/book_open.cpp
  src/reading/book_start.h
  src/reading/book_start.cpp
  src/reading/loop.h
  src/reading/loop.cpp
  src/reading/long_work/long_work.h
  src/reading/long_work/long_work.cpp
  src/reading/long_work/contents.cpp
  src/reading/long_work/relayout.cpp
  src/reading/long_work/jumps.cpp
  src/reading/long_work/start_end.cpp
  src/reading/park.h
  src/reading/park.cpp
  src/reading/acts.cpp)
# ---- reading mode 26d (end) ----
target_link_libraries(velmar-reader PRIVATE velmar_reader_window)
orvell_add_test_executable(NAME velmar_reader_preview_tests
  SOURCES
    tests/window/preview_test.cpp
    tests/window/world_books_test.cpp
  LIBS velmar_reader_window velmar_ui_app_testing)
if(TARGET velmar_reader_preview_tests)
  target_compile_definitions(velmar_reader_preview_tests PRIVATE VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                                                               CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}")
  add_dependencies(velmar_reader_preview_tests velmar-reader)
endif()
# ---- the reader program's window modes (end) ----
# ---- the toolkit platform and the reading mode (begin) ----
# The reader's one toolkit host and frame, and the reading mode from the
# launcher's environment to the first frame on the panel; its test runs the
# program on a reMarkable 2 testbed under the test display owner.
target_sources(velmar_reader_window PRIVATE
  src/reading/platform.h
  src/reading/platform.cpp
  src/reading/reading.h
  src/reading/reading.cpp)
orvell_add_test_executable(NAME velmar_reader_reading_tests
  SOURCES
    tests/window/reading_test.cpp
  LIBS velmar_reader_window velmar_ui_app_testing)
if(TARGET velmar_reader_reading_tests)
  target_compile_definitions(velmar_reader_reading_tests PRIVATE VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                                                               CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}")
  add_dependencies(velmar_reader_reading_tests velmar-reader)
endif()
# ---- the toolkit platform and the reading mode (end) ----
# ---- reading mode 26g (begin) ----
# The encyclopedia card and its fetch in the loop, the annotations sheet's
# menus and export, and the reading data's start-up lines; their tests drive
# the reading mode's loop in their own process.
target_sources(velmar_reader_window PRIVATE
  src/reading/acts_wiki.h
  src/reading/acts_wiki.cpp
  src/reading/acts_annot.h
  src/reading/acts_annot.cpp
  src/reading/start_data.h
  src/reading/start_data.cpp)
if(TARGET orvell_testbed AND TARGET velmar_ui_testing)
  add_executable(velmar_reader_cards_loop_tests tests/window/cards_loop_test.cpp)
  target_link_libraries(velmar_reader_cards_loop_tests PRIVATE velmar_reader_window velmar_ui_testing orvell_testbed
                        orvell_testing orvell_platform GTest::gtest)
  target_include_directories(velmar_reader_cards_loop_tests PRIVATE tests)
  target_compile_definitions(velmar_reader_cards_loop_tests PRIVATE VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                             CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}" ORVELL_TESTDATA="${ORVELL_TESTDATA}")
  gtest_discover_tests(velmar_reader_cards_loop_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVELL_TESTDATA=${ORVELL_TESTDATA}" TIMEOUT ${ORVELL_TEST_GUARD})
endif()
# ---- reading mode 26g (end) ----
# ---- reading mode 26d tests (begin) ----
# The reading mode end to end: the program on a reMarkable 2 testbed built
# in the test's own process (so it can replay touches when it chooses),
# under the test display owner. The test program restarts itself with
# umockdev's preload, which the reader it starts inherits.
if(TARGET orvell_testbed AND TARGET velmar_ui_testing)
  add_executable(velmar_reader_e2e_tests tests/window/reading_e2e_test.cpp tests/window/search_loop_test.cpp)
  target_link_libraries(velmar_reader_e2e_tests PRIVATE velmar_reader_window velmar_ui_testing orvell_testbed
                        orvell_testing orvell_platform GTest::gtest)
  target_include_directories(velmar_reader_e2e_tests PRIVATE tests ${PROJECT_SOURCE_DIR}/orvell-records/testing)
  target_compile_definitions(velmar_reader_e2e_tests PRIVATE VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                             CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}" ORVELL_TESTDATA="${ORVELL_TESTDATA}")
  add_dependencies(velmar_reader_e2e_tests velmar-reader)
  # Listed when ctest runs: the listing restarts the program with the
  # preload, which a sanitizer build allows only with the environment ctest
  # is given.
  gtest_discover_tests(velmar_reader_e2e_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVELL_TESTDATA=${ORVELL_TESTDATA}" TIMEOUT ${ORVELL_TEST_GUARD})
endif()
# A book read by taps: the program on a reMarkable 2 testbed, fingers sent
# when the screen they are meant for is up, the glass read back.
if(TARGET orvell_testbed AND TARGET velmar_ui_app_testing)
  add_executable(velmar_reader_walk_e2e_tests tests/window/reading_walk_e2e_test.cpp)
  target_link_libraries(velmar_reader_walk_e2e_tests PRIVATE velmar_ui_app_testing velmar_ui_testing orvell_testbed
                        orvell_testing GTest::gtest Qt6::Gui)
  target_include_directories(velmar_reader_walk_e2e_tests PRIVATE tests)
  target_compile_definitions(velmar_reader_walk_e2e_tests PRIVATE VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                             CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}" ORVELL_TESTDATA="${ORVELL_TESTDATA}")
  add_dependencies(velmar_reader_walk_e2e_tests velmar-reader)
  gtest_discover_tests(velmar_reader_walk_e2e_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVELL_TESTDATA=${ORVELL_TESTDATA}" TIMEOUT ${ORVELL_TEST_GUARD})
endif()
# The figures of the reader's pages read off the glass: the statistics over
# a seeded record, the author line, the way back, a larger type.
if(TARGET orvell_testbed AND TARGET velmar_ui_app_testing)
  add_executable(velmar_reader_figures_e2e_tests tests/window/figures_e2e_test.cpp)
  target_link_libraries(velmar_reader_figures_e2e_tests PRIVATE velmar_ui_app_testing velmar_ui_testing orvell_testbed
                        orvell_records orvell_testing GTest::gtest Qt6::Gui)
  target_include_directories(velmar_reader_figures_e2e_tests PRIVATE tests)
  target_compile_definitions(velmar_reader_figures_e2e_tests PRIVATE VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                             CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}" ORVELL_TESTDATA="${ORVELL_TESTDATA}")
  add_dependencies(velmar_reader_figures_e2e_tests velmar-reader)
  gtest_discover_tests(velmar_reader_figures_e2e_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVELL_TESTDATA=${ORVELL_TESTDATA}" TIMEOUT ${ORVELL_TEST_GUARD})
endif()
# The reading mode on the Kobo testbed, drawing on its framebuffer itself
# (testdata/devices/run), as the Kobo's launcher starts it.
if(TARGET velmar_ui_app_testing)
  orvell_add_test_executable(NAME velmar_reader_kobo_tests
    SOURCES tests/window/kobo_walk_test.cpp
    LIBS velmar_ui_app_testing)
  target_include_directories(velmar_reader_kobo_tests PRIVATE tests)
  target_compile_definitions(velmar_reader_kobo_tests PRIVATE VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                             CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}")
  add_dependencies(velmar_reader_kobo_tests velmar-reader)
endif()
# The page-turn path and the cold start through the reading mode, each
# beside the engine's own share.
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET orvell_testbed AND TARGET velmar_ui_testing)
  add_executable(velmar_reader_reading_bench bench/reading_bench.cpp)
  target_link_libraries(velmar_reader_reading_bench PRIVATE velmar_reader_window velmar_ui_testing orvell_testbed
                        crengine_bench_books benchmark::benchmark)
  target_compile_definitions(velmar_reader_reading_bench PRIVATE VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                             CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}" ORVELL_TESTDATA="${ORVELL_TESTDATA}")
  add_dependencies(velmar_reader_reading_bench velmar-reader)
  # The waits of a search for a word the book lacks, on the long books the
  # top-level bench folder makes (which adds the dependency on them).
  add_executable(velmar_reader_search_bench bench/search_bench.cpp)
  target_link_libraries(velmar_reader_search_bench PRIVATE velmar_reader_window velmar_ui_testing orvell_testbed)
  target_compile_definitions(velmar_reader_search_bench PRIVATE CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}"
                             LONG_BOOK="${CMAKE_BINARY_DIR}/bench/policy-16.epub"
                             LONG_TEXT="${CMAKE_BINARY_DIR}/bench/long-text-50.txt")
endif()
# ---- reading mode 26d tests (end) ----
# ---- reading mode 26a (begin) ----
# The page path of the reading mode: page turns and jumps, drawing and
# blitting, panel turns and the second layout's upkeep; their tests drive
# them on real books with a panel in memory.
target_sources(velmar_reader_window PRIVATE
  src/reading/draw.h
  src/reading/draw.cpp
  src/reading/turns.h
  src/reading/turns.cpp
  src/reading/panel_turn.h
  src/reading/panel_turn.cpp
  src/reading/aside_upkeep.h
  src/reading/aside_upkeep.cpp)
orvell_add_test_executable(NAME velmar_reader_page_path_tests
  SOURCES
    tests/window/page_path_fixture.h
    tests/window/draw_test.cpp
    tests/window/turns_test.cpp
    tests/window/panel_turn_test.cpp
    tests/window/aside_upkeep_test.cpp
  LIBS velmar_reader_window velmar_ui_app_testing)
if(TARGET velmar_reader_page_path_tests)
  target_compile_definitions(velmar_reader_page_path_tests PRIVATE CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}"
                                                                 VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>")
endif()
# ---- reading mode 26a (end) ----
# ---- reading mode 26c (begin) ----
# The sleeping face's record with Home's record and the details card's
# picture, and the slider's picture card: both hand pictures to the window.
# Their tests, with those of the leaving steps, search and sharing, run on
# the test books in a real window.
target_sources(velmar_reader_window PRIVATE
  src/reading/face_flow.h
  src/reading/face_flow.cpp
  src/reading/card_flow.h
  src/reading/card_flow.cpp)
orvell_add_test_executable(NAME velmar_reader_leaving_tests
  SOURCES
    tests/leaving_test.cpp
    tests/search_flow_test.cpp
    tests/share_test.cpp
    tests/window/face_flow_test.cpp
    tests/window/card_flow_test.cpp
  LIBS velmar_reader_window velmar_ui_toolkit_testing)
if(TARGET velmar_reader_leaving_tests)
  # The shared test helpers name the program; these tests never run it.
  target_compile_definitions(velmar_reader_leaving_tests PRIVATE CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}"
                                                                VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>")
endif()
# ---- reading mode 26c (end) ----
# ---- reading mode 26f: the Advanced sheet and the page box (begin) ----
# The Advanced text sheet's draft, its preview panes, Revert and Apply, and
# the page box's vertical layout; the test drives them through the loop on a
# reMarkable 2 testbed built in its own process (restarted with umockdev's
# preload, as the end-to-end test is).
target_sources(velmar_reader_window PRIVATE
  src/reading/acts_advanced.h
  src/reading/acts_advanced.cpp)
if(TARGET orvell_testbed AND TARGET velmar_ui_testing)
  add_executable(velmar_reader_advanced_acts_tests tests/window/advanced_acts_test.cpp)
  target_link_libraries(velmar_reader_advanced_acts_tests PRIVATE velmar_reader_window velmar_ui_testing
                        orvell_testbed orvell_testing orvell_platform GTest::gtest)
  target_include_directories(velmar_reader_advanced_acts_tests PRIVATE tests)
  target_compile_definitions(velmar_reader_advanced_acts_tests PRIVATE
                             VELMAR_READER_PROGRAM="$<TARGET_FILE:velmar-reader>"
                             CRENGINE_DATA_DIR="${CRENGINE_DATA_DIR}" ORVELL_TESTDATA="${ORVELL_TESTDATA}")
  gtest_discover_tests(velmar_reader_advanced_acts_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVELL_TESTDATA=${ORVELL_TESTDATA}" TIMEOUT ${ORVELL_TEST_GUARD})
endif()
# ---- reading mode 26f: the Advanced sheet and the page box (end) ----
# The window's shared chrome drawn in a few states into PNGs: a before and
# after picture for a change to the components it takes from the toolkit.
if(TARGET velmar_ui_toolkit_testing)
  add_executable(velmar_reader_window_shots tests/window/window_shots_main.cpp)
  target_link_libraries(velmar_reader_window_shots PRIVATE velmar_reader_window velmar_ui_toolkit_testing)
endif()
