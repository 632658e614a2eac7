# config/orvtsc00.900: the help pages, written from help_pages.txt.
set(help_output ${CMAKE_BINARY_DIR}/config/orvtsc00.900)
add_custom_command(
  OUTPUT ${help_output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_help.py ${CMAKE_CURRENT_LIST_DIR}/help_pages.txt ${help_output}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_help.py ${CMAKE_CURRENT_LIST_DIR}/help_pages.txt
  COMMENT "Writing config/orvtsc00.900")
add_custom_target(orvanto_help_pages DEPENDS ${help_output})
add_dependencies(orvanto_config orvanto_help_pages)
