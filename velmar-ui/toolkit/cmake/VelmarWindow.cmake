# velmar_ui_add_window: a program's window from its tables.
#
#   velmar_ui_add_window(<target>
#     NAMESPACE velmar_reader::readerui      # where the classes live
#     PROPERTIES src/window/properties.def   # the property table
#     [CALLBACKS src/window/callbacks.def]   # the callback table
#     [DERIVED src/window/derived.def]       # properties the program computes
#     [ROWS window/rows.h ...]               # headers of the row records, as included
#     [INCLUDE window]                       # the generated headers are "window/window_model.h"
#     [MODEL WindowModel] [CALLBACK_CLASS WindowCallbacks] [HANDLE_BASE WindowHandle]
#     [MODEL_EXTRA file] [CALLBACKS_EXTRA file]  # members written by hand, pasted in
#     [EQUAL_LISTS]                        # an unchanged list of texts is no change
#     [SHARED_ROWS]                        # the rows every app shares first (cmake/app_rows.def)
#     [ONE_WAY]                            # writer=logic unless a row says otherwise
#     [WINDOW TilesWindow QML_URI Velmar.Tiles QML_TYPE TilesWindow]  # the owning window class
#     [VIEW TilesView [VIEW_INCLUDE lib/rows.h ...] [VIEW_USERS lib ...]]  # the plain view record
#     [FEATURES ../cloud ../sync ...]       # feature folders whose tables join the window's
#     [VIEWS_INCLUDE views [VIEW_USERS lib ...]]  # the features' view records apart, for the libraries below
#     [PAGES]                               # pages.h from the VELMAR_PAGE and VELMAR_PANEL rows
#     [VIEW_MODELS src/view/view.h:View ...])  # hand-written view models whose fields the window shows
#
# An aliases.def beside the properties table, if there, is the window's one
# table of aliases (more names of its properties and callbacks, each kept for
# a reader outside the tables).
#
# Writes window_model.h (the model: one Q_PROPERTY, change signal, getter and
# setter per row, alias rows as more names of the same property, the change
# tracking and batches; the callback slots), window_model_gen.cpp and
# window_handle.h (the C++ handle's accessors) from the tables at build time
# (window_gen.py says what a table may hold), adds them to <target> and puts
# the folder on its include path. The target needs AUTOMOC and its QML module
# registers the two classes. With a DERIVED table the program defines
# <MODEL>::recompute_derived() (see the generated header). WINDOW adds
# window.h (the class that owns the model and the root built from the QML
# type); VIEW adds window_view.h (the plain view record with apply(), which
# the VIEW_USERS targets may include too: it needs no Qt) and its source.
# Each folder of FEATURES holds a feature's own properties.def and
# callbacks.def (either may be missing); their rows are the window's like
# the others, and for the feature `cloud` the build also writes
# <INCLUDE>/cloud_view.h (its plain view record CloudView with apply(), over
# its own rows) and <INCLUDE>/cloud_intents.h (CloudIntents, its callbacks
# as plain C++ functions, and connect()), neither needing Qt. PAGES adds
# <INCLUDE>/pages.h (the enumerations Page and Panel of the tables'
# VELMAR_PAGE and VELMAR_PANEL rows, plain C++) and the QML singletons Pages
# and Panels with the rows' keys. VIEWS_INCLUDE puts the features' view
# records in a folder of their own, included as "<VIEWS_INCLUDE>/cloud_view.h",
# so the VIEW_USERS targets (libraries below the window, which fill them)
# see those records and nothing else of the window; apply() stays the
# window's. The rows' roles (popup=, cancel=, over=, covers=home, entry=yes,
# on_page_open=clear; a page's open= and entry=yes, window_gen.py describes
# them) make the model's close_topmost_popup(), home_covered(), entry_open(),
# clear_on_page_open() and, with PAGES, load_on_opening() and pages.h's
# shows_entry(), so no hand-written code lists those rows.
#
# Each window is also listed in <build>/window-tables/<target>.window: its
# tables, the folders of its program (C++ and QML), the folders its classes
# are generated into and its VIEW_MODELS, for
# window_writes.py, the test that finds what a page binds and nothing
# writes. A window whose tables lie in a tests folder is a test's own and is
# not listed.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELMAR_UI_WINDOW_GEN "${CMAKE_CURRENT_LIST_DIR}/window_gen.py" CACHE INTERNAL "The window generator")
# The generator's modules beside it: a change to any of them writes every
# window again.
set(VELMAR_UI_WINDOW_GEN_MODULES
    "${CMAKE_CURRENT_LIST_DIR}/window_model.py" "${CMAKE_CURRENT_LIST_DIR}/window_pages.py"
    "${CMAKE_CURRENT_LIST_DIR}/window_tables.py" "${CMAKE_CURRENT_LIST_DIR}/window_view.py"
    CACHE INTERNAL "The window generator's modules")
