# config/orvtsc00.799 and config/deforvtsc00.799: the shipped document templates, signed with the
# shipped template integrity key (the default of the setting "TemplateIntegrityKey").
set(templates_source ${CMAKE_CURRENT_LIST_DIR}/templates.txt)
set(templates_key_header ${PROJECT_SOURCE_DIR}/src/documents/templates/integrity_key.h)
file(STRINGS ${templates_key_header} templates_key_line REGEX "kShippedTemplateIntegrityKey = ")
string(REGEX MATCH "\"([0-9a-f]+)\"" templates_key_match "${templates_key_line}")
set(templates_key ${CMAKE_MATCH_1})
set(templates_outputs ${CMAKE_BINARY_DIR}/config/orvtsc00.799 ${CMAKE_BINARY_DIR}/config/deforvtsc00.799)
add_custom_command(
  OUTPUT ${templates_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_templates.py ${templates_source} ${templates_key} ${templates_outputs}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_templates.py ${templates_source} ${templates_key_header}
  COMMENT "Writing and signing config/orvtsc00.799 and config/deforvtsc00.799")
add_custom_target(orvanto_templates DEPENDS ${templates_outputs})
add_dependencies(orvanto_config orvanto_templates)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${templates_key_header})
