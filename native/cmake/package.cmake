# The installable package: `make package` runs `cpack -G DEB` in the build
# folder and writes velloscape_<version>_<arch>.deb. It installs the
# executable, its manual page, the icons in the hicolor theme, the desktop
# entry that makes the desktop hand "velloscape:" links to the program, the
# licence text, the copyright file and the changelog. tests/package/check.sh
# installs it and runs lintian on it.

set(VELLOSCAPE_MAINTAINER "quelbrod <velloscape@quelbrod.com>"
    CACHE STRING "The package's maintainer, a name and an e-mail address")

set(velloscape_icon_dir "${PROJECT_SOURCE_DIR}/icons")
set(velloscape_hicolor "share/icons/hicolor")

install(TARGETS velloscape RUNTIME DESTINATION bin)
install(FILES "${velloscape_icon_dir}/32x32.png"
        DESTINATION "${velloscape_hicolor}/32x32/apps" RENAME velloscape.png)
install(FILES "${velloscape_icon_dir}/128x128.png"
        DESTINATION "${velloscape_hicolor}/128x128/apps" RENAME velloscape.png)
install(FILES "${velloscape_icon_dir}/128x128@2x.png"
        DESTINATION "${velloscape_hicolor}/256x256/apps" RENAME velloscape.png)
install(FILES "${velloscape_icon_dir}/icon.svg"
        DESTINATION "${velloscape_hicolor}/scalable/apps" RENAME velloscape.svg)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/velloscape.desktop" DESTINATION share/applications)
install(FILES "${PROJECT_SOURCE_DIR}/../installer_notes.rtf" DESTINATION share/doc/velloscape)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" DESTINATION share/doc/velloscape)

# Debian wants the changelog and the manual page compressed with gzip -9n (no
# name or time stamp inside, so the package builds the same every time).
set(velloscape_changelog_in "${PROJECT_SOURCE_DIR}/packaging/changelog.in")
file(STRINGS "${velloscape_changelog_in}" velloscape_changelog_top LIMIT_COUNT 1)
if(NOT velloscape_changelog_top MATCHES "^velloscape \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in has no entry for version ${PROJECT_VERSION} at its top")
endif()
set(velloscape_package_docs "${CMAKE_BINARY_DIR}/package-docs")
configure_file("${velloscape_changelog_in}" "${velloscape_package_docs}/changelog" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/velloscape.1.in" "${velloscape_package_docs}/velloscape.1" @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
foreach(doc changelog velloscape.1)
  add_custom_command(
    OUTPUT "${velloscape_package_docs}/${doc}.gz"
    COMMAND "${GZIP_PROGRAM}" -9nkf "${velloscape_package_docs}/${doc}"
    DEPENDS "${velloscape_package_docs}/${doc}"
    VERBATIM)
  list(APPEND velloscape_package_doc_files "${velloscape_package_docs}/${doc}.gz")
endforeach()
add_custom_target(velloscape_package_docs ALL DEPENDS ${velloscape_package_doc_files})
install(FILES "${velloscape_package_docs}/changelog.gz" DESTINATION share/doc/velloscape)
install(FILES "${velloscape_package_docs}/velloscape.1.gz" DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME "velloscape")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "quelbrod")
set(CPACK_PACKAGE_CONTACT "${VELLOSCAPE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for watching video from a media service")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velloscape shows its page in a window of its own and plays the videos of a\n"
    "media service through a video proxy that listens on 127.0.0.1 only. It\n"
    "signs in to the service (or runs a built-in demo), shows whether the\n"
    "NetBird VPN client is connected, and downloads and starts its own updates.\n"
    "It keeps one instance per user and opens velloscape: links.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELLOSCAPE_MAINTAINER}")
# The libraries the executable links against become the package's dependencies;
# the media plug-ins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
# The updater hands a downloaded .deb to pkexec (apt-get) and other files to xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, xdg-utils")
include(CPack)
