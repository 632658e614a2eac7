# config/orvtsc00.uni: Unicode character data and the device code pages.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ORVANTO_UNICODE_DATA /usr/share/unicode/UnicodeData.txt CACHE FILEPATH "UnicodeData.txt of the Unicode character database")
if(NOT EXISTS ${ORVANTO_UNICODE_DATA})
  message(FATAL_ERROR "UnicodeData.txt not found at ${ORVANTO_UNICODE_DATA} (Debian package unicode-data)")
endif()
set(codepage_file ${CMAKE_BINARY_DIR}/config/orvtsc00.uni)
add_custom_command(
  OUTPUT ${codepage_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_code_pages.py ${ORVANTO_UNICODE_DATA} ${codepage_file}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_code_pages.py ${ORVANTO_UNICODE_DATA}
  COMMENT "Writing config/orvtsc00.uni")
add_custom_target(orvanto_codepages DEPENDS ${codepage_file})
add_dependencies(orvanto_config orvanto_codepages)
