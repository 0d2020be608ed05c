# The test stages beyond the unit tests, as CTest tests.
#
# Each scripts/test.d/*.sh script is one test, stage.<name without its number>,
# run from the source folder, labelled "stage" and by its kind, so that one
# kind runs alone:
#
#   ctest --test-dir build/default -L wine
#
# The default test preset leaves the label "stage" out; scripts/test runs the
# stages after the unit tests. Each stage runs alone (most use every core,
# and several share the mingw-w64 build folder).
#
# `ctest -T memcheck` runs tests under valgrind's memcheck; any error,
# a definite leak included, fails the test. The unit tests are labelled by
# their folder, so the core's run as
#
#   ctest --test-dir build/default -T memcheck -L '^(platform|png|image|tga|app)$'
# The stages and memcheck belong to the plain Linux build; a sanitized one
# runs the unit tests alone.
if(CMAKE_CROSSCOMPILING OR QUORVEL_SANITIZE)
  return()
endif()

find_program(MEMORYCHECK_COMMAND valgrind)
set(MEMORYCHECK_SUPPRESSIONS_FILE ${PROJECT_SOURCE_DIR}/tests/valgrind.supp)
set(MEMORYCHECK_COMMAND_OPTIONS
    "--error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite --track-origins=yes -q")
# Only the memcheck settings; no dashboard targets.
set_property(GLOBAL PROPERTY CTEST_TARGETS_ADDED 1)
include(CTest)

# The kind of each stage; a stage missing here is labelled by its own name.
set(quorvel_stage_kinds
    fuzz=fuzz
    afl=fuzz
    differential=fuzz
    mingw-tests=wine
    win32-e2e=wine
    windows-zip=wine
    qt-xvfb=gui
    valgrind=memcheck
    deb=package)

file(GLOB quorvel_stage_scripts CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/scripts/test.d/*.sh)
foreach(script IN LISTS quorvel_stage_scripts)
  get_filename_component(stem ${script} NAME_WE)
  string(REGEX REPLACE "^[0-9]+-" "" name ${stem})
  set(kind ${name})
  foreach(entry IN LISTS quorvel_stage_kinds)
    if(entry MATCHES "^${name}=(.+)$")
      set(kind ${CMAKE_MATCH_1})
    endif()
  endforeach()
  add_test(NAME stage.${name} COMMAND bash ${script} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(stage.${name} PROPERTIES
    LABELS "stage;${kind}" RUN_SERIAL TRUE TIMEOUT 3600
    ENVIRONMENT "QUORVEL_BUILD_DIR=${PROJECT_BINARY_DIR};QUORVEL_CLI=${PROJECT_BINARY_DIR}/app/cli/quorvel-cli;QUORVEL_TEST_DIR=${PROJECT_BINARY_DIR}/tests")
endforeach()
