# The installable package: `make package` runs `cpack -G DEB` in the build
# folder and writes velloscape_<version>_<arch>.deb. It installs the
# executable, the icons in the hicolor theme, the desktop entry that makes the
# desktop hand "velloscape:" links to the program, and the licence text.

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

set(CPACK_PACKAGE_NAME "velloscape")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "quelbrod")
set(CPACK_PACKAGE_CONTACT "quelbrod")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client for watching video from a media service")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "quelbrod")
# The libraries the executable links against become the package's dependencies;
# the media plug-ins are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-libav")
# The updater hands a downloaded .deb to pkexec (apt-get) and other files to xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, xdg-utils")
include(CPack)
