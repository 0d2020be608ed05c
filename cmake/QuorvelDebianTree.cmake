# Run by cpack after the install into the Debian package's tree
# (CPACK_PRE_BUILD_SCRIPTS), for what only that package holds:
# - the files of CPACK_QUORVEL_DEBIAN_FILES, each <source>=<path in the
#   package> (the copyright file and changelog.Debian.gz in the doc folder,
#   the lintian overrides), so that `cmake --install` puts none of them into
#   a prefix;
# - the programs without the .comment and .note sections, which the strip of
#   the install leaves (the compilers' version strings).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
foreach(entry IN LISTS CPACK_QUORVEL_DEBIAN_FILES)
  string(REGEX MATCH "^(.*)=([^=]+)$" ignored "${entry}")
  set(target "${root}/${CMAKE_MATCH_2}")
  configure_file("${CMAKE_MATCH_1}" "${target}" COPYONLY)
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(GLOB programs "${root}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_QUORVEL_STRIP}" --remove-section=.comment
                          --remove-section=.note "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
