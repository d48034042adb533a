# Compiler warnings, set on each target rather than on a folder: every target
# that compiles code links vorlen_warnings, and vorlen_check_warnings() makes
# the configure step fail for one that does not. VORLEN_WERROR turns every
# warning into an error, as CI builds. The fuzz targets' build includes this
# file too.
option(VORLEN_WERROR "Treat compiler warnings as errors" OFF)

add_library(vorlen_warnings INTERFACE)
target_compile_options(vorlen_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(VORLEN_WERROR)
  target_compile_options(vorlen_warnings INTERFACE -Werror)
endif()

# vorlen_gcc_restrict_false_positive(FILE...): GCC 12 at -O3 reports
# -Wrestrict inside the standard library's own std::string code where a
# literal is put before a temporary string ("x" + std::string(...)): GCC bug
# 105329, fixed in GCC 13. In the files named (of the calling folder) it stays
# a warning to read, not an error; everywhere else it is an error as any other.
function(vorlen_gcc_restrict_false_positive)
  if(VORLEN_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -Wno-error=restrict)
  endif()
endfunction()

function(vorlen_check_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(NOT "vorlen_warnings" IN_LIST links)
      message(FATAL_ERROR "${target} does not link vorlen_warnings (cmake/Warnings.cmake)")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    vorlen_check_warnings(${subdir})
  endforeach()
endfunction()
