# Install rules and packages: a .deb with the desktop entry and icon, and a
# portable tar.gz. Build them with scripts/package.sh.
include(GNUInstallDirs)

if(TARGET vellora-launcher)
    install(TARGETS vellora-launcher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS vellora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellora-launcher.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vellora-launcher.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME "vellora-launcher")
set(CPACK_PACKAGE_VENDOR "Vellora")
set(CPACK_PACKAGE_CONTACT "Vellora <support@vellora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop launcher of the Vellora Minecraft network")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_SECTION "games")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGE_FILE_NAME "vellora-launcher-${PROJECT_VERSION}-linux-x86_64")
include(CPack)
