# SPDX-License-Identifier: GPL-3.0-or-later
# Run by CPack on the package's tree before packing it: strips every ELF file
# and static library as dh_strip does. Programs lose their symbols, shared
# libraries what they do not need to be linked against, static libraries
# their debugging symbols (a game links against the rest) and their members'
# dates, and all of them the compiler's .comment and .note sections, which
# only name the tools they were made with.
file(GLOB_RECURSE files LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK ${file})
    continue()
  endif()
  file(READ ${file} magic LIMIT 8 HEX)
  if(magic STREQUAL "213c617263683e0a")
    set(how --strip-debug --enable-deterministic-archives)
  elseif(NOT magic MATCHES "^7f454c46")
    continue()
  elseif(file MATCHES "\\.so(\\.[0-9]+)*$")
    set(how --strip-unneeded)
  else()
    set(how --strip-all)
  endif()
  execute_process(COMMAND ${CPACK_VORLEN_STRIP} ${how} --remove-section=.comment --remove-section=.note ${file}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip ${file} failed")
  endif()
endforeach()
