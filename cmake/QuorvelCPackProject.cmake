# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
#
# SOURCE_DATE_EPOCH, the time every file in the package carries, defaults to
# the time of the last commit, so that two builds of one commit give the same
# bytes; outside a git checkout, to the date of the newest release.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_QUORVEL_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch RESULT_VARIABLE status ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch ${CPACK_QUORVEL_RELEASE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# A zip stores its files' times as local times: those of UTC, wherever the
# package is made.
set(ENV{TZ} UTC)
