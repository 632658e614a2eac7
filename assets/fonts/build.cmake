# config/normal.ttf and config/monospace.ttf: the proportional and the fixed-pitch screen fonts,
# copied from Debian's fonts-roboto-unhinted and fonts-dejavu-core.
set(ORVANTO_NORMAL_FONT /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
    CACHE FILEPATH "Roboto Regular (Debian package fonts-roboto-unhinted)")
set(ORVANTO_MONOSPACE_FONT /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
    CACHE FILEPATH "DejaVu Sans Mono (Debian package fonts-dejavu-core)")
foreach(font IN ITEMS ORVANTO_NORMAL_FONT ORVANTO_MONOSPACE_FONT)
  if(NOT EXISTS ${${font}})
    message(FATAL_ERROR "${font} not found at ${${font}}")
  endif()
endforeach()
set(font_outputs ${CMAKE_BINARY_DIR}/config/normal.ttf ${CMAKE_BINARY_DIR}/config/monospace.ttf)
add_custom_command(
  OUTPUT ${font_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVANTO_NORMAL_FONT} ${CMAKE_BINARY_DIR}/config/normal.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVANTO_MONOSPACE_FONT} ${CMAKE_BINARY_DIR}/config/monospace.ttf
  DEPENDS ${ORVANTO_NORMAL_FONT} ${ORVANTO_MONOSPACE_FONT}
  COMMENT "Copying the screen fonts into config/")
add_custom_target(orvanto_fonts DEPENDS ${font_outputs})
add_dependencies(orvanto_config orvanto_fonts)
