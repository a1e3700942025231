enable_language(RC)
# The executable's resources (icon group 32512 with every image PNG-compressed,
# the version information, the manifest), compiled by windres into one object:
# velloscape_resources. The tests link it and read it back through the Windows
# resource functions.
set(VELLOSCAPE_PNG_ICON "${CMAKE_BINARY_DIR}/generated/icon-png.ico")
set(VELLOSCAPE_MANIFEST "${PROJECT_SOURCE_DIR}/windows/velloscape.manifest")
add_custom_command(
  OUTPUT "${VELLOSCAPE_PNG_ICON}"
  COMMAND "${CMAKE_BINARY_DIR}/host-tools/png_icon" "${PROJECT_SOURCE_DIR}/icons/icon.ico" "${VELLOSCAPE_PNG_ICON}"
  DEPENDS host_tools "${CMAKE_BINARY_DIR}/host-tools/png_icon" "${PROJECT_SOURCE_DIR}/icons/icon.ico"
  COMMENT "Storing the icon's images as PNG"
  VERBATIM)
configure_file(windows/velloscape.rc.in "${CMAKE_BINARY_DIR}/generated/velloscape.rc" @ONLY)
set_source_files_properties("${CMAKE_BINARY_DIR}/generated/velloscape.rc" PROPERTIES
  OBJECT_DEPENDS "${VELLOSCAPE_PNG_ICON};${VELLOSCAPE_MANIFEST}")
add_library(velloscape_resources OBJECT "${CMAKE_BINARY_DIR}/generated/velloscape.rc")
