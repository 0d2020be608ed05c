# Warnings for the project's own targets: quorvel_warnings(<target>).
function(quorvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QUORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
