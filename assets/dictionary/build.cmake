# The dictionary of the program's texts, installed as config/orvtsc00.dic.
set(dictionary_source ${CMAKE_CURRENT_LIST_DIR}/orvtsc00.dic)
set(dictionary_output ${CMAKE_BINARY_DIR}/config/orvtsc00.dic)
add_custom_command(OUTPUT ${dictionary_output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND ${CMAKE_COMMAND} -E copy ${dictionary_source} ${dictionary_output}
  DEPENDS ${dictionary_source}
  COMMENT "Installing the dictionary")
add_custom_target(orvanto_dictionary DEPENDS ${dictionary_output})
add_dependencies(orvanto_config orvanto_dictionary)
