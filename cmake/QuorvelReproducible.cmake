# Builds that do not depend on where they are made: the source and build
# folders are written as "quorvel" and "build" into debug information and
# file names the compiler records (the build id of a stripped program is a
# hash over all of it), and the Windows linker stamps no time into the
# programs. Debug builds keep the real folders, for debuggers.
set(quorvel_not_debug "$<NOT:$<CONFIG:Debug>>")
add_compile_options(
  "$<${quorvel_not_debug}:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=quorvel>"
  "$<${quorvel_not_debug}:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
