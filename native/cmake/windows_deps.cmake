# The Windows form's dependencies, from the prefix that
# scripts/windows/build-deps.sh fills: static libraries cross-built from
# Debian's sources, and the header-only libraries. The targets carry the names
# that the Linux build's find modules give, so the layers link the same way.
set(deps "${VELLOSCAPE_WINDOWS_DEPS}")
if(NOT deps OR NOT EXISTS "${deps}/lib/libcurl.a")
  message(FATAL_ERROR "VELLOSCAPE_WINDOWS_DEPS must name the prefix that scripts/windows/build-deps.sh built")
endif()

# Windows 10 and later; no min/max macros from <windows.h>, nor its old
# Winsock, which Asio's winsock2.h refuses.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX UNICODE _UNICODE WIN32_LEAN_AND_MEAN)

function(velloscape_imported name kind)
  cmake_parse_arguments(ARG "" "LOCATION" "DEFINES;LIBS" ${ARGN})
  add_library(${name} ${kind} IMPORTED GLOBAL)
  if(ARG_LOCATION)
    set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${deps}/lib/${ARG_LOCATION}")
  endif()
  # System headers: their warnings are not ours.
  set_target_properties(${name} PROPERTIES
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${deps}/include"
    INTERFACE_INCLUDE_DIRECTORIES "${deps}/include"
    INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINES}"
    INTERFACE_LINK_LIBRARIES "${ARG_LIBS}")
endfunction()

# Asio and Beast are header-only; Winsock and its extensions carry them.
velloscape_imported(Boost::boost INTERFACE LIBS ws2_32 mswsock)
velloscape_imported(fmt::fmt INTERFACE DEFINES FMT_HEADER_ONLY)
velloscape_imported(nlohmann_json::nlohmann_json INTERFACE)
velloscape_imported(PkgConfig::NGHTTP2 STATIC LOCATION libnghttp2.a DEFINES NGHTTP2_STATICLIB LIBS ws2_32)
velloscape_imported(PkgConfig::BROTLI STATIC LOCATION libbrotlidec.a)
velloscape_imported(PkgConfig::IDN2 STATIC LOCATION libidn2.a)
# Schannel: TLS with the Windows certificate store.
velloscape_imported(CURL::libcurl STATIC LOCATION libcurl.a DEFINES CURL_STATICLIB
                    LIBS PkgConfig::NGHTTP2 ws2_32 wldap32 crypt32 bcrypt secur32 advapi32 normaliz)
