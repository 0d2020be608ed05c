# quorvel_version_resource(<target> <description>): gives a Windows program
# its VERSIONINFO resource, made from the project's version and the
# copyright line of LICENSE. The resource is an object library of its own,
# as windres takes none of the compilers' warning options.
function(quorvel_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  set(QUORVEL_VERSION_TARGET ${target})
  set(QUORVEL_VERSION_FILE_NAME ${target}.exe)
  set(QUORVEL_VERSION_DESCRIPTION "${description}")
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE QUORVEL_VERSION_COPYRIGHT REGEX "^Copyright" LIMIT_COUNT 1)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  add_library(${target}_version OBJECT ${rc})
  target_link_libraries(${target} PRIVATE ${target}_version)
endfunction()