set(VELMAR_UI_APP_ROWS "${CMAKE_CURRENT_LIST_DIR}/app_rows.def" CACHE INTERNAL "The rows every app's window shares")
set(VELMAR_UI_TOOLKIT_ROWS "${CMAKE_CURRENT_LIST_DIR}/../include/velmar_ui/toolkit" CACHE INTERNAL "The toolkit's row records")

function(velmar_ui_add_window target)
  cmake_parse_arguments(W "EQUAL_LISTS;SHARED_ROWS;ONE_WAY;PAGES"
                        "NAMESPACE;PROPERTIES;CALLBACKS;DERIVED;INCLUDE;MODEL;CALLBACK_CLASS;HANDLE_BASE;MODEL_EXTRA;CALLBACKS_EXTRA;WINDOW;QML_URI;QML_TYPE;VIEW;VIEWS_INCLUDE"
                        "ROWS;VIEW_INCLUDE;VIEW_USERS;FEATURES;VIEW_MODELS" ${ARGN})
  if(NOT W_NAMESPACE OR NOT W_PROPERTIES)
    message(FATAL_ERROR "velmar_ui_add_window(${target}): NAMESPACE and PROPERTIES are needed")
  endif()
  if(W_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "velmar_ui_add_window(${target}): unknown arguments ${W_UNPARSED_ARGUMENTS}")
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(root "${CMAKE_CURRENT_BINARY_DIR}/${target}_window")
  if(W_INCLUDE)
    set(out "${root}/${W_INCLUDE}")
  else()
    set(out "${root}")
  endif()
  set(args --namespace ${W_NAMESPACE} --out ${out} --include "${W_INCLUDE}")
  set(views_root "${CMAKE_CURRENT_BINARY_DIR}/${target}_views")
  if(W_VIEWS_INCLUDE)
    set(views_out "${views_root}/${W_VIEWS_INCLUDE}")
    list(APPEND args --views-out ${views_out} --views-include ${W_VIEWS_INCLUDE})
  else()
    set(views_out "${out}")
  endif()
  set(feature_views)
  if(W_EQUAL_LISTS)
    list(APPEND args --equal-lists)
  endif()
  set(depends ${VELMAR_UI_WINDOW_GEN} ${VELMAR_UI_WINDOW_GEN_MODULES})
  if(W_ONE_WAY)
    list(APPEND args --one-way)
  endif()
  if(W_PAGES)
    list(APPEND args --pages)
  endif()
  if(W_SHARED_ROWS)
    list(APPEND args --shared ${VELMAR_UI_APP_ROWS})
    list(APPEND depends ${VELMAR_UI_APP_ROWS})
  endif()
  # The window's aliases, all in one table beside its properties table.
  get_filename_component(aliases "${W_PROPERTIES}" ABSOLUTE)
  get_filename_component(aliases "${aliases}" DIRECTORY)
  if(EXISTS "${aliases}/aliases.def")
    list(APPEND args --aliases "${aliases}/aliases.def")
    list(APPEND depends "${aliases}/aliases.def")
  endif()
  if(W_WINDOW)
    if(NOT W_QML_URI OR NOT W_QML_TYPE)
      message(FATAL_ERROR "velmar_ui_add_window(${target}): WINDOW needs QML_URI and QML_TYPE")
    endif()
    list(APPEND args --window ${W_WINDOW} --qml-uri ${W_QML_URI} --qml-type ${W_QML_TYPE})
  endif()
  get_filename_component(rows_dir "${W_PROPERTIES}" ABSOLUTE)
  get_filename_component(rows_dir "${rows_dir}" DIRECTORY)
  if(W_VIEW OR W_FEATURES)
    list(APPEND args --rows-dir ${rows_dir})
    # A view's rows may be the toolkit's own records (KeyCap).
    file(GLOB toolkit_rows "${VELMAR_UI_TOOLKIT_ROWS}/*.h")
    list(APPEND depends ${toolkit_rows})
  endif()
  if(W_VIEW)
    list(APPEND args --view ${W_VIEW})
    foreach(inc ${W_VIEW_INCLUDE})
      list(APPEND args --view-include ${inc})
    endforeach()
  endif()
  foreach(pair PROPERTIES:--properties CALLBACKS:--callbacks DERIVED:--derived MODEL_EXTRA:--model-extra
               CALLBACKS_EXTRA:--callbacks-extra)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 flag)
    if(W_${key})
      get_filename_component(file "${W_${key}}" ABSOLUTE)
      list(APPEND args ${flag} ${file})
      list(APPEND depends ${file})
    endif()
  endforeach()
  foreach(pair MODEL:--model CALLBACK_CLASS:--callbacks-class HANDLE_BASE:--handle-base)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 key)
    list(GET pair 1 flag)
    if(W_${key})
      list(APPEND args ${flag} ${W_${key}})
    endif()
  endforeach()
  foreach(rows ${W_ROWS})
    list(APPEND args --rows ${rows})
  endforeach()
  set(outputs "${out}/window_model.h" "${out}/window_model_gen.cpp" "${out}/window_handle.h")
  foreach(dir ${W_FEATURES})
    get_filename_component(dir "${dir}" ABSOLUTE)
    get_filename_component(feature "${dir}" NAME)
    list(APPEND args --feature ${dir})
    foreach(table properties.def callbacks.def)
      if(EXISTS "${dir}/${table}")
        list(APPEND depends "${dir}/${table}")
        target_sources(${target} PRIVATE "${dir}/${table}")
      endif()
    endforeach()
    list(APPEND outputs "${views_out}/${feature}_view.h" "${out}/${feature}_view_gen.cpp"
                        "${out}/${feature}_intents.h" "${out}/${feature}_intents_gen.cpp")
    list(APPEND feature_views "${views_out}/${feature}_view.h")
  endforeach()
  if(W_FEATURES)
    # A rows header is named as it is included; it lies beside the tables.
    foreach(rows ${W_ROWS})
      get_filename_component(rows_name "${rows}" NAME)
      if(EXISTS "${rows_dir}/${rows}")
        list(APPEND depends "${rows_dir}/${rows}")
      elseif(EXISTS "${rows_dir}/${rows_name}")
        list(APPEND depends "${rows_dir}/${rows_name}")
      endif()
    endforeach()
  endif()
  if(W_WINDOW)
    list(APPEND outputs "${out}/window.h")
  endif()
  if(W_PAGES)
    list(APPEND outputs "${out}/pages.h" "${out}/pages_gen.cpp")
  endif()
  if(W_VIEW)
    list(APPEND outputs "${out}/window_view.h" "${out}/window_view_gen.cpp")
    foreach(rows ${W_ROWS})
      list(APPEND depends "${rows_dir}/${rows}")
    endforeach()
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Python3::Interpreter -B ${VELMAR_UI_WINDOW_GEN} ${args}
    DEPENDS ${depends}
    COMMENT "Writing the window of ${target} from its tables"
    VERBATIM)
  target_sources(${target} PRIVATE ${outputs})
  # The handle's users include "window/window_model.h"; the QML type
  # registration includes the registered header by its file name.
  target_include_directories(${target} PUBLIC "${root}" PRIVATE "${out}")
  velmar_ui_list_window(${target})
  # The logic's libraries fill the view without Qt: the header is theirs too.
  if(W_VIEW)
    foreach(user ${W_VIEW_USERS})
      target_sources(${user} PRIVATE "${out}/window_view.h")
      target_include_directories(${user} PUBLIC "${root}")
    endforeach()
  endif()
  # The features' records apart: the window and the libraries below it that
  # fill them include them from their own folder, written before either is
  # built.
  if(W_VIEWS_INCLUDE)
    target_include_directories(${target} PUBLIC "${views_root}")
    add_custom_target(${target}_views DEPENDS ${feature_views})
    foreach(user ${W_VIEW_USERS})
      target_include_directories(${user} PUBLIC "${views_root}")
      add_dependencies(${user} ${target}_views)
    endforeach()
  endif()
