# config/orvtsc00.301 (the skin: skin.xml and its pictures in a group file) and config/orvtsc00.401
# (the desktop picture), drawn by make_skin.py. Needs python3-pil.
set(skin_file ${CMAKE_BINARY_DIR}/config/orvtsc00.301)
set(desktop_file ${CMAKE_BINARY_DIR}/config/orvtsc00.401)
add_custom_command(
  OUTPUT ${skin_file} ${desktop_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make_skin.py ${skin_file} ${desktop_file}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_skin.py
  COMMENT "Writing config/orvtsc00.301 and config/orvtsc00.401")
add_custom_target(orvanto_skin DEPENDS ${skin_file} ${desktop_file})
add_dependencies(orvanto_config orvanto_skin)
