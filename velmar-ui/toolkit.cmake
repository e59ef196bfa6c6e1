# The Qt Quick host every program's screens run on, the components every
# screen shares (QML module Velmar.Ui), the test harness for screens, the
# host's benchmark and a small program that renders a test screen to PNG.
#
# QML modules of this tree put their qmldir and type information under
# ${CMAKE_BINARY_DIR}/qml (OUTPUT_DIRECTORY) and their files under the
# resource prefix /qt/qml, which the host adds to the engine's import path;
# a module that imports Velmar.Ui links velmar_ui_toolkit and adds
# IMPORT_PATH ${VELMAR_QML_IMPORT_DIR}.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Qml Quick)

set(VELMAR_QML_IMPORT_DIR "${CMAKE_BINARY_DIR}/qml" CACHE INTERNAL
    "Build-time import root of the tree's QML modules")

file(GLOB VELMAR_UI_TOOLKIT_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/toolkit/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/toolkit/*.h)
file(GLOB VELMAR_UI_QML_FILES CONFIGURE_DEPENDS
     RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml)
foreach(qml ${VELMAR_UI_QML_FILES})
  get_filename_component(name ${qml} NAME)
  set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${name})
endforeach()

add_library(velmar_ui_toolkit STATIC ${VELMAR_UI_TOOLKIT_SOURCES})
set_target_properties(velmar_ui_toolkit PROPERTIES AUTOMOC ON)
target_include_directories(velmar_ui_toolkit
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
  PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/toolkit)
target_link_libraries(velmar_ui_toolkit
  PUBLIC Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick orvell_platform_linux orvell_platform)
# The keyboard's key events and the typing path's drawing step use the
# core library's keyboard and framebuffer.
target_link_libraries(velmar_ui_toolkit PUBLIC velmar_ui)
qt_add_qml_module(velmar_ui_toolkit
  URI Velmar.Ui
  VERSION 1.0
  NO_PLUGIN
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${VELMAR_QML_IMPORT_DIR}/Velmar/Ui
  IMPORTS QtQuick QtQuick.Shapes
  QML_FILES ${VELMAR_UI_QML_FILES})

# The test harness: later screens' tests link it.
file(GLOB VELMAR_UI_TOOLKIT_TESTING_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/toolkit/harness/*.cpp)
add_library(velmar_ui_toolkit_testing STATIC ${VELMAR_UI_TOOLKIT_TESTING_SOURCES})
target_link_libraries(velmar_ui_toolkit_testing PUBLIC velmar_ui_toolkit GTest::gtest)

# The test screen: the main job's picture and the benchmark's scene.
set_source_files_properties(qml/demo/TestScreen.qml PROPERTIES QT_RESOURCE_ALIAS TestScreen.qml)
add_library(velmar_ui_toolkit_demo STATIC)
set_target_properties(velmar_ui_toolkit_demo PROPERTIES AUTOMOC ON)
qt_add_qml_module(velmar_ui_toolkit_demo
  URI Velmar.Ui.Demo
  VERSION 1.0
  NO_PLUGIN
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${VELMAR_QML_IMPORT_DIR}/Velmar/Ui/Demo
  IMPORT_PATH ${VELMAR_QML_IMPORT_DIR}
  IMPORTS QtQuick Velmar.Ui
  QML_FILES qml/demo/TestScreen.qml)
target_link_libraries(velmar_ui_toolkit_demo PUBLIC velmar_ui_toolkit)

add_executable(velmar-test-screen src/toolkit/demo/test_screen_main.cpp)
target_link_libraries(velmar-test-screen PRIVATE velmar_ui_toolkit_demo)

file(GLOB VELMAR_UI_TOOLKIT_TESTS CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/tests/toolkit/*_test.cpp)
orvell_add_test_executable(NAME velmar_ui_toolkit_tests
  SOURCES ${VELMAR_UI_TOOLKIT_TESTS}
  LIBS velmar_ui_toolkit_testing velmar_ui_toolkit_demo velmar_ui)

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(velmar_ui_toolkit_bench bench/toolkit_benchmark.cpp)
  target_link_libraries(velmar_ui_toolkit_bench PRIVATE velmar_ui_toolkit_demo benchmark::benchmark)
endif()