endfunction()

# The list window_writes.py reads (see above); called by velmar_ui_add_window
# with its parsed arguments in scope.
macro(velmar_ui_list_window target)
  get_filename_component(_props "${W_PROPERTIES}" ABSOLUTE)
  file(RELATIVE_PATH _rel "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT _props MATCHES "/tests/" AND NOT _props MATCHES "^${CMAKE_BINARY_DIR}/" AND NOT _rel MATCHES "^\\.\\.")
    # The program is the top folder of the tree it is made in.
    string(REGEX REPLACE "/.*" "" _program "${_rel}")
    set(_list "properties ${_props}\n")
    if(W_DERIVED)
      get_filename_component(_file "${W_DERIVED}" ABSOLUTE)
      string(APPEND _list "derived ${_file}\n")
    endif()
    if(W_CALLBACKS)
      get_filename_component(_file "${W_CALLBACKS}" ABSOLUTE)
      string(APPEND _list "callbacks ${_file}\n")
    endif()
    if(EXISTS "${aliases}/aliases.def")
      string(APPEND _list "aliases ${aliases}/aliases.def\n")
    endif()
    if(W_SHARED_ROWS)
      # The toolkit's app start-up writes the shared rows too, in templates
      # the program instantiates with its own record: they are seen there.
      string(APPEND _list "shared ${VELMAR_UI_APP_ROWS}\n")
    endif()
    # The folders the generator writes this window's classes into: a write
    # counts only into a record, or through a setter, declared there.
    string(APPEND _list "generated ${root}\n")
    if(W_VIEWS_INCLUDE)
      string(APPEND _list "generated ${views_root}\n")
    endif()
    if(W_ONE_WAY)
      string(APPEND _list "one_way\n")
    endif()
    foreach(_dir ${W_FEATURES})
      get_filename_component(_dir "${_dir}" ABSOLUTE)
      string(APPEND _list "feature ${_dir}\n")
    endforeach()
    string(APPEND _list "cpp ${CMAKE_SOURCE_DIR}/${_program}\nqml ${CMAKE_SOURCE_DIR}/${_program}\n")
    foreach(_model ${W_VIEW_MODELS})
      string(REGEX REPLACE ":[^:]*$" "" _header "${_model}")
      string(REGEX REPLACE "^.*:" "" _class "${_model}")
      get_filename_component(_header "${_header}" ABSOLUTE)
      string(APPEND _list "model ${_header}:${_class}\n")
    endforeach()
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/window-tables/${target}.window" CONTENT "${_list}")
  endif()
endmacro()
