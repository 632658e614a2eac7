# config/contactless.png: the contactless logo that card terminals' receipts ask for, a two-colour
# picture like the printers' other logos (drawn by make_contactless.py, kept as the PNG it wrote).
set(contactless_source ${CMAKE_CURRENT_LIST_DIR}/contactless.png)
set(contactless_output ${CMAKE_BINARY_DIR}/config/contactless.png)
add_custom_command(OUTPUT ${contactless_output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND ${CMAKE_COMMAND} -E copy ${contactless_source} ${contactless_output}
  DEPENDS ${contactless_source}
  COMMENT "Installing the contactless logo")
add_custom_target(orvanto_contactless_logo DEPENDS ${contactless_output})
add_dependencies(orvanto_config orvanto_contactless_logo)
