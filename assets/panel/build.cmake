# The remote panel's script (src/net/panel/web/nrp.js, kept readable in the tree) as the gzip-compressed
# cpio archive kPanelScriptArchive of generated/panel_script_data.h, which the net module compiles in.
# Written when the build is configured; an edit of the script configures it again.
set(panel_script ${PROJECT_SOURCE_DIR}/src/net/panel/web/nrp.js)
set(panel_embed ${CMAKE_CURRENT_LIST_DIR}/embed_script.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${panel_script} ${panel_embed})
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)
execute_process(
  COMMAND /usr/bin/python3 ${panel_embed} ${panel_script} ${PROJECT_BINARY_DIR}/generated/panel_script_data.h
  RESULT_VARIABLE panel_embed_result)
if(NOT panel_embed_result EQUAL 0)
  message(FATAL_ERROR "The panel's script could not be written into the build")
endif()
