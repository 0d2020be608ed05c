# The Debian package of the Linux programs: `cpack` in a build folder makes
# quorvel_<version>_<arch>.deb from the install rules (quorvel and
# quorvel-cli in bin/, the desktop entry and the icons in share/).
if(WIN32 OR CMAKE_CROSSCOMPILING)
  return()
endif()

include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Picks any number of PNG files, optionally resamples them all to one size and\n"
    "writes each as a 32-bit TGA file beside it, uncompressed or run-length\n"
    "encoded. A desktop window (quorvel) and a command-line tool (quorvel-cli).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "Quorvel developers <quorvel@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The libraries the programs link come from dpkg-shlibdeps when it is there.
# Qt loads its platform plugins (xcb among them) at run time, where
# dpkg-shlibdeps cannot see them, so that package is named here either way.
set(runtime_packages "libc6, libstdc++6, libgcc-s1")
set(plugin_packages)
if(TARGET quorvel)
  string(APPEND runtime_packages ", libqt6core6, libqt6gui6, libqt6widgets6")
  set(plugin_packages "qt6-qpa-plugins")
endif()
find_program(QUORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QUORVEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${plugin_packages}")
elseif(plugin_packages)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${runtime_packages}, ${plugin_packages}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${runtime_packages}")
endif()

include(CPack)
