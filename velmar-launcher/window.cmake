# The session's main window: its tables (session/window/: properties,
# callbacks, derived values), the model and handle made from them by the
# toolkit's window generator, the MainWindow facade, the publish functions,
# and the session's QML module Velmar.Session (qml/: the root, one folder a
# screen family); its tests (tests/window/) and benchmark.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Qml Quick)

add_library(velmar_launcher_window STATIC
  session/window/properties.def
  session/window/callbacks.def
  session/window/derived.def
  session/window/model_extra.inc
  session/window/rows.h
  session/window/theme.h
  session/window/derived.cpp
  session/window/page_functions.cpp
  session/window/main_window.h
  session/window/main_window.cpp)
set_target_properties(velmar_launcher_window PROPERTIES AUTOMOC ON)
velmar_ui_add_window(velmar_launcher_window
  NAMESPACE velmar_launcher::ui
  PROPERTIES session/window/properties.def
  CALLBACKS session/window/callbacks.def
  DERIVED session/window/derived.def
  MODEL_EXTRA session/window/model_extra.inc
  ROWS session_window/rows.h
  INCLUDE session_window
  HANDLE_BASE MainWindowBase
  EQUAL_LISTS)
# "session_window/main_window.h" for the session; the QML type registration
# includes the registered headers by file name.
set(VELMAR_LAUNCHER_WINDOW_INCLUDE "${CMAKE_CURRENT_BINARY_DIR}/window_include")
file(MAKE_DIRECTORY "${VELMAR_LAUNCHER_WINDOW_INCLUDE}")
file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/session/window" "${VELMAR_LAUNCHER_WINDOW_INCLUDE}/session_window"
     SYMBOLIC)
target_include_directories(velmar_launcher_window
  PUBLIC "${VELMAR_LAUNCHER_WINDOW_INCLUDE}"
  PRIVATE session/window)
target_link_libraries(velmar_launcher_window PUBLIC velmar_ui_toolkit)

set(VELMAR_SESSION_QML_FILES
  qml/InnerMainWindow.qml
  qml/RootSlot.qml
  qml/Style.qml
  qml/chrome/PageFrame.qml
  qml/covers/HandoverScreen.qml
  qml/covers/SleepBlank.qml
  qml/hosts/SetTimeHost.qml
  qml/hosts/SearchHost.qml
  qml/hosts/UpdateHost.qml
  qml/hosts/AddAppsHost.qml
  qml/hosts/BluetoothHost.qml
  qml/hosts/AppearanceHost.qml
  qml/hosts/DeviceHost.qml
  qml/hosts/ReturnHost.qml
  qml/setup/SetTimePage.qml
  qml/search/SearchPage.qml
  qml/update/UpdatePage.qml
  qml/apps/AddAppsPage.qml
  qml/settings/BluetoothPage.qml
  qml/settings/AppearancePage.qml
  qml/device/DeviceInfoPage.qml
  qml/device/ReturnPage.qml)
# The router's other pages and overlays, with the page components they hold.
include(qml/router.cmake)
list(APPEND VELMAR_SESSION_QML_FILES ${VELMAR_SESSION_ROUTER_QML})
# The shared widgets: the Home page, its layouts, cards and menu, the
# cover frame, the glyphs, the selector row.
include(qml/widgets.cmake)
list(APPEND VELMAR_SESSION_QML_FILES ${VELMAR_SESSION_WIDGETS_QML})
# The hosts and overlays beyond the first pages, and the components they hold.
include(qml/hosts.cmake)
list(APPEND VELMAR_SESSION_QML_FILES ${VELMAR_SESSION_HOSTS_QML})
# The library page and the rows, cells and frames it is made of.
include(qml/library/library.cmake)
list(APPEND VELMAR_SESSION_QML_FILES ${VELMAR_SESSION_LIBRARY_QML})
foreach(qml ${VELMAR_SESSION_QML_FILES})
  get_filename_component(name ${qml} NAME)
  set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()
