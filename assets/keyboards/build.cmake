# config/orvtsc00.500, .501, .502: the US, Portuguese and Spanish keyboard layouts (layout values
# 1, 2 and 3), copied from their sources here.
set(keyboard_outputs "")
foreach(pair IN ITEMS "us:500" "portuguese:501" "spanish:502")
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 name)
  list(GET parts 1 number)
  set(output ${CMAKE_BINARY_DIR}/config/orvtsc00.${number})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/${name}.layout ${output}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${name}.layout
    COMMENT "Writing config/orvtsc00.${number}")
  list(APPEND keyboard_outputs ${output})
endforeach()
add_custom_target(orvanto_keyboards DEPENDS ${keyboard_outputs})
add_dependencies(orvanto_config orvanto_keyboards)
