# The page's files, compressed with Brotli at build time into a read-only table
# that is compiled into the executable, with the default window icon.
add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE PkgConfig::BROTLI)

file(GLOB_RECURSE velloscape_dist_files CONFIGURE_DEPENDS "${VELLOSCAPE_DIST_DIR}/*")
set(velloscape_assets_source "${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp")
set(velloscape_icon "${PROJECT_SOURCE_DIR}/icons/icon.ico")
add_custom_command(
  OUTPUT "${velloscape_assets_source}"
  COMMAND embed_assets "${VELLOSCAPE_DIST_DIR}" "${velloscape_icon}" "${CMAKE_BINARY_DIR}/generated"
  DEPENDS embed_assets ${velloscape_dist_files} "${velloscape_icon}"
  COMMENT "Embedding the page's assets"
  VERBATIM)
add_library(velloscape_assets STATIC "${velloscape_assets_source}")
target_include_directories(velloscape_assets PUBLIC "${PROJECT_SOURCE_DIR}/src")
