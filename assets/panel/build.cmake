# The remote panel's script (src/net/panel/web/nrp.js, kept readable in the tree) as the byte array
# kPanelScript of generated/panel_script_data.h, which the net module compiles in. Written when the
# build is configured; an edit of the script configures it again.
set(panel_script ${PROJECT_SOURCE_DIR}/src/net/panel/web/nrp.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${panel_script})
file(READ ${panel_script} panel_script_hex HEX)
string(LENGTH "${panel_script_hex}" panel_script_digits)
math(EXPR panel_script_size "${panel_script_digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," panel_script_bytes "${panel_script_hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" panel_script_bytes "${panel_script_bytes}")
if(panel_script_size EQUAL 0)
  set(panel_script_bytes "0")
endif()
file(WRITE ${PROJECT_BINARY_DIR}/generated/panel_script_data.h.tmp
  "// Made by the build from src/net/panel/web/nrp.js.\n"
  "inline constexpr unsigned char kPanelScriptBytes[] = {\n${panel_script_bytes}};\n"
  "inline constexpr size_t kPanelScriptSize = ${panel_script_size};\n")
configure_file(${PROJECT_BINARY_DIR}/generated/panel_script_data.h.tmp
  ${PROJECT_BINARY_DIR}/generated/panel_script_data.h COPYONLY)
