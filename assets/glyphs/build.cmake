# config/orvtsc00.200: the glyph container, drawn from Debian's Material Design icon font (and the
# word mark from Roboto) by make_glyphs.py. Needs python3-pil.
set(ORVANTO_ICON_FONT /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
    CACHE FILEPATH "Material Design icon font (Debian package fonts-material-design-icons-iconfont)")
set(ORVANTO_ICON_CODEPOINTS /usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss
    CACHE FILEPATH "Code points of the icon font")
set(ORVANTO_WORDMARK_FONT /usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf
    CACHE FILEPATH "Font of the word mark (Debian package fonts-roboto-unhinted)")
foreach(file IN ITEMS ${ORVANTO_ICON_FONT} ${ORVANTO_ICON_CODEPOINTS} ${ORVANTO_WORDMARK_FONT})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} not found (Debian packages fonts-material-design-icons-iconfont, fonts-roboto-unhinted)")
  endif()
endforeach()
set(glyph_file ${CMAKE_BINARY_DIR}/config/orvtsc00.200)
add_custom_command(
  OUTPUT ${glyph_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make_glyphs.py ${ORVANTO_ICON_FONT} ${ORVANTO_ICON_CODEPOINTS}
          ${ORVANTO_WORDMARK_FONT} ${glyph_file}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_glyphs.py ${ORVANTO_ICON_FONT}
  COMMENT "Writing config/orvtsc00.200")
add_custom_target(orvanto_glyphs DEPENDS ${glyph_file})
add_dependencies(orvanto_config orvanto_glyphs)
