# The terminal's bitmap font: a small generator renders DejaVu Sans Mono
# (fonts-dejavu-core) with FreeType into 18 x 36 cells at build time, and its
# output is compiled into velmar_ui_services. termdraw::font::SOURCE names the file,
# face and size it came from.
find_package(Freetype REQUIRED)
find_file(VELMAR_TERM_FONT DejaVuSansMono.ttf
  PATHS /usr/share/fonts/truetype/dejavu
  NO_DEFAULT_PATH REQUIRED)

add_executable(termfont_gen gen/termfont_gen.cpp)
target_link_libraries(termfont_gen PRIVATE Freetype::Freetype)

set(VELMAR_TERM_FONT_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/termfont.cpp)
add_custom_command(
  OUTPUT ${VELMAR_TERM_FONT_SOURCE}
  COMMAND termfont_gen ${VELMAR_TERM_FONT} ${VELMAR_TERM_FONT_SOURCE}
  DEPENDS termfont_gen ${VELMAR_TERM_FONT}
  COMMENT "Rendering the terminal font from ${VELMAR_TERM_FONT}"
  VERBATIM)
target_sources(velmar_ui_services PRIVATE ${VELMAR_TERM_FONT_SOURCE})
