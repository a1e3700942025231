# velloscape_platform_filter(list_variable)
# Drops the files of other platforms. A name's suffix (before _test, for
# tests) names the API the file calls: _win32 (and the older _windows) builds
# only on Windows; _posix, _linux and _gtk only elsewhere.
function(velloscape_platform_filter variable)
  set(files ${${variable}})
  if(WIN32)
    list(FILTER files EXCLUDE REGEX "_(linux|posix|gtk)(_test)?\\.cpp$")
  else()
    list(FILTER files EXCLUDE REGEX "_(windows|win32)(_test)?\\.cpp$")
  endif()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# velloscape_library(name DIRS dir... DEPS target...)
# Builds every .cpp directly inside src/<dir> into one static library. An empty
# folder gives an interface library, so a layer can exist before its first file.
function(velloscape_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  velloscape_platform_filter(sources)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# velloscape_test(name SOURCES_DIR dir DEPS target...)
# One GoogleTest executable per folder of native/tests; only those named in
# VELLOSCAPE_TEST_ONLY when that is set (the sanitizer builds take a few).
function(velloscape_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(VELLOSCAPE_TEST_ONLY AND NOT name IN_LIST VELLOSCAPE_TEST_ONLY)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  velloscape_platform_filter(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # The entry point is vs_test_support's (it ends the process as the app does).
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vs_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELLOSCAPE_SOURCE_DIR="${PROJECT_SOURCE_DIR}/.."
    VELLOSCAPE_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VELLOSCAPE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR}/data")
  if(CMAKE_CROSSCOMPILING)
    # Under Wine each start costs a second or more: one test per executable,
    # each executable running all of its cases.
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
