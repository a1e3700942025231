# The page's files, compressed with Brotli at build time into a read-only table
# that is compiled into the executable, with the default window icon.
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  ExternalProject_Add(host_tools
    SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools"
    BINARY_DIR "${CMAKE_BINARY_DIR}/host-tools"
    CMAKE_ARGS -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2
    BUILD_BYPRODUCTS "${CMAKE_BINARY_DIR}/host-tools/embed_assets" "${CMAKE_BINARY_DIR}/host-tools/png_icon"
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
  set(embed_assets_tool "${CMAKE_BINARY_DIR}/host-tools/embed_assets")
  # The file as well as the target, so that a rebuilt tool runs again.
  set(embed_assets_depends host_tools "${embed_assets_tool}")
else()
  add_subdirectory(tools)
  set(embed_assets_tool embed_assets)
  set(embed_assets_depends embed_assets)
endif()

file(GLOB_RECURSE velloscape_dist_files CONFIGURE_DEPENDS "${VELLOSCAPE_DIST_DIR}/*")
set(velloscape_assets_source "${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp")
set(velloscape_icon "${PROJECT_SOURCE_DIR}/icons/icon.ico")
# The embedding (Brotli at its best quality, a few seconds) follows the page's
# contents, not its timestamps: the digest list is rewritten only when a file's
# bytes, a name or the set of files changed (Ninja then sees it unchanged).
set(velloscape_dist_digest "${CMAKE_BINARY_DIR}/generated/dist.sha256")
add_custom_command(
  OUTPUT "${velloscape_dist_digest}"
  COMMAND ${CMAKE_COMMAND} -DDIST=${VELLOSCAPE_DIST_DIR} -DOUTPUT=${velloscape_dist_digest}
          -P "${CMAKE_CURRENT_LIST_DIR}/dist_digest.cmake"
  DEPENDS ${velloscape_dist_files} "${CMAKE_CURRENT_LIST_DIR}/dist_digest.cmake"
  COMMENT "Checking the page's files for changes"
  VERBATIM)
add_custom_command(
  OUTPUT "${velloscape_assets_source}"
  COMMAND ${embed_assets_tool} "${VELLOSCAPE_DIST_DIR}" "${velloscape_icon}" "${CMAKE_BINARY_DIR}/generated"
  DEPENDS ${embed_assets_depends} "${velloscape_dist_digest}" "${velloscape_icon}"
  COMMENT "Embedding the page's assets"
  VERBATIM)
add_library(velloscape_assets STATIC "${velloscape_assets_source}")
target_include_directories(velloscape_assets PUBLIC "${PROJECT_SOURCE_DIR}/src")
