# Debian's hardening for the release builds of the Linux programs: fortified
# C library calls, stack protector, position-independent executables, and
# relocations made read-only at start (full RELRO with immediate binding).
# Left out of builds with sanitizers or libFuzzer, whose own checks stand in
# their place, of Debug builds (_FORTIFY_SOURCE needs the optimiser), and of
# the mingw-w64 build, whose stack protector would need libssp.
option(QUORVEL_HARDENING "Harden the release builds (fortify, stack protector, PIE, RELRO)" ON)

if(NOT QUORVEL_HARDENING OR QUORVEL_SANITIZE OR QUORVEL_BUILD_FUZZ OR WIN32)
  return()
endif()

include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

set(quorvel_release_configs "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
add_compile_options(
  "$<${quorvel_release_configs}:-U_FORTIFY_SOURCE>"
  "$<${quorvel_release_configs}:-D_FORTIFY_SOURCE=2>"
  "$<${quorvel_release_configs}:-fstack-protector-strong>")
add_link_options("$<${quorvel_release_configs}:LINKER:-z,relro,-z,now>")
