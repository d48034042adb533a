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
  # GCC 12 at -O3 reports -Wrestrict inside the standard library's own
  # std::string code (GCC bug 105329), wherever a test builds a string by
  # parts; it stays a warning to read, not an error.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(vorlen_warnings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-error=restrict>)
  endif()
endif()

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
