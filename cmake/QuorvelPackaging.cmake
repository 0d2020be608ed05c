# The packages of the programs, made by `cpack` in a build folder:
#
# - on Linux, quorvel_<version>-<revision>_<arch>.deb: quorvel and quorvel-cli
#   in bin/, their manual pages, the desktop entry and the icons, and in the
#   package's doc folder the copyright file and changelog.Debian.gz;
# - in the mingw-w64 build, quorvel-<version>-win64.zip: quorvel.exe,
#   quorvel-cli.exe, README.md, LICENSE.txt and CHANGELOG.md in one folder.
#
# Two builds of one commit make the same bytes: SOURCE_DATE_EPOCH, when it is
# not set, becomes the time of the last commit (or, outside a git checkout,
# the date of the newest release in CHANGELOG.md), and every file in a
# package carries that time.
include(${CMAKE_CURRENT_LIST_DIR}/QuorvelChangelog.cmake)

set(QUORVEL_CHANGELOG ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUORVEL_CHANGELOG})
quorvel_read_changelog(${QUORVEL_CHANGELOG} quorvel_releases)
list(GET quorvel_releases 0 quorvel_newest_release)
if(NOT quorvel_newest_release STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG.md begins with ${quorvel_newest_release}; the project is "
                      "${PROJECT_VERSION}: give the release its entry")
endif()
quorvel_date_epoch(${quorvel_releases_${quorvel_newest_release}_DATE} quorvel_release_epoch)

set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvel")
set(CPACK_PACKAGE_CONTACT "Quorvel developers <developers@quorvel.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/QuorvelCPackProject.cmake)
set(CPACK_QUORVEL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_QUORVEL_RELEASE_EPOCH ${quorvel_release_epoch})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${QUORVEL_CHANGELOG} DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quorvel-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

# The manual pages, compressed as Debian wants them: gzip -n keeps the name
# and time out of the header.
find_program(QUORVEL_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
foreach(program quorvel quorvel-cli)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(page ${PROJECT_SOURCE_DIR}/resources/man/${program}.1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page})
  execute_process(COMMAND ${QUORVEL_GZIP} -9nc ${page}
                  OUTPUT_FILE ${PROJECT_BINARY_DIR}/man/${program}.1.gz COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# What only the Debian package holds, added to its tree after the install
# (QuorvelDebianTree.cmake): the copyright file and the changelog in its doc
# folder, its lintian overrides.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
quorvel_debian_changelog(${QUORVEL_CHANGELOG} ${CPACK_PACKAGE_NAME} ${CPACK_DEBIAN_PACKAGE_RELEASE}
                         "${CPACK_PACKAGE_CONTACT}" debian_changelog)
file(WRITE ${PROJECT_BINARY_DIR}/debian/changelog.Debian "${debian_changelog}")
execute_process(COMMAND ${QUORVEL_GZIP} -9nc ${PROJECT_BINARY_DIR}/debian/changelog.Debian
                OUTPUT_FILE ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
                COMMAND_ERROR_IS_FATAL ANY)
set(debian_doc usr/share/doc/${CPACK_PACKAGE_NAME})
set(CPACK_QUORVEL_DEBIAN_FILES
    "${PROJECT_SOURCE_DIR}/LICENSE=${debian_doc}/copyright"
    "${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz=${debian_doc}/changelog.Debian.gz"
    "${PROJECT_SOURCE_DIR}/resources/debian/quorvel.lintian-overrides=usr/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
set(CPACK_QUORVEL_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QuorvelDebianTree.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION
    "Picks any number of PNG files, optionally resamples them all to one size and\n"
    "writes each as a 32-bit TGA file beside it, uncompressed or run-length\n"
    "encoded. A desktop window (quorvel) and a command-line tool (quorvel-cli).")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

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