set_source_files_properties(qml/Style.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
qt_add_qml_module(velmar_launcher_window
  URI Velmar.Session
  VERSION 1.0
  NO_PLUGIN
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${VELMAR_QML_IMPORT_DIR}/Velmar/Session
  IMPORT_PATH ${VELMAR_QML_IMPORT_DIR}
  IMPORTS QtQuick Velmar.Ui
  QML_FILES ${VELMAR_SESSION_QML_FILES})

orvell_add_test_executable(NAME velmar_launcher_window_tests
  SOURCES
    tests/window/screen.cpp
    tests/window/main_window_test.cpp
    tests/window/root_test.cpp
    tests/window/hosts_test.cpp
    tests/window/publish_test.cpp
    tests/window/chrome_hosts_test.cpp
    tests/window/quick_panels_test.cpp
    tests/window/more_hosts_test.cpp
    tests/window/sheets_test.cpp
    tests/window/pen_ring_test.cpp
    tests/window/router_test.cpp
  LIBS velmar_launcher_module_wires velmar_ui_toolkit_testing Qt6::Test)

# The window as the panel's client on a reMarkable 2 testbed: the program
# restarts itself with umockdev's preload.
if(TARGET orvell_testbed AND TARGET velmar_ui_testing)
  add_executable(velmar_launcher_window_device_tests
    tests/window/device_screen.cpp
    tests/window/device_glass_test.cpp
    tests/window/overlays_glass_test.cpp
    tests/window/battery_glass_test.cpp
    tests/window/router_glass_test.cpp)
  target_link_libraries(velmar_launcher_window_device_tests PRIVATE
    velmar_launcher_window slate_session_core velmar_ui_testing orvell_testbed orvell_testing orvell_platform GTest::gtest)
  target_compile_definitions(velmar_launcher_window_device_tests PRIVATE ORVELL_TESTDATA="${ORVELL_TESTDATA}")
  gtest_discover_tests(velmar_launcher_window_device_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "ORVELL_TESTDATA=${ORVELL_TESTDATA}" TIMEOUT 120)
endif()

# qmllint over the session's QML against the module's own type information:
# a misspelt window member or page input fails the test command.
if(TARGET Qt6::qmllint)
  set(qmllint "$<TARGET_FILE:Qt6::qmllint>")
else()
  find_program(qmllint NAMES qmllint6 qmllint PATHS /usr/lib/qt6/bin)
endif()
if(qmllint)
  list(TRANSFORM VELMAR_SESSION_QML_FILES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE session_qml)
  add_test(NAME SessionWindow.QmlLint COMMAND ${qmllint} -I ${VELMAR_QML_IMPORT_DIR} ${session_qml})
endif()

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(velmar_launcher_window_bench bench/window_bench.cpp)
  target_link_libraries(velmar_launcher_window_bench PRIVATE velmar_launcher_window velmar_launcher benchmark::benchmark)
  # A key tap to its field and the details sheet's opening, each beside the
  # toolkit drawing the same change alone.
  add_executable(velmar_launcher_overlays_bench bench/overlays_bench.cpp)
  target_link_libraries(velmar_launcher_overlays_bench PRIVATE velmar_launcher_window velmar_launcher benchmark::benchmark)
  # Every page key's cold start in the window against its component alone.
  add_executable(velmar_launcher_router_bench bench/router_bench.cpp)
  target_link_libraries(velmar_launcher_router_bench PRIVATE velmar_launcher_window velmar_launcher)
  # The books pages' cold start with full pages, and an apps page turn.
  add_executable(velmar_launcher_books_pages_bench bench/books_pages_bench.cpp)
  target_link_libraries(velmar_launcher_books_pages_bench PRIVATE velmar_launcher_window velmar_launcher)
  # The power page opened from the settings index and its choice list
  # opened, each beside the toolkit drawing the component alone.
  add_executable(velmar_launcher_power_bench bench/power_bench.cpp)
  target_link_libraries(velmar_launcher_power_bench PRIVATE velmar_launcher_window velmar_launcher benchmark::benchmark)
endif()
