# The device presets, installed as config/device.cfg.
set(device_presets_source ${CMAKE_CURRENT_LIST_DIR}/device.cfg)
set(device_presets_output ${CMAKE_BINARY_DIR}/config/device.cfg)
add_custom_command(OUTPUT ${device_presets_output}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/config
  COMMAND ${CMAKE_COMMAND} -E copy ${device_presets_source} ${device_presets_output}
  DEPENDS ${device_presets_source}
  COMMENT "Installing the device presets")
add_custom_target(orvanto_device_presets DEPENDS ${device_presets_output})
add_dependencies(orvanto_config orvanto_device_presets)
