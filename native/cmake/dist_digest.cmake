# Script mode (cmake -P): writes the name and SHA-256 of every file under DIST
# to OUTPUT, and leaves OUTPUT untouched when that list is what it holds
# already, so that a page rebuilt into the same bytes is not embedded again.
# Arguments: -DDIST=<folder> -DOUTPUT=<file>
file(GLOB_RECURSE files RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(text "")
foreach(name IN LISTS files)
  file(SHA256 "${DIST}/${name}" digest)
  string(APPEND text "${name} ${digest}\n")
endforeach()
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
