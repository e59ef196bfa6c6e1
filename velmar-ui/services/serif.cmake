# The serif atlas of the sleep and powered-off faces: a small generator
# renders Noto Serif (fonts-noto-core) with FreeType at build time, and its
# output is compiled into velmar_ui_services. Noto Serif is the face whose metrics
# the faces are laid out by (cap height, line height, advances).
find_package(Freetype REQUIRED)
find_file(VELMAR_SERIF_FONT NotoSerif-Regular.ttf
  PATHS /usr/share/fonts/truetype/noto /usr/share/fonts/opentype/noto
  NO_DEFAULT_PATH REQUIRED)

add_executable(serif_atlas_gen gen/serif_atlas_gen.cpp)
target_include_directories(serif_atlas_gen PRIVATE include)
target_link_libraries(serif_atlas_gen PRIVATE Freetype::Freetype)

set(VELMAR_SERIF_ATLAS ${CMAKE_CURRENT_BINARY_DIR}/serif_atlas.cpp)
add_custom_command(
  OUTPUT ${VELMAR_SERIF_ATLAS}
  COMMAND serif_atlas_gen ${VELMAR_SERIF_FONT} ${VELMAR_SERIF_ATLAS}
  DEPENDS serif_atlas_gen ${VELMAR_SERIF_FONT}
  COMMENT "Rendering the serif atlas from ${VELMAR_SERIF_FONT}"
  VERBATIM)
target_sources(velmar_ui_services PRIVATE ${VELMAR_SERIF_ATLAS})
