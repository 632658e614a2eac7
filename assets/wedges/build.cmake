# config/orvtsc00.c00 and .c01: the magnetic card and bar-code wedge definitions.
set(wedge_outputs "")
foreach(pair IN ITEMS "magnetic:c00" "barcode:c01")
  string(REPLACE ":" ";" parts ${pair})
  list(GET parts 0 name)
  list(GET parts 1 number)
  set(output ${CMAKE_BINARY_DIR}/config/orvtsc00.${number})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_wedges.py ${CMAKE_CURRENT_LIST_DIR}/${name}.wedge ${output}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_wedges.py ${CMAKE_CURRENT_LIST_DIR}/${name}.wedge
    COMMENT "Writing config/orvtsc00.${number}")
  list(APPEND wedge_outputs ${output})
endforeach()
add_custom_target(orvanto_wedges DEPENDS ${wedge_outputs})
add_dependencies(orvanto_config orvanto_wedges)
