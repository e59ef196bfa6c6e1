# velmar_ui_add_app: an app's program, the library its tests link, its QML
# module and its window from its tables, in one call.
#
#   velmar_ui_add_app(velmar-2048                  # the program
#     LIBRARY velmar_2048_window                   # the library (tests link it)
#     NAMESPACE velmar_2048::ui                    # where the window's classes live
#     QML_URI Velmar.Tiles                         # the window's QML module
#     WINDOW TilesWindow                           # the window class
#     [QML_TYPE TilesWindow]                       # its root's QML type (default: WINDOW)
#     QML_FILES qml/TilesWindow.qml qml/Board.qml  # one file a component
#     [QML_SINGLETONS qml/Theme.qml]               # globals among them
#     PROPERTIES src/lib/window/properties.def     # the window's own rows (the shared ones come first)
#     [CALLBACKS src/lib/window/callbacks.def] [ROWS rows.h] [INCLUDE window]
#     [VIEW TilesView [VIEW_INCLUDE ...] [VIEW_USERS logic_lib ...]]
#     [MODEL ...] [CALLBACK_CLASS ...] [HANDLE_BASE ...]
#     [SOURCES src/lib/run.cpp ...]                # the library's own sources
#     [LIBS velmar_2048_logic ...]                 # what the library links besides the toolkit
#     MAIN src/main.cpp)                           # the program's own source
#
# The window has the rows every app shares (cmake/app_rows.def) before its
# own, flows one way (every row is the logic's to write unless it says
# writer=window; callbacks carry their values), its class in <INCLUDE>/window.h (create(host) builds the root from
# the QML type over the model) and, with VIEW, its view record in
# <INCLUDE>/window_view.h. The QML module imports QtQuick and Velmar.Ui.
function(velmar_ui_add_app program)
  cmake_parse_arguments(A ""
    "LIBRARY;NAMESPACE;QML_URI;WINDOW;QML_TYPE;PROPERTIES;CALLBACKS;INCLUDE;VIEW;MODEL;CALLBACK_CLASS;HANDLE_BASE;MAIN"
    "QML_FILES;QML_SINGLETONS;ROWS;VIEW_INCLUDE;VIEW_USERS;SOURCES;LIBS" ${ARGN})
  foreach(needed LIBRARY NAMESPACE QML_URI WINDOW PROPERTIES MAIN)
    if(NOT A_${needed})
      message(FATAL_ERROR "velmar_ui_add_app(${program}): ${needed} is needed")
    endif()
  endforeach()
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmar_ui_add_app(${program}): unknown arguments ${A_UNPARSED_ARGUMENTS}")
  endif()

  add_library(${A_LIBRARY} STATIC ${A_SOURCES} ${A_PROPERTIES} ${A_CALLBACKS})
  set_target_properties(${A_LIBRARY} PROPERTIES AUTOMOC ON)
  target_include_directories(${A_LIBRARY} PUBLIC src)
  target_link_libraries(${A_LIBRARY} PUBLIC velmar_ui_toolkit ${A_LIBS})

  if(NOT A_QML_TYPE)
    set(A_QML_TYPE ${A_WINDOW})
  endif()
  set(window_args NAMESPACE ${A_NAMESPACE} PROPERTIES ${A_PROPERTIES} SHARED_ROWS ONE_WAY
      WINDOW ${A_WINDOW} QML_URI ${A_QML_URI} QML_TYPE ${A_QML_TYPE})
  foreach(key CALLBACKS INCLUDE VIEW MODEL CALLBACK_CLASS HANDLE_BASE)
    if(A_${key})
      list(APPEND window_args ${key} ${A_${key}})
    endif()
  endforeach()
  foreach(key ROWS VIEW_INCLUDE VIEW_USERS)
    if(A_${key})
      list(APPEND window_args ${key} ${A_${key}})
    endif()
  endforeach()
  velmar_ui_add_window(${A_LIBRARY} ${window_args})

  foreach(qml ${A_QML_FILES})
    get_filename_component(name ${qml} NAME)
    set_source_files_properties(${qml} PROPERTIES QT_RESOURCE_ALIAS ${name})
  endforeach()
  foreach(qml ${A_QML_SINGLETONS})
    set_source_files_properties(${qml} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  string(REPLACE "." "/" module_dir "${A_QML_URI}")
  qt_add_qml_module(${A_LIBRARY}
    URI ${A_QML_URI}
    VERSION 1.0
    NO_PLUGIN
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY ${VELMAR_QML_IMPORT_DIR}/${module_dir}
    IMPORT_PATH ${VELMAR_QML_IMPORT_DIR}
    IMPORTS QtQuick Velmar.Ui
    QML_FILES ${A_QML_FILES})

  add_executable(${program} ${A_MAIN})
  target_link_libraries(${program} PRIVATE ${A_LIBRARY})
endfunction()
